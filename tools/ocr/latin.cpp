#include "tools/ocr/latin.h"

#include "tools/ocr/words.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace Ocrh {

namespace {

bool isJamo(char32_t c)
{
    return c >= 0x3131 && c <= 0x318E;
}

bool isAsciiAlnum(char32_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(char32_t c)
{
    return c >= '0' && c <= '9';
}

std::string superscript(char d)
{
    static const char32_t sup[] = {0x2070, 0x00B9, 0x00B2, 0x00B3, 0x2074, 0x2075, 0x2076, 0x2077, 0x2078, 0x2079};
    return encode(sup[d - '0']);
}

int median(std::vector<int> v)
{
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

struct Blob
{
    int x, y, w, h;
};

// The dark blobs of (x, y, w, h) of bin, left to right, in image coordinates.
std::vector<Blob> blobs(Pix* bin, int x, int y, int w, int h)
{
    std::vector<Blob> out;
    Box* box = boxCreate(x, y, w, h);
    Pix* crop = pixClipRectangle(bin, box, nullptr);
    boxDestroy(&box);
    if (!crop)
        return out;
    Boxa* boxa = pixConnComp(crop, nullptr, 8);
    for (int i = 0; boxa && i < boxaGetCount(boxa); ++i) {
        int bx = 0, by = 0, bw = 0, bh = 0;
        boxaGetBoxGeometry(boxa, i, &bx, &by, &bw, &bh);
        out.push_back({x + bx, y + by, bw, bh});
    }
    boxaDestroy(&boxa);
    pixDestroy(&crop);
    std::sort(out.begin(), out.end(), [](const Blob& a, const Blob& b) { return a.x < b.x; });
    return out;
}

// The darkest grey in (x, y, w, h) of gray: print is black, the traces a removed
// red mark leaves are not.
int darkest(Pix* gray, int x, int y, int w, int h)
{
    const l_uint32* data = pixGetData(gray);
    const int wpl = pixGetWpl(gray);
    int v = 255;
    for (int yy = std::max(0, y); yy < std::min(int(pixGetHeight(gray)), y + h); ++yy) {
        for (int xx = std::max(0, x); xx < std::min(int(pixGetWidth(gray)), x + w); ++xx)
            v = std::min(v, int(GET_DATA_BYTE(data + yy * wpl, xx)));
    }
    return v;
}

struct Box
{
    int x = 0, y = 0, w = 0, h = 0;
};

// A power at the end of (x0, x1): small dark print high in the line (its bottom above
// the middle), after print that stands on the line. Specks and the pale traces of a
// removed red mark do not count.
Box findPower(Pix* bin, Pix* gray, int x0, int x1, int y0, int y1, int lineTop, int lh)
{
    const std::vector<Blob> bs = blobs(bin, x0, y0, x1 - x0, y1 - y0);
    int sx0 = x1, sy0 = y1, sx1 = x0, sy1 = y0;
    size_t k = bs.size();
    for (; k > 0; --k) {
        const Blob& b = bs[k - 1];
        if (b.w * b.h < 4 || darkest(gray, b.x, b.y, b.w, b.h) >= 128)
            continue;
        if (b.y + b.h >= lineTop + 0.62 * lh)
            break;
        sx0 = std::min(sx0, b.x);
        sy0 = std::min(sy0, b.y);
        sx1 = std::max(sx1, b.x + b.w);
        sy1 = std::max(sy1, b.y + b.h);
    }
    // The print before it may reach under a power's first column.
    const bool grounded = k > 0 && bs[k - 1].x + bs[k - 1].w / 2 < sx0;
    if (!grounded || sx1 - sx0 < std::max(3.0, 0.08 * lh) || sy1 - sy0 <= 0.2 * lh || sy1 - sy0 >= 0.75 * lh)
        return {};
    return {sx0, sy0, sx1 - sx0, sy1 - sy0};
}

// Where a run of Latin that a syllable follows ends: at the blank columns before the
// syllable, which begins where its piece begins when the engine split there.
int runEnd(const LineInk& ink, const Word& w, size_t first)
{
    const int h = ink.height();
    const int x0 = w.x, x1 = w.x + w.w;
    const Sym& s = w.syms[first];
    const int at = s.piece != w.syms[first - 1].piece ? s.piece : s.x;
    int x = std::min(at, x1 - 1);
    while (x > x0 && !ink.blank(x))
        --x;
    while (x > x0 && ink.blank(x - 1))
        --x;
    return x > x0 + h / 6 ? x : at;
}

} // namespace

void rereadLatin(Reading& r, Pix* gray, Engine& latin, Digits& digits, float below)
{
    const int iw = int(pixGetWidth(gray)), ih = int(pixGetHeight(gray));
    Pix* bin = pixThresholdToBinary(gray, 200); // thin strokes stay whole
    if (!bin)
        return;
    for (Line& ln : r.lines) {
        if (ln.empty())
            continue;
        const bool korean = std::any_of(ln.begin(), ln.end(), [](const Word& w) { return hasSyllable(w.t); });
        // The line's print runs between these rows: those of its full-height words
        // (not of its dashes and signs).
        int tallest = 0;
        for (const Word& w : ln)
            tallest = std::max(tallest, w.h);
        std::vector<int> tops, bottoms;
        for (const Word& w : ln) {
            if (w.h >= 0.7 * tallest) {
                tops.push_back(w.y);
                bottoms.push_back(w.y + w.h);
            }
        }
        const int lineTop = median(tops), lineBottom = median(bottoms);
        const int lh = std::max(1, lineBottom - lineTop);
        const LineInk ink(gray, ln);
        const int h = ink.height();
        for (Word& w : ln) {
            if (w.syms.empty())
                continue;
            std::vector<std::u32string> chars;
            for (const Sym& s : w.syms)
                chars.push_back(decode(s.t));
            size_t first = 0;
            while (first < chars.size() && !std::any_of(chars[first].begin(), chars[first].end(), isSyllable))
                ++first;
            if (first == 0)
                continue;
            const bool whole = first == chars.size();
            // What the Hangul model makes of Latin: letters, digits, stray jamo and
            // signs (a "P" read as "?", a "y" as "》"). Brackets and quotes before a
            // word, and the signs of a formula standing alone, are what they seem.
            bool latinish = false, digitsOnly = true;
            for (size_t k = 0; k < first; ++k) {
                for (char32_t c : chars[k]) {
                    const bool plain = std::u32string_view(U"=+-−×÷<>≤≥(),.:;!?'\"“”‘’[]{}%/·~").find(c)
                        != std::u32string_view::npos;
                    const bool opening = std::u32string_view(U"([{\"'“‘「『").find(c) != std::u32string_view::npos;
                    latinish = latinish || isAsciiAlnum(c) || isJamo(c) || (whole ? !plain : !opening);
                    digitsOnly = digitsOnly && (isDigit(c) || c == '.' || c == ',');
                }
            }
            if (!latinish)
                continue;
            const int x0 = w.x, x1 = whole ? w.x + w.w : runEnd(ink, w, first);
            if (x1 - x0 < h / 6)
                continue;
            const int pad = std::max(2, lh / 4);
            const int y0 = std::max(0, w.y - pad), y1 = std::min(ih, w.y + w.h + pad);
            const Box power = findPower(bin, gray, x0, x1, y0, y1, lineTop, lh);
            // English lines read well; their words are read again when the model was
            // unsure, or for a power.
            if (whole && !korean && w.conf >= below && power.w == 0)
                continue;

            std::string sup;
            if (power.w > 0) {
                // From the grey image: a small power loses its shape in one bit.
                const int m = std::max(1, power.h / 8);
                const std::string d = digits.read(gray, std::max(0, power.x - m), std::max(0, power.y - m), power.w + 2 * m, power.h + 2 * m);
                if (d.size() == 1)
                    sup = superscript(d[0]);
            }
            const int side = std::max(1, h / 10);
            const int rx = std::max(0, x0 - side);
            auto readTo = [&](int end) { return latin.readPart(gray, rx, y0, std::min(iw, end) - rx, y1 - y0); };
            // Up to the power itself, or a little into the blank before the syllable.
            Engine::Part part = readTo(sup.empty() ? x1 + side : power.x);
            // A power follows a letter, a bracket or a digit (x², m/s², (a+b)², 10⁸); after
            // a digit a raised 0 is a degree sign. Raised print after anything else is
            // read as it stands.
            const char before = part.text.empty() ? 0 : part.text.back();
            const bool afterBase = std::isalpha(static_cast<unsigned char>(before)) || before == ')'
                || (std::isdigit(static_cast<unsigned char>(before)) && sup != superscript('0'));
            if (!sup.empty() && !afterBase) {
                sup.clear();
                part = readTo(x1 + side);
            }
            const std::string& t = part.text;
            const int conf = part.conf;
            if (t.empty() || t.find_first_of(" \n") != std::string::npos || utf8Length(t) > first + 2)
                continue;
            float runConf = 0;
            for (size_t j = 0; j < first; ++j)
                runConf += w.syms[j].conf;
            runConf /= float(first);
            if (conf < 50 && float(conf) <= std::min(runConf, w.conf))
                continue;
            // The Hangul model reads numbers well: letters for its digits only when the
            // English model is sure.
            const bool number = std::all_of(t.begin(), t.end(), [](char c) { return isDigit(char32_t(c)) || c == '.' || c == ','; });
            if (digitsOnly && conf < 80 && !number)
                continue;
            std::string rest;
            for (size_t j = first; j < w.syms.size(); ++j)
                rest += w.syms[j].t;
            w.t = t + sup + rest;
            // The word keeps its characters for later steps only as a whole.
            w.syms.clear();
            w.conf = std::max(w.conf, float(conf));
        }
    }
    pixDestroy(&bin);
}

} // namespace Ocrh
