#include "tools/ocr/pencil.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <array>
#include <vector>

namespace Ocrh {

void whitenFaintStrokes(Pix* gray)
{
    const int w = int(pixGetWidth(gray)), h = int(pixGetHeight(gray));
    std::array<long, 256> hist{};
    {
        const l_uint32* data = pixGetData(gray);
        const int wpl = pixGetWpl(gray);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                ++hist[size_t(GET_DATA_BYTE(data + y * wpl, x))];
        }
    }
    // The print's core: the grey below which a fifth of the ink lies. Without black
    // print (a grey photo) nothing is touched.
    long ink = 0;
    for (int v = 0; v < 200; ++v)
        ink += hist[size_t(v)];
    if (ink == 0)
        return;
    int core = 0;
    for (long acc = 0; core < 200 && (acc += hist[size_t(core)]) < ink / 5; ++core) {
    }
    if (core > 50)
        return;
    Pix* inkMask = pixThresholdToBinary(gray, 200);
    Pix* cores = pixThresholdToBinary(gray, core + 60);
    Pixa* parts = nullptr;
    Boxa* boxes = inkMask && cores ? pixConnComp(inkMask, &parts, 8) : nullptr;
    const int n = boxes ? boxaGetCount(boxes) : 0;
    // Strokes of print have black in them; the size of print is that of those strokes.
    std::vector<char> black(size_t(n), 0);
    std::vector<int> heights;
    for (int i = 0; i < n; ++i) {
        Box* b = boxaGetBox(boxes, i, L_CLONE);
        Pix* part = pixaGetPix(parts, i, L_CLONE);
        Pix* c = pixClipRectangle(cores, b, nullptr);
        if (c && part) {
            pixAnd(c, c, part);
            l_int32 count = 0;
            pixCountPixels(c, &count, nullptr);
            black[size_t(i)] = count > 0;
        }
        int bx = 0, by = 0, bw = 0, bh = 0;
        boxGetGeometry(b, &bx, &by, &bw, &bh);
        if (black[size_t(i)] && bh >= 4)
            heights.push_back(bh);
        pixDestroy(&c);
        pixDestroy(&part);
        boxDestroy(&b);
    }
    if (!heights.empty()) {
        std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
        const int size = heights[heights.size() / 2];
        // Grey strokes longer than twice the print's size are working or lines, not a
        // thin sign of the print.
        for (int i = 0; i < n; ++i) {
            int bx = 0, by = 0, bw = 0, bh = 0;
            boxaGetBoxGeometry(boxes, i, &bx, &by, &bw, &bh);
            if (black[size_t(i)] || std::max(bw, bh) < 2 * size)
                continue;
            Pix* part = pixaGetPix(parts, i, L_CLONE);
            l_uint32* data = pixGetData(gray);
            const int wpl = pixGetWpl(gray);
            const l_uint32* m = pixGetData(part);
            const int mwpl = pixGetWpl(part);
            for (int y = 0; y < bh; ++y) {
                for (int x = 0; x < bw; ++x) {
                    if (GET_DATA_BIT(m + y * mwpl, x))
                        SET_DATA_BYTE(data + (by + y) * wpl, bx + x, 255);
                }
            }
            pixDestroy(&part);
        }
    }
    boxaDestroy(&boxes);
    pixaDestroy(&parts);
    pixDestroy(&cores);
    pixDestroy(&inkMask);
}

} // namespace Ocrh
