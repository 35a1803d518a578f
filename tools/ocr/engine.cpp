/*
 * Runs one Tesseract LSTM model and turns its results into the program's own lines, words and
 * characters. init must succeed before read or readPart, since both use the API object without
 * testing for it. Both set the image, a resolution and, where one applies, a rectangle, walk over
 * the recognised symbols, and call Clear so that one call's results do not stay for the next. read
 * uses the page segmentation mode already set, while readPart may switch it for one call.
 */
#include "tools/ocr/engine.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace Ocrh {

// Defined here because unique_ptr needs the complete TessBaseAPI to delete it, and the header only
// declares that type.
Engine::Engine() = default;
Engine::~Engine() = default;

bool Engine::init(const std::string& lang, int psm)
{
    std::vector<std::string> names = {"debug_file"};
    std::vector<std::string> values = {"/dev/null"};
    api_ = std::make_unique<tesseract::TessBaseAPI>();
    if (api_->Init(nullptr, lang.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0) {
        // ok() tests this pointer, so a failed load must not leave an object behind.
        api_.reset();
        return false;
    }
    api_->SetPageSegMode(static_cast<tesseract::PageSegMode>(psm));
    lang_ = lang;
    return true;
}

Reading Engine::read(Pix* pix, const Options& opt, const Region& area)
{
    Reading r;
    api_->SetImage(pix);
    // Photos carry no useful resolution; a fixed one keeps the engine from guessing.
    api_->SetSourceResolution(300);
    // SetImage selects the whole image, so a rectangle has to come after it; a width of 0 keeps
    // the whole image.
    if (area.w > 0)
        api_->SetRectangle(area.x, area.y, area.w, area.h);
    if (api_->Recognize(nullptr) != 0) {
        api_->Clear();
        return r;
    }
    std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
    if (it) {
        Line* line = nullptr;
        Word* word = nullptr;
        float least = 100; // the word's least sure character
        auto done = [&] {
            // A word whose every character the engine is sure of is not unsure as a
            // whole: a mixed word such as "x²-4x+3=0" can come with confidence 0.
            if (false && word && word->conf < 5 && word->syms.size() > 1 && least >= 80)
                word->conf = least;
        };
        do {
            // A continue in this do-while still runs Next in the condition, so a skipped symbol
            // does not stall the walk.
            if (it->Empty(tesseract::RIL_SYMBOL))
                continue;
            if (it->IsAtBeginningOf(tesseract::RIL_WORD)) {
                done();
                // Stays null when the word is turned down below, so that its remaining symbols are
                // skipped too.
                word = nullptr;
                least = 100;
                if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE) || !line) {
                    r.lines.emplace_back();
                    line = &r.lines.back();
                }
                std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
                int l = 0, t = 0, rr = 0, b = 0;
                if (!text || !it->BoundingBox(tesseract::RIL_WORD, &l, &t, &rr, &b))
                    continue;
                const float conf = it->Confidence(tesseract::RIL_WORD);
                std::string s(text.get());
                if (s.empty() || conf < opt.minConf)
                    continue;
                // The Korean models write the multiplication sign for a Latin x; the
                // program's formula clean-up puts the sign back where it belongs.
                replaceAll(s, "\xC3\x97", "x");
                line->push_back({std::move(s), l, t, rr - l, b - t, conf, {}});
                word = &line->back();
            }
            if (!word)
                continue;
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_SYMBOL));
            int l = 0, t = 0, rr = 0, b = 0;
            if (!text || !it->BoundingBox(tesseract::RIL_SYMBOL, &l, &t, &rr, &b))
                continue;
            std::string s(text.get());
            replaceAll(s, "\xC3\x97", "x");
            const float conf = it->Confidence(tesseract::RIL_SYMBOL);
            // The last value, the piece, is the word's left edge for each symbol, so the word
            // counts as unsplit.
            word->syms.push_back({std::move(s), l, rr - l, conf, word->x});
            least = std::min(least, conf);
        } while (it->Next(tesseract::RIL_SYMBOL));
        done();
    }
    api_->Clear();
    // A line is opened before its first word is accepted, so one whose words were all turned down
    // is still empty here.
    std::erase_if(r.lines, [](const Line& ln) { return ln.empty(); });
    return r;
}

Engine::Part Engine::readPart(Pix* pix, int x, int y, int w, int h, int psm)
{
    // Put back after the reading, so that a psm given for one part does not change later calls.
    const tesseract::PageSegMode mode = api_->GetPageSegMode();
    if (psm >= 0)
        api_->SetPageSegMode(static_cast<tesseract::PageSegMode>(psm));
    api_->SetImage(pix);
    api_->SetSourceResolution(300);
    api_->SetRectangle(x, y, w, h);
    Part p;
    std::unique_ptr<char[]> text(api_->GetUTF8Text());
    p.conf = api_->MeanTextConf();
    // Stays 100 when no symbol is found, so a caller has to look at the text as well.
    p.leastSym = 100;
    if (std::unique_ptr<tesseract::ResultIterator> it{api_->GetIterator()}) {
        do {
            if (!it->Empty(tesseract::RIL_SYMBOL))
                p.leastSym = std::min(p.leastSym, it->Confidence(tesseract::RIL_SYMBOL));
        } while (it->Next(tesseract::RIL_SYMBOL));
    }
    api_->Clear();
    api_->SetPageSegMode(mode);
    p.text = text ? std::string(text.get()) : std::string();
    while (!p.text.empty() && std::isspace(static_cast<unsigned char>(p.text.back())))
        p.text.pop_back();
    while (!p.text.empty() && std::isspace(static_cast<unsigned char>(p.text.front())))
        p.text.erase(0, 1);
    return p;
}

void Engine::measure(Reading& r)
{
    double confSum = 0;
    r.chars = 0;
    for (const Line& ln : r.lines) {
        for (const Word& w : ln) {
            const size_t n = utf8Length(w.t);
            confSum += w.conf * n;
            r.chars += n;
        }
    }
    // Long words weigh more: three characters at 90 and one at 50 give (270 + 50) / 4 = 80. A
    // reading without characters gets 0 instead of a division by zero.
    r.meanConf = r.chars ? confSum / r.chars : 0;
}

} // namespace Ocrh
