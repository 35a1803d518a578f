#pragma once

#include "tools/ocr/reading.h"

#include <memory>
#include <string>

struct Pix;

namespace tesseract {
class TessBaseAPI;
}

namespace Ocrh {

// One recognition model with its page segmentation mode.
class Engine
{
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    bool init(const std::string& lang, int psm);
    bool ok() const { return api_ != nullptr; }
    const std::string& lang() const { return lang_; }
    tesseract::TessBaseAPI* api() { return api_.get(); }

    // The words of pix (of area, when it is set), line by line.
    Reading read(Pix* pix, const Options& opt, const Region& area);
    // Text and mean confidence of one part of pix, read on its own.
    std::string readPart(Pix* pix, int x, int y, int w, int h, int* conf);

    // Counts the characters and their mean confidence.
    static void measure(Reading& r);

private:
    std::unique_ptr<tesseract::TessBaseAPI> api_;
    std::string lang_;
};

} // namespace Ocrh
