#include "tools/ocr/sheet.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <vector>

namespace Ocrh {

namespace {

constexpr int kCell = 24;

enum Kind : char { Other, Paper, Print };

// Cells of the frame: the last row and column take the rest of the frame.
struct Grid
{
    int w, h, gw, gh;
    int x0(int cx) const { return cx * kCell; }
    int x1(int cx) const { return cx + 1 == gw ? w : (cx + 1) * kCell; }
    int y0(int cy) const { return cy * kCell; }
    int y1(int cy) const { return cy + 1 == gh ? h : (cy + 1) * kCell; }
    size_t at(int cx, int cy) const { return size_t(cy) * size_t(gw) + size_t(cx); }
    // Whether the cell or one of its eight neighbours is one for which take() holds.
    template <class Take>
    bool near(int cx, int cy, Take take) const
    {
        for (int ny = std::max(0, cy - 1); ny <= std::min(gh - 1, cy + 1); ++ny) {
            for (int nx = std::max(0, cx - 1); nx <= std::min(gw - 1, cx + 1); ++nx) {
                if (take(at(nx, ny)))
                    return true;
            }
        }
        return false;
    }
};

// Paper: nearly every pixel of the cell is white. The sheet comes out of the
// preparation clipped to white, a desk divided by its own shade keeps its grain and
// noise. Print: dark strokes on much white; a desk's grain is seldom that dark and
// runs flat, and the shadow round a sheet has no white.
std::vector<Kind> classify(Pix* gray, const Grid& g)
{
    const l_uint32* data = pixGetData(gray);
    const int wpl = pixGetWpl(gray);
    std::vector<Kind> kind(size_t(g.gw) * g.gh, Other);
    for (int cy = 0; cy < g.gh; ++cy) {
        for (int cx = 0; cx < g.gw; ++cx) {
            int white = 0, dark = 0, tallest = 0;
            for (int x = g.x0(cx); x < g.x1(cx); ++x) {
                int run = 0;
                for (int y = g.y0(cy); y < g.y1(cy); ++y) {
                    const int v = int(GET_DATA_BYTE(data + y * wpl, x));
                    white += v >= 248;
                    run = v < 128 ? run + 1 : 0;
                    dark += v < 128;
                    tallest = std::max(tallest, run);
                }
            }
            const double n = double(g.x1(cx) - g.x0(cx)) * (g.y1(cy) - g.y0(cy));
            // Print has upright strokes; the desk's grain runs flat.
            const bool strokes = tallest >= kCell / 4;
            if (white >= 0.85 * n)
                kind[g.at(cx, cy)] = Paper;
            else if (dark >= 0.02 * n && white >= 0.4 * n && strokes)
                kind[g.at(cx, cy)] = Print;
        }
    }
    return kind;
}

// 4-connected patches of the cells for which take() holds; returns the label per cell
// (-1 outside every patch) and the number of patches.
template <class Take>
int patches(const Grid& g, Take take, std::vector<int>& label)
{
    label.assign(size_t(g.gw) * g.gh, -1);
    int next = 0;
    std::vector<int> stack;
    for (size_t i = 0; i < label.size(); ++i) {
        if (!take(i) || label[i] >= 0)
            continue;
        stack.assign(1, int(i));
        label[i] = next;
        while (!stack.empty()) {
            const int c = stack.back();
            stack.pop_back();
            const int cx = c % g.gw, cy = c / g.gw;
            const int nb[4][2] = {{cx - 1, cy}, {cx + 1, cy}, {cx, cy - 1}, {cx, cy + 1}};
            for (const auto& n : nb) {
                if (n[0] < 0 || n[1] < 0 || n[0] >= g.gw || n[1] >= g.gh)
                    continue;
                const size_t j = g.at(n[0], n[1]);
                if (take(j) && label[j] < 0) {
                    label[j] = next;
                    stack.push_back(int(j));
                }
            }
        }
        ++next;
    }
    return next;
}

} // namespace

// The sheet in a photo: the stretch of paper that holds the print, with the print
// inside it. A photographed page lies on a desk whose grain and noise the engine would
// otherwise read as text, slowly. Outside the sheet the image is whitened, and only the
// sheet is read. A scan, or a frame without a clear sheet, is read whole; so is a
// frame where print lies outside what was found (a slip whose text line parts its
// paper, a bright patch of desk larger than the paper): print is never whitened.
Region pageRegion(Pix* gray, bool whiten)
{
    Region all;
    const Grid g{int(pixGetWidth(gray)), int(pixGetHeight(gray)), int(pixGetWidth(gray)) / kCell,
                 int(pixGetHeight(gray)) / kCell};
    if (g.gw < 8 || g.gh < 8)
        return all;
    const std::vector<Kind> kind = classify(gray, g);

    // The sheet: of the patches of paper and print, the one with the most print, or
    // without any print the largest.
    std::vector<int> label;
    const int count = patches(g, [&](size_t i) { return kind[i] != Other; }, label);
    std::vector<int> size(size_t(count), 0), print(size_t(count), 0);
    for (size_t i = 0; i < label.size(); ++i) {
        if (label[i] < 0)
            continue;
        ++size[size_t(label[i])];
        print[size_t(label[i])] += kind[i] == Print;
    }
    int best = -1;
    for (int k = 0; k < count; ++k) {
        if (best < 0 || std::pair(print[size_t(k)], size[size_t(k)]) > std::pair(print[size_t(best)], size[size_t(best)]))
            best = k;
    }
    if (best < 0 || double(size[size_t(best)]) < 0.04 * double(label.size()))
        return all;

    // Holes in the patch (the print's darkest parts, marks) are inside; cells reached
    // from the frame's border without crossing the patch are outside.
    std::vector<char> outside(label.size(), 0);
    std::vector<int> stack;
    for (int cx = 0; cx < g.gw; ++cx) {
        stack.push_back(cx);
        stack.push_back((g.gh - 1) * g.gw + cx);
    }
    for (int cy = 0; cy < g.gh; ++cy) {
        stack.push_back(cy * g.gw);
        stack.push_back(cy * g.gw + g.gw - 1);
    }
    while (!stack.empty()) {
        const int c = stack.back();
        stack.pop_back();
        if (outside[size_t(c)] || label[size_t(c)] == best)
            continue;
        outside[size_t(c)] = 1;
        const int cx = c % g.gw, cy = c / g.gw;
        if (cx > 0)
            stack.push_back(c - 1);
        if (cx + 1 < g.gw)
            stack.push_back(c + 1);
        if (cy > 0)
            stack.push_back(c - g.gw);
        if (cy + 1 < g.gh)
            stack.push_back(c + g.gw);
    }
    // Cells next to the sheet stay: print may touch its edge.
    std::vector<char> cut(label.size(), 0);
    int x0 = g.gw, y0 = g.gh, x1 = -1, y1 = -1;
    size_t inside = 0;
    for (int cy = 0; cy < g.gh; ++cy) {
        for (int cx = 0; cx < g.gw; ++cx) {
            cut[g.at(cx, cy)] = !g.near(cx, cy, [&](size_t i) { return !outside[i]; });
            if (outside[g.at(cx, cy)])
                continue;
            ++inside;
            x0 = std::min(x0, cx);
            y0 = std::min(y0, cy);
            x1 = std::max(x1, cx);
            y1 = std::max(y1, cy);
        }
    }
    // Nearly the whole frame is sheet: a scan or a close shot, nothing to cut away.
    if (inside > 0.9 * double(label.size()))
        return all;
    // Print that would be cut away: the paper was not found whole. The frame is read
    // whole then, with only what is plainly desk (neither paper nor print, nor next to
    // either) whitened.
    bool whole = false;
    for (size_t i = 0; i < cut.size() && !whole; ++i)
        whole = cut[i] && kind[i] == Print;
    if (whole) {
        for (int cy = 0; cy < g.gh; ++cy) {
            for (int cx = 0; cx < g.gw; ++cx) {
                cut[g.at(cx, cy)] = !g.near(cx, cy, [&](size_t i) { return kind[i] != Other; });
            }
        }
    }
    if (whiten) {
        l_uint32* data = pixGetData(gray);
        const int wpl = pixGetWpl(gray);
        for (int cy = 0; cy < g.gh; ++cy) {
            for (int cx = 0; cx < g.gw; ++cx) {
                if (!cut[g.at(cx, cy)])
                    continue;
                for (int y = g.y0(cy); y < g.y1(cy); ++y) {
                    l_uint32* line = data + y * wpl;
                    for (int x = g.x0(cx); x < g.x1(cx); ++x)
                        SET_DATA_BYTE(line, x, 255);
                }
            }
        }
    }
    if (whole)
        return all;
    Region r;
    r.x = g.x0(std::max(0, x0 - 1));
    r.y = g.y0(std::max(0, y0 - 1));
    r.w = g.x1(std::min(g.gw - 1, x1 + 1)) - r.x;
    r.h = g.y1(std::min(g.gh - 1, y1 + 1)) - r.y;
    return r;
}

} // namespace Ocrh
