/*
 * Cleans a page's recognised lines in place, in separate passes: two go by confidence, one by how
 * dark a word's ink is, and one joins lines that overlap. Passes that drop single words also drop
 * the lines this empties, because dropUnsureLines and mergeSplitLines take a line's first word
 * without checking that there is one. Only dropUnsureLines has the image read again, and it may
 * raise the confidence of words it keeps.
 */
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
        // Counted byte by byte: in the C locale both UTF-8 bytes of ² land in other, so that sign
        // alone gets the line dropped.
        for (char c : part.text) {
            if (std::isalnum(static_cast<unsigned char>(c)))
                ++alnum;
            else if (std::strchr("=+-*/^().,<>?", c) && c != 0)
                ++formula;
            else if (!std::isspace(static_cast<unsigned char>(c)))
                ++other;
        }
        // x^2-4x+3=0 has 6 letters and digits against 4 signs, and stays if its least sure
        // character reaches 80. The minimum of 3 also turns down an empty reading, whose leastSym
        // can be 100.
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
        // Stops at the first grey where the running count passes n / 50: of 1000 pixels the 21st
        // darkest decides, so a few black specks do not. A box without pixels runs through to 255.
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
        // k follows the words through dark[i] in order; it is captured by reference so that copies
        // of the predicate share one count.
        std::erase_if(r.lines[i], [&](const Word&) {
            const int d = dark[i][k++];
            // With print at 30 a word goes only above 100; with print at 5 the floor of 80 applies
            // instead of 75.
            return d > 80 && d > print + 70;
        });
    }
    std::erase_if(r.lines, [](const Line& ln) { return ln.empty(); });
}

void mergeSplitLines(Reading& r)
{
    struct Span
    {
        int top, bottom, left, right;
        double weight; // characters times confidence
    };
    auto span = [](const Line& ln) {
        Span s{ln.front().y, ln.front().y + ln.front().h, ln.front().x, ln.front().x + ln.front().w, 0};
        for (const Word& w : ln) {
            s.top = std::min(s.top, w.y);
            s.bottom = std::max(s.bottom, w.y + w.h);
            s.left = std::min(s.left, w.x);
            s.right = std::max(s.right, w.x + w.w);
            s.weight += double(utf8Length(w.t)) * w.conf;
        }
        return s;
    };
    for (size_t i = 0; i < r.lines.size(); ++i) {
        for (size_t j = i + 1; j < r.lines.size();) {
            const Span a = span(r.lines[i]), b = span(r.lines[j]);
            const int rows = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
            // Rows 100-140 and 110-150 share 30, more than 0.6 * 40 = 24, and count as one line.
            // Lines that lie apart give a negative number and are passed over.
            if (rows <= 0.6 * std::min(a.bottom - a.top, b.bottom - b.top)) {
                ++j;
                continue;
            }
            // Over the same stretch of the line: two readings of it, of which the
            // fuller stays, with the words of the other that lie beside it.
            const int cols = std::min(a.right, b.right) - std::max(a.left, b.left);
            const bool twice = cols > 0.3 * std::min(a.right - a.left, b.right - b.left);
            const bool keepA = !twice || a.weight >= b.weight;
            Line& kept = keepA ? r.lines[i] : r.lines[j];
            Line& other = keepA ? r.lines[j] : r.lines[i];
            const Span k = keepA ? a : b;
            Line merged = std::move(kept);
            for (Word& w : other) {
                // Halves of a cut line keep all their words. In a double reading, a word that even
                // partly enters the kept span is left out: 290-360 goes when the span ends at 300.
                if (!twice || w.x + w.w <= k.left || w.x >= k.right)
                    merged.push_back(std::move(w));
            }
            std::sort(merged.begin(), merged.end(), [](const Word& x, const Word& y) { return x.x < y.x; });
            r.lines[i] = std::move(merged);
            // The next line moves into place j, so j stays, and line i's span is taken afresh with
            // its new words.
            r.lines.erase(r.lines.begin() + std::ptrdiff_t(j));
        }
    }
}

} // namespace Ocrh
