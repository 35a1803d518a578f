#pragma once

#include "tools/ocr/reading.h"

#include <vector>

struct Pix;

namespace Ocrh {

// The ink of one text line, column by column, within the band its words cover.
class LineInk
{
public:
    LineInk(Pix* gray, const Line& ln);

    int left() const { return x0_; }
    int right() const { return x1_; }
    // Median height of the line's words.
    int height() const { return h_; }
    bool blank(int x) const { return x < x0_ || x >= x1_ || ink_[size_t(x - x0_)] == 0; }
    // First and last column with ink in [from, to), or -1.
    int firstInk(int from, int to) const;
    int lastInk(int from, int to) const;
    // Runs of blank columns between the first and the last ink: start and length.
    std::vector<std::pair<int, int>> gaps() const;

private:
    int x0_ = 0, x1_ = 0, h_ = 0;
    std::vector<int> ink_;
};

// The engine splits a line's words into pieces (the Korean models into syllables, every
// model where the script changes) and, in formulas, sometimes runs words together. The
// words are cut where the print has its word spaces, decided per line from its gaps,
// and each word comes out as one with the box of its ink.
void joinWords(Line& ln, Pix* gray);

} // namespace Ocrh
