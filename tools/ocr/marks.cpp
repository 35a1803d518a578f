#include "tools/ocr/marks.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace Ocrh {

namespace {

const bool debugMarks = std::getenv("VEMRA_OCR_DEBUG_MARKS") != nullptr;

// A thin closed outline: its pixels lie near the ellipse of its box and cover
// little of the box, and its middle is empty.
bool isRing(Pix* m, int w, int h)
{
    const l_uint32* data = pixGetData(m);
    const int wpl = pixGetWpl(m);
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
    int total = 0, near = 0, middle = 0;
    for (int yy = 0; yy < h; ++yy) {
        const l_uint32* line = data + yy * wpl;
        for (int xx = 0; xx < w; ++xx) {
            if (!GET_DATA_BIT(line, xx))
                continue;
            ++total;
            const double dx = (xx - cx) / (w / 2.0), dy = (yy - cy) / (h / 2.0);
            const double r = std::sqrt(dx * dx + dy * dy);
            near += r > 0.65 && r < 1.15;
            middle += r < 0.5;
        }
    }
    return total > 0 && double(total) < 0.45 * w * h && near >= 0.95 * total && middle == 0;
}

} // namespace

Marks::Marks(Digits& digits)
    : digits_(digits)
{
}

std::vector<Mark> Marks::find(Pix* gray)
{
    std::vector<Mark> out;
    Pix* bin = pixThresholdToBinary(gray, 210);
    if (!bin)
        return out;
    Pixa* pixa = nullptr;
    Boxa* boxa = pixConnComp(bin, &pixa, 8);
    const int n = boxa ? boxaGetCount(boxa) : 0;
    std::vector<std::array<int, 4>> boxes(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        boxaGetBoxGeometry(boxa, i, &boxes[size_t(i)][0], &boxes[size_t(i)][1], &boxes[size_t(i)][2], &boxes[size_t(i)][3]);
    for (int i = 0; i < n; ++i) {
        const auto [x, y, w, h] = boxes[size_t(i)];
        if (h < 12 || w < 12 || h > 400 || w > 1.25 * h || h > 1.25 * w)
            continue;
        Pix* m = pixaGetPix(pixa, i, L_CLONE);
        const bool ring = isRing(m, w, h);
        if (debugMarks && h > 20 && std::abs(w - h) < 4)
            std::fprintf(stdout, "cand %d,%d %dx%d ring=%d\n", x, y, w, h, int(ring));
        pixDestroy(&m);
        if (!ring)
            continue;
        // What lies inside the ring: a circled digit has its digit there, while
        // a letter such as o or the Hangul ㅇ is empty.
        int ix0 = x + w, iy0 = y + h, ix1 = x, iy1 = y;
        int inner = 0;
        for (int j = 0; j < n; ++j) {
            const auto [jx, jy, jw, jh] = boxes[size_t(j)];
            if (j == i || jx <= x || jy <= y || jx + jw >= x + w || jy + jh >= y + h)
                continue;
            ++inner;
            ix0 = std::min(ix0, jx);
            iy0 = std::min(iy0, jy);
            ix1 = std::max(ix1, jx + jw);
            iy1 = std::max(iy1, jy + jh);
        }
        if (inner == 0 || inner > 3 || iy1 - iy0 < h / 4)
            continue;
        const std::string ds = digits_.read(bin, ix0, iy0, ix1 - ix0, iy1 - iy0);
        const int d = ds.empty() || ds.size() > 2 ? 0 : std::atoi(ds.c_str());
        if (debugMarks)
            std::fprintf(stdout, "mark %d,%d %dx%d inner=%d digit=%d\n", x, y, w, h, inner, d);
        if (d >= 1 && d <= 10)
            out.push_back({x, y, w, h, d});
    }
    boxaDestroy(&boxa);
    pixaDestroy(&pixa);
    pixDestroy(&bin);
    return out;
}

void placeMarks(Reading& r, const std::vector<Mark>& marks)
{
    for (const Mark& m : marks) {
        Word w{encode(char32_t(0x2460 + m.n - 1)), m.x, m.y, m.w, m.h, 90, {}};
        const int mid = m.y + m.h / 2;
        // Of the lines it stands within, the one whose middle is nearest: a tall box in
        // the line above can reach down to it.
        Line* best = nullptr;
        int nearest = 1 << 30;
        for (Line& ln : r.lines) {
            int top = 1 << 30, bottom = -1;
            for (const Word& o : ln) {
                top = std::min(top, o.y);
                bottom = std::max(bottom, o.y + o.h);
            }
            const int off = std::abs((top + bottom) / 2 - mid);
            if (mid >= top && mid <= bottom && off < nearest) {
                best = &ln;
                nearest = off;
            }
        }
        if (!best) {
            auto at = std::find_if(r.lines.begin(), r.lines.end(),
                                   [&](const Line& ln) { return !ln.empty() && ln.front().y > mid; });
            best = &*r.lines.insert(at, Line{});
        }
        const auto pos = std::find_if(best->begin(), best->end(), [&](const Word& o) { return o.x > m.x; });
        best->insert(pos, std::move(w));
    }
}

} // namespace Ocrh
