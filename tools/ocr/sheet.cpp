#include "tools/ocr/sheet.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <vector>

namespace Ocrh {

// The sheet in a photo: the largest stretch of paper, with the print inside it. A
// photographed page lies on a desk whose grain and noise the engine would otherwise
// read as text, slowly. Outside the sheet the image is whitened, and only the sheet
// is read. A scan, or a frame without a clear sheet, is read whole.
Region pageRegion(Pix* gray, bool whiten)
{
    Region all;
    const int w = pixGetWidth(gray), h = pixGetHeight(gray);
    constexpr int kCell = 24;
    const int gw = w / kCell, gh = h / kCell;
    if (gw < 8 || gh < 8)
        return all;
    const l_uint32* data = pixGetData(gray);
    const int wpl = pixGetWpl(gray);
    // Paper: nearly every pixel of the cell is white. The sheet comes out of the
    // preparation clipped to white, a desk divided by its own shade keeps its grain
    // and noise.
    std::vector<char> paper(size_t(gw) * gh);
    for (int cy = 0; cy < gh; ++cy) {
        for (int cx = 0; cx < gw; ++cx) {
            int white = 0;
            for (int y = cy * kCell; y < (cy + 1) * kCell; ++y) {
                const l_uint32* line = data + y * wpl;
                for (int x = cx * kCell; x < (cx + 1) * kCell; ++x)
                    white += GET_DATA_BYTE(line, x) >= 248;
            }
            paper[size_t(cy) * gw + cx] = white >= 0.85 * kCell * kCell;
        }
    }
    // Largest 4-connected patch of paper cells.
    std::vector<int> label(paper.size(), -1);
    int best = -1, bestSize = 0, next = 0;
    std::vector<int> stack;
    for (size_t i = 0; i < paper.size(); ++i) {
        if (!paper[i] || label[i] >= 0)
            continue;
        int size = 0;
        stack.assign(1, int(i));
        label[i] = next;
        while (!stack.empty()) {
            const int c = stack.back();
            stack.pop_back();
            ++size;
            const int cx = c % gw, cy = c / gw;
            const int nb[4][2] = {{cx - 1, cy}, {cx + 1, cy}, {cx, cy - 1}, {cx, cy + 1}};
            for (const auto& n : nb) {
                if (n[0] < 0 || n[1] < 0 || n[0] >= gw || n[1] >= gh)
                    continue;
                const size_t j = size_t(n[1]) * gw + n[0];
                if (paper[j] && label[j] < 0) {
                    label[j] = next;
                    stack.push_back(int(j));
                }
            }
        }
        if (size > bestSize) {
            bestSize = size;
            best = next;
        }
        ++next;
    }
    const double share = double(bestSize) / double(paper.size());
    if (best < 0 || share < 0.04)
        return all;
    // The sheet: the patch with its holes (the print) filled. Cells reached from the
    // frame's border without crossing the patch are outside.
    std::vector<char> outside(paper.size(), 0);
    stack.clear();
    for (int cx = 0; cx < gw; ++cx) {
        stack.push_back(cx);
        stack.push_back((gh - 1) * gw + cx);
    }
    for (int cy = 0; cy < gh; ++cy) {
        stack.push_back(cy * gw);
        stack.push_back(cy * gw + gw - 1);
    }
    while (!stack.empty()) {
        const int c = stack.back();
        stack.pop_back();
        if (outside[size_t(c)] || label[size_t(c)] == best)
            continue;
        outside[size_t(c)] = 1;
        const int cx = c % gw, cy = c / gw;
        if (cx > 0)
            stack.push_back(c - 1);
        if (cx + 1 < gw)
            stack.push_back(c + 1);
        if (cy > 0)
            stack.push_back(c - gw);
        if (cy + 1 < gh)
            stack.push_back(c + gw);
    }
    int x0 = gw, y0 = gh, x1 = -1, y1 = -1;
    size_t inside = 0;
    for (int cy = 0; cy < gh; ++cy) {
        for (int cx = 0; cx < gw; ++cx) {
            if (outside[size_t(cy) * gw + cx])
                continue;
            ++inside;
            x0 = std::min(x0, cx);
            y0 = std::min(y0, cy);
            x1 = std::max(x1, cx);
            y1 = std::max(y1, cy);
        }
    }
    // Nearly the whole frame is sheet: a scan or a close shot, nothing to cut away.
    if (inside > 0.9 * double(paper.size()))
        return all;
    if (whiten) {
        // Cells next to the sheet are kept: print may touch its edge.
        l_uint32* out = pixGetData(gray);
        for (int cy = 0; cy < gh; ++cy) {
            for (int cx = 0; cx < gw; ++cx) {
                bool keep = false;
                for (int dy = -1; dy <= 1 && !keep; ++dy) {
                    for (int dx = -1; dx <= 1 && !keep; ++dx) {
                        const int nx = cx + dx, ny = cy + dy;
                        keep = nx >= 0 && ny >= 0 && nx < gw && ny < gh && !outside[size_t(ny) * gw + nx];
                    }
                }
                if (keep)
                    continue;
                const int ye = cy + 1 == gh ? h : (cy + 1) * kCell;
                const int xe = cx + 1 == gw ? w : (cx + 1) * kCell;
                for (int y = cy * kCell; y < ye; ++y) {
                    l_uint32* line = out + y * wpl;
                    for (int x = cx * kCell; x < xe; ++x)
                        SET_DATA_BYTE(line, x, 255);
                }
            }
        }
    }
    Region r;
    r.x = std::max(0, (x0 - 1) * kCell);
    r.y = std::max(0, (y0 - 1) * kCell);
    r.w = std::min(w, (x1 + 2) * kCell + (x1 + 2 >= gw ? w - gw * kCell : 0)) - r.x;
    r.h = std::min(h, (y1 + 2) * kCell + (y1 + 2 >= gh ? h - gh * kCell : 0)) - r.y;
    return r;
}

} // namespace Ocrh
