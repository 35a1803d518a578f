#pragma once

#include "tools/ocr/digits.h"
#include "tools/ocr/reading.h"

#include <vector>

struct Pix;

namespace Ocrh {

// Circled choice numbers (① to ⑩): no model knows them, and they come out as "(2)",
// "@" or glued to their neighbours. We find the rings ourselves, read the digits
// inside them on their own, and blank the marks out before the page is read.

struct Mark
{
    int x, y, w, h;
    int n;
};

class Marks
{
public:
    explicit Marks(Digits& digits);
    std::vector<Mark> find(Pix* gray);

private:
    std::vector<Mark> findAt(Pix* gray, int threshold);

    Digits& digits_;
};

// Puts each mark into the line it stands on (by the middle of its height, the nearest
// of the lines it lies within), or into a line of its own.
void placeMarks(Reading& r, const std::vector<Mark>& marks);

} // namespace Ocrh
