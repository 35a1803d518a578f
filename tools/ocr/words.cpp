#include "tools/ocr/words.h"

#include "imaging/wordgaps.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace Ocrh {

namespace {

// Gaps between columns of ink, as shares of the line height of the print: a word
// space lies above about a third of it, the gaps within a word (between syllables,
// between the letters of a syllable, between Latin letters) below a fifth, with the
// tails of both running into each other (serif faces) and the whole shrinking with
// blur.
constexpr WordGaps::Range kInkGaps{0.2, 0.4, 0.28, 1.2};

// Darker than this is ink in the prepared image.
constexpr int kInk = 128;


// Where a piece begins: a little into its first character, whose left edge the engine
// places well even where it stretches the box's right edge over the word.
int anchor(int x, int w, int h)
{
    return x + std::min(w / 2, h / 4);
}

// The first and one past the last row with ink in columns [left, right) of rows
// [top, bottom).
std::pair<int, int> rowsOfInk(Pix* gray, int left, int right, int top, int bottom)
{
    const int iw = int(pixGetWidth(gray)), ih = int(pixGetHeight(gray));
    left = std::clamp(left, 0, iw);
    right = std::clamp(right, left, iw);
    top = std::clamp(top, 0, ih);
    bottom = std::clamp(bottom, top, ih);
    const l_uint32* data = pixGetData(gray);
    const int wpl = pixGetWpl(gray);
    auto inked = [&](int y) {
        int dark = 0;
        for (int x = left; x < right; ++x)
            dark += int(GET_DATA_BYTE(data + y * wpl, x)) < kInk;
        return dark > 1;
    };
    int a = top, b = bottom;
    while (a < b && !inked(a))
        ++a;
    while (b > a && !inked(b - 1))
        --b;
    return {a, b};
}

} // namespace

LineInk::LineInk(Pix* gray, const Line& ln)
{
    if (ln.empty())
        return;
    // The line's height is that of its print: the engine's boxes of single syllables
    // often reach far above and below it.
    std::vector<int> hs;
    for (const Word& w : ln) {
        const auto [a, b] = rowsOfInk(gray, w.x, w.x + w.w, w.y, w.y + w.h);
        hs.push_back(b > a ? b - a : w.h);
    }
    std::nth_element(hs.begin(), hs.begin() + hs.size() / 2, hs.end());
    h_ = hs[hs.size() / 2];
    x0_ = INT_MAX;
    x1_ = INT_MIN;
    for (const Word& w : ln) {
        x0_ = std::min(x0_, w.x);
        x1_ = std::max(x1_, w.x + w.w);
    }
    const int iw = int(pixGetWidth(gray)), ih = int(pixGetHeight(gray));
    x0_ = std::clamp(x0_, 0, iw);
    x1_ = std::clamp(x1_, x0_, iw);
    const size_t n = size_t(x1_ - x0_);
    // The band of each column: the words over it (whole: Hangul has its bars at the
    // top and the bottom of the box); between words, the bands of both neighbours.
    std::vector<int> top(n, INT_MAX), bottom(n, INT_MIN);
    for (const Word& w : ln) {
        for (int x = std::max(w.x, x0_); x < std::min(w.x + w.w, x1_); ++x) {
            top[size_t(x - x0_)] = std::min(top[size_t(x - x0_)], w.y);
            bottom[size_t(x - x0_)] = std::max(bottom[size_t(x - x0_)], w.y + w.h);
        }
    }
    std::vector<int> ltop(n), lbottom(n);
    int lt = INT_MAX, lb = INT_MIN;
    for (size_t i = 0; i < n; ++i) {
        if (top[i] != INT_MAX) {
            lt = top[i];
            lb = bottom[i];
        }
        ltop[i] = lt;
        lbottom[i] = lb;
    }
    int rt = INT_MAX, rb = INT_MIN;
    for (size_t i = n; i-- > 0;) {
        if (top[i] != INT_MAX) {
            rt = top[i];
            rb = bottom[i];
            continue;
        }
        top[i] = std::min(ltop[i], rt);
        bottom[i] = std::max(lbottom[i], rb);
    }
    const l_uint32* data = pixGetData(gray);
    const int wpl = pixGetWpl(gray);
    ink_.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const int x = x0_ + int(i);
        const int y0 = std::max(0, top[i]), y1 = std::min(ih, bottom[i]);
        int dark = 0;
        for (int y = y0; y < y1; ++y)
            dark += int(GET_DATA_BYTE(data + y * wpl, x)) < kInk;
        // A lone dark pixel is noise, not a stroke.
        ink_[i] = dark > 1 ? dark : 0;
    }
}

int LineInk::firstInk(int from, int to) const
{
    for (int x = std::max(from, x0_); x < std::min(to, x1_); ++x) {
        if (!blank(x))
            return x;
    }
    return -1;
}

int LineInk::lastInk(int from, int to) const
{
    for (int x = std::min(to, x1_) - 1; x >= std::max(from, x0_); --x) {
        if (!blank(x))
            return x;
    }
    return -1;
}

std::vector<std::pair<int, int>> LineInk::gaps() const
{
    std::vector<std::pair<int, int>> out;
    const int first = firstInk(x0_, x1_), last = lastInk(x0_, x1_);
    if (first < 0)
        return out;
    for (int x = first; x <= last;) {
        if (!blank(x)) {
            ++x;
            continue;
        }
        const int start = x;
        while (x <= last && blank(x))
            ++x;
        out.emplace_back(start, x - start);
    }
    return out;
}

void joinWords(Line& ln, Pix* gray)
{
    if (ln.empty())
        return;
    std::sort(ln.begin(), ln.end(), [](const Word& a, const Word& b) { return a.x < b.x; });
    const LineInk ink(gray, ln);
    const int h = ink.height();
    if (h <= 0)
        return;

    // A gap well inside a piece of Hangul is no word space: the engine splits the
    // Korean models' words into syllables but never reads two words as one piece. Those
    // gaps (between the letters of a syllable, between the syllables of a piece) are
    // left out; what remains are the gaps between pieces and those of Latin and
    // formulas, which the engine does run together.
    // Where a piece ends is judged from its characters too: the box of its last one
    // often reaches over the next word.
    std::vector<std::pair<int, int>> spans;
    for (const Word& w : ln) {
        if (!hasSyllable(w.t))
            continue;
        double extent = 0;
        for (char32_t c : decode(w.t))
            extent += (isSyllable(c) ? 1.1 : 0.65) * h;
        spans.emplace_back(w.x + h / 8, std::min(w.x + w.w, w.x + int(extent)) - h / 8);
    }
    std::vector<std::pair<int, int>> runs;
    for (const auto& r : ink.gaps()) {
        const bool inside = std::any_of(spans.begin(), spans.end(), [&](const auto& sp) {
            return r.first > sp.first && r.first + r.second < sp.second;
        });
        if (!inside)
            runs.push_back(r);
    }
    std::vector<double> widths;
    for (const auto& r : runs)
        widths.push_back(r.second);
    const double limit = WordGaps::limit(widths, h, kInkGaps);
    // Cuts: the middles of the word spaces.
    std::vector<int> cuts;
    for (const auto& [start, len] : runs) {
        if (len >= limit)
            cuts.push_back(start + len / 2);
    }
    // Where the engine left a gap between two pieces that the print does not show
    // (an underline through the band), the boxes' gap decides.
    for (size_t i = 1; i < ln.size(); ++i) {
        const int a = ln[i - 1].x + ln[i - 1].w, b = ln[i].x;
        if (b - a < limit)
            continue;
        const bool shown = std::any_of(runs.begin(), runs.end(),
                                       [&](const auto& r) { return r.first < b && r.first + r.second > a; });
        if (!shown)
            cuts.push_back((a + b) / 2);
    }
    std::sort(cuts.begin(), cuts.end());
    auto segmentOf = [&](int x) { return int(std::upper_bound(cuts.begin(), cuts.end(), x) - cuts.begin()); };

    // Each piece goes to the word it begins in; a piece that runs over a word space
    // (a formula read as one word) is split by its characters where they allow it.
    struct Part
    {
        int seg;
        Word w;
    };
    std::vector<Part> parts;
    for (Word& w : ln) {
        const int seg = segmentOf(anchor(w.x, w.w, h));
        const int end = segmentOf(w.x + w.w - h / 4);
        bool split = false;
        if (end > seg && w.syms.size() > 1) {
            std::vector<int> segs;
            for (const Sym& s : w.syms)
                segs.push_back(segmentOf(anchor(s.x, s.w, h)));
            split = std::is_sorted(segs.begin(), segs.end()) && segs.front() != segs.back();
            if (split) {
                for (size_t k = 0; k < w.syms.size();) {
                    Word part{std::string(), w.syms[k].x, w.y, 0, w.h, w.conf, {}};
                    const int s = segs[k];
                    int right = part.x;
                    for (; k < w.syms.size() && segs[k] == s; ++k) {
                        part.t += w.syms[k].t;
                        right = std::max(right, w.syms[k].x + w.syms[k].w);
                        part.syms.push_back(w.syms[k]);
                        part.syms.back().piece = part.x;
                    }
                    part.w = right - part.x;
                    parts.push_back({s, std::move(part)});
                }
            }
        }
        if (!split)
            parts.push_back({seg, std::move(w)});
    }
    std::stable_sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.seg < b.seg; });

    Line out;
    for (size_t i = 0; i < parts.size();) {
        const int seg = parts[i].seg;
        Word word = std::move(parts[i].w);
        double confSum = word.conf * double(utf8Length(word.t));
        size_t chars = utf8Length(word.t);
        int top = word.y, bottom = word.y + word.h, left = word.x, right = word.x + word.w;
        for (++i; i < parts.size() && parts[i].seg == seg; ++i) {
            Word& p = parts[i].w;
            word.t += p.t;
            word.syms.insert(word.syms.end(), p.syms.begin(), p.syms.end());
            confSum += p.conf * double(utf8Length(p.t));
            chars += utf8Length(p.t);
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y + p.h);
            left = std::min(left, p.x);
            right = std::max(right, p.x + p.w);
        }
        word.conf = chars ? float(confSum / double(chars)) : word.conf;
        // The word's own ink between its word spaces gives its true sides: the engine's
        // boxes shrink and stretch.
        const int from = seg == 0 ? INT_MIN / 2 : cuts[size_t(seg - 1)];
        const int to = seg == int(cuts.size()) ? INT_MAX / 2 : cuts[size_t(seg)];
        const int a = ink.firstInk(std::max(from, left - h / 2), std::min(to, right + h / 2));
        const int b = ink.lastInk(std::max(from, left - h / 2), std::min(to, right + h / 2));
        if (a >= 0 && b >= a) {
            left = a;
            right = b + 1;
        }
        // Likewise the rows: the engine's boxes of single syllables often reach far
        // above and below the print, which would make the line look taller than it is.
        const auto [inkTop, inkBottom] = rowsOfInk(gray, left, right, top, bottom);
        if (inkBottom > inkTop) {
            top = inkTop;
            bottom = inkBottom;
        }
        word.x = left;
        word.y = top;
        word.w = right - left;
        word.h = bottom - top;
        out.push_back(std::move(word));
    }
    ln = std::move(out);
}

} // namespace Ocrh
