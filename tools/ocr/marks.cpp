#include "tools/ocr/marks.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace Ocrh {

namespace {

const bool debugMarks = std::getenv("VEMRA_OCR_DEBUG_MARKS") != nullptr;

// A thin closed outline: its pixels lie near the ellipse of the box (ox, oy, rw, rh)
// (in the coordinates of the w x h mask m), cover little of it and go most of the way
// round, and its middle is empty. The box may reach past the mask: a ring that a red
// mark cut through has lost a side.
bool isRing(Pix* m, int w, int h, int ox, int oy, int rw, int rh)
{
    const l_uint32* data = pixGetData(m);
    const int wpl = pixGetWpl(m);
    const double cx = ox + (rw - 1) / 2.0, cy = oy + (rh - 1) / 2.0;
    int total = 0, near = 0, middle = 0;
    unsigned sectors = 0;
    for (int yy = 0; yy < h; ++yy) {
        const l_uint32* line = data + yy * wpl;
        for (int xx = 0; xx < w; ++xx) {
            if (!GET_DATA_BIT(line, xx))
                continue;
            ++total;
            const double dx = (xx - cx) / (rw / 2.0), dy = (yy - cy) / (rh / 2.0);
            const double r = std::sqrt(dx * dx + dy * dy);
            near += r > 0.65 && r < 1.15;
            middle += r < 0.5;
            const int sector = int((std::atan2(dy, dx) + M_PI) / (2 * M_PI) * 16) % 16;
            sectors |= 1u << sector;
        }
    }
    return total > 0 && double(total) < 0.45 * rw * rh && near >= 0.95 * total && middle == 0
        && std::popcount(sectors) >= 11;
}

} // namespace

Marks::Marks(Digits& digits)
    : digits_(digits)
{
}

std::vector<Mark> Marks::find(Pix* gray)
{
    // Rings are looked for twice: with pale grey counted as ink (a thin ring in a soft
    // photo), and with only dark print counted (the pale trace a removed red mark
    // leaves where it crossed a ring would join it and spoil its shape).
    std::vector<Mark> out;
    for (const int threshold : {210, 150}) {
        for (const Mark& m : findAt(gray, threshold)) {
            const bool known = std::any_of(out.begin(), out.end(), [&](const Mark& o) {
                return std::abs((o.x + o.w / 2) - (m.x + m.w / 2)) < o.w / 2 && std::abs((o.y + o.h / 2) - (m.y + m.h / 2)) < o.h / 2;
            });
            if (!known)
                out.push_back(m);
        }
    }
    return out;
}

std::vector<Mark> Marks::findAt(Pix* gray, int threshold)
{
    std::vector<Mark> out;
    Pix* bin = pixThresholdToBinary(gray, threshold);
    if (!bin)
        return out;
    Pixa* pixa = nullptr;
    Boxa* boxa = pixConnComp(bin, &pixa, 8);
    const int n = boxa ? boxaGetCount(boxa) : 0;
    std::vector<std::array<int, 4>> boxes(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        boxaGetBoxGeometry(boxa, i, &boxes[size_t(i)][0], &boxes[size_t(i)][1], &boxes[size_t(i)][2], &boxes[size_t(i)][3]);
    const int iw = int(pixGetWidth(gray)), ih = int(pixGetHeight(gray));
    for (int i = 0; i < n; ++i) {
        const auto [bx, by, bw, bh] = boxes[size_t(i)];
        const int side = std::max(bw, bh);
        if (std::min(bw, bh) < 12 || side > 400 || bw > 1.25 * bh * 1.8 || bh > 1.25 * bw * 1.8)
            continue;
        // The ring's box: the outline's own, or, for an outline that lost a side, a
        // square on its longer side at either end.
        // The squares come first: the mark is blanked out by its box, and the side it
        // lost still carries what cut it.
        std::vector<std::array<int, 4>> tries;
        if (bw < bh - 2)
            tries = {{0, 0, bh, bh}, {bw - bh, 0, bh, bh}};
        else if (bh < bw - 2)
            tries = {{0, 0, bw, bw}, {0, bh - bw, bw, bw}};
        if (bw <= 1.25 * bh && bh <= 1.25 * bw)
            tries.push_back({0, 0, bw, bh});
        Pix* m = pixaGetPix(pixa, i, L_CLONE);
        for (const auto& [ox, oy, rw, rh] : tries) {
            const int x = bx + ox, y = by + oy, w = rw, h = rh;
            if (x < 0 || y < 0 || x + w > iw || y + h > ih || !isRing(m, bw, bh, ox, oy, rw, rh))
                continue;
            // What lies inside the ring: a circled digit has its digit there, while
            // a letter such as o or the Hangul ㅇ is empty.
            int ix0 = x + w, iy0 = y + h, ix1 = x, iy1 = y;
            int inner = 0;
            for (int j = 0; j < n; ++j) {
                const auto [jx, jy, jw, jh] = boxes[size_t(j)];
                if (j == i || jx <= x || jy <= y || jx + jw >= x + w || jy + jh >= y + h)
                    continue;
                // The digit stands in the middle; bits by the outline are what a red
                // mark across it left.
                const double dx = (jx + jw / 2.0 - (x + w / 2.0)) / (w / 2.0), dy = (jy + jh / 2.0 - (y + h / 2.0)) / (h / 2.0);
                if (dx * dx + dy * dy > 0.45 * 0.45)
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
            if (d >= 1 && d <= 10) {
                out.push_back({x, y, w, h, d});
                break;
            }
        }
        pixDestroy(&m);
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
