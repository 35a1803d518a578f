#include "tools/ocr/lines.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstring>
#include <vector>

namespace Ocrh {

void keepSure(Reading& r, const Options& opt)
{
    for (Line& ln : r.lines)
        std::erase_if(ln, [&](const Word& w) { return w.conf < opt.sureWord; });
    std::erase_if(r.lines, [](const Line& ln) { return ln.empty(); });
}

void dropUnsureLines(Reading& r, const Options& opt, Pix* gray, Engine& latin)
{
    if (opt.lineSure <= 0)
        return;
    std::erase_if(r.lines, [&](Line& ln) {
        if (std::any_of(ln.begin(), ln.end(), [&](const Word& w) { return w.conf >= opt.lineSure; }))
            return false;
        if (!latin.ok() || std::any_of(ln.begin(), ln.end(), [](const Word& w) { return hasSyllable(w.t); }))
            return true;
        int x0 = ln.front().x, y0 = ln.front().y, x1 = x0, y1 = y0;
        for (const Word& w : ln) {
            x0 = std::min(x0, w.x);
            y0 = std::min(y0, w.y);
            x1 = std::max(x1, w.x + w.w);
            y1 = std::max(y1, w.y + w.h);
        }
        const int pad = std::max(2, (y1 - y0) / 4);
        x0 = std::max(0, x0 - pad);
        y0 = std::max(0, y0 - pad);
        x1 = std::min(int(pixGetWidth(gray)), x1 + pad);
        y1 = std::min(int(pixGetHeight(gray)), y1 + pad);
        const Engine::Part part = latin.readPart(gray, x0, y0, x1 - x0, y1 - y0, tesseract::PSM_SINGLE_LINE);
        int alnum = 0, formula = 0, other = 0;
        for (char c : part.text) {
            if (std::isalnum(static_cast<unsigned char>(c)))
                ++alnum;
            else if (std::strchr("=+-*/^().,<>?", c) && c != 0)
                ++formula;
            else if (!std::isspace(static_cast<unsigned char>(c)))
                ++other;
        }
        if (part.leastSym < 80 || alnum < 3 || other > 0 || formula > alnum)
            return true;
        for (Word& w : ln)
            w.conf = std::max(w.conf, part.leastSym);
        return false;
    });
}

void dropPencil(Reading& r, Pix* gray)
{
    const int iw = int(pixGetWidth(gray)), ih = int(pixGetHeight(gray));
    const l_uint32* data = pixGetData(gray);
    const int wpl = pixGetWpl(gray);
    // Per word, the grey below which 2 % of its box's pixels lie: print reaches black.
    auto darkest = [&](const Word& w) {
        std::array<int, 256> hist{};
        long n = 0;
        for (int y = std::max(0, w.y); y < std::min(ih, w.y + w.h); ++y) {
            for (int x = std::max(0, w.x); x < std::min(iw, w.x + w.w); ++x) {
                ++hist[size_t(GET_DATA_BYTE(data + y * wpl, x))];
                ++n;
            }
        }
        int v = 0;
        for (long acc = 0; v < 255 && (acc += hist[size_t(v)]) <= n / 50; ++v) {
        }
        return v;
    };
    std::vector<std::vector<int>> dark;
    int print = 255;
    for (const Line& ln : r.lines) {
        dark.emplace_back();
        for (const Word& w : ln) {
            dark.back().push_back(darkest(w));
            print = std::min(print, dark.back().back());
        }
    }
    for (size_t i = 0; i < r.lines.size(); ++i) {
        size_t k = 0;
        std::erase_if(r.lines[i], [&](const Word&) {
            const int d = dark[i][k++];
            return d > 80 && d > print + 70;
        });
    }
    std::erase_if(r.lines, [](const Line& ln) { return ln.empty(); });
}

void mergeSplitLines(Reading& r)
{
    auto span = [](const Line& ln) {
        int top = ln.front().y, bottom = ln.front().y + ln.front().h;
        for (const Word& w : ln) {
            top = std::min(top, w.y);
            bottom = std::max(bottom, w.y + w.h);
        }
        return std::pair(top, bottom);
    };
    for (size_t i = 0; i < r.lines.size(); ++i) {
        for (size_t j = i + 1; j < r.lines.size();) {
            const auto [at, ab] = span(r.lines[i]);
            const auto [bt, bb] = span(r.lines[j]);
            const int overlap = std::min(ab, bb) - std::max(at, bt);
            if (overlap <= 0.6 * std::min(ab - at, bb - bt)) {
                ++j;
                continue;
            }
            Line& a = r.lines[i];
            const auto own = std::ptrdiff_t(a.size());
            for (Word& w : r.lines[j]) {
                // A word read twice keeps its surer reading, over both boxes: the
                // second finding often has only a part of the line's height.
                auto twin = std::find_if(a.begin(), a.begin() + own, [&](const Word& o) {
                    const int common = std::min(o.x + o.w, w.x + w.w) - std::max(o.x, w.x);
                    return common > 0.5 * std::min(o.w, w.w);
                });
                if (twin == a.begin() + own) {
                    a.push_back(std::move(w));
                    continue;
                }
                const int x0 = std::min(twin->x, w.x), y0 = std::min(twin->y, w.y);
                const int x1 = std::max(twin->x + twin->w, w.x + w.w), y1 = std::max(twin->y + twin->h, w.y + w.h);
                if (w.conf > twin->conf)
                    *twin = std::move(w);
                twin->x = x0;
                twin->y = y0;
                twin->w = x1 - x0;
                twin->h = y1 - y0;
            }
            std::sort(a.begin(), a.end(), [](const Word& x, const Word& y) { return x.x < y.x; });
            r.lines.erase(r.lines.begin() + std::ptrdiff_t(j));
        }
    }
}

} // namespace Ocrh
