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
    struct Part
    {
        std::string text;
        int conf = 0;       // the engine's mean confidence
        float leastSym = 0; // its least sure character's confidence
    };
    // One part of pix, read on its own (in another page segmentation mode when psm is
    // set).
    Part readPart(Pix* pix, int x, int y, int w, int h, int psm = -1);

    // Counts the characters and their mean confidence.
    static void measure(Reading& r);

private:
    std::unique_ptr<tesseract::TessBaseAPI> api_;
    std::string lang_;
};

} // namespace Ocrh
