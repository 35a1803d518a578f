/*
 * Reads the digits in one rectangle of an image with Tesseract. init() has to succeed before
 * read() is called, as it loads the engine and limits it to the characters 0 to 9.
 */
#include "tools/ocr/digits.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

namespace Ocrh {

bool Digits::init()
{
    if (!e_.init("eng", tesseract::PSM_SINGLE_WORD))
        return false;
    e_.api()->SetVariable("tessedit_char_whitelist", "0123456789");
    return true;
}

std::string Digits::read(Pix* image, int x, int y, int w, int h)
{
    Box* box = boxCreate(x, y, w, h);
    Pix* crop = pixClipRectangle(image, box, nullptr);
    boxDestroy(&box);
    if (!crop)
        return {};
    // Small digits: brought to a height the model likes.
    const float f = std::max(1.0f, 40.0f / float(std::max(1, h)));
    // A height of 16 is scaled by 2.5 to 40, and 40 or more stays as it is. pixClone only adds a
    // reference, so big needs its own pixDestroy either way.
    Pix* big = f > 1 ? pixScale(crop, f, f) : pixClone(crop);
    // White round it: 0 in a 1-bit image, 255 in a grey one.
    Pix* framed = pixAddBorder(big, 20, pixGetDepth(big) == 1 ? 0 : 255);
    pixDestroy(&crop);
    pixDestroy(&big);
    tesseract::TessBaseAPI* api = e_.api();
    api->SetImage(framed);
    api->SetSourceResolution(300);
    std::unique_ptr<char[]> text(api->GetUTF8Text());
    const int conf = api->MeanTextConf();
    api->Clear();
    pixDestroy(&framed);
    // An empty result stands for an unsure reading as well as for no digits.
    if (!text || conf < 40)
        return {};
    std::string s;
    for (const char* c = text.get(); *c; ++c) {
        if (std::isdigit(static_cast<unsigned char>(*c)))
            s += *c;
    }
    return s;
}

} // namespace Ocrh
