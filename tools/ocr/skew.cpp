#include "tools/ocr/skew.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>

namespace Ocrh {

Pix* straighten(Pix* gray, Region& area)
{
    Pix* bin = pixThresholdToBinary(gray, 128);
    if (!bin)
        return nullptr;
    Pix* part = bin;
    if (area.w > 0) {
        Box* box = boxCreate(area.x, area.y, area.w, area.h);
        part = pixClipRectangle(bin, box, nullptr);
        boxDestroy(&box);
    }
    l_float32 angle = 0, conf = 0;
    const bool found = part && pixFindSkew(part, &angle, &conf) == 0;
    if (part != bin)
        pixDestroy(&part);
    pixDestroy(&bin);
    // Below half a degree the engine copes; an unsure measure is no reason to turn.
    if (!found || std::abs(angle) < 0.5f || conf < 3)
        return nullptr;
    Pix* turned = pixRotate(gray, angle * float(M_PI) / 180.f, L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0);
    if (!turned)
        return nullptr;
    if (area.w > 0) {
        // The turned page's bounds: the corners of the old part, turned the same way.
        const double c = std::cos(angle * M_PI / 180), s = std::sin(angle * M_PI / 180);
        const double cx = pixGetWidth(gray) / 2.0, cy = pixGetHeight(gray) / 2.0;
        double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
        for (int k = 0; k < 4; ++k) {
            const double px = (k & 1 ? area.x + area.w : area.x) - cx, py = (k & 2 ? area.y + area.h : area.y) - cy;
            // pixRotate turns clockwise for a positive angle in image coordinates.
            const double rx = cx + px * c - py * s, ry = cy + px * s + py * c;
            x0 = std::min(x0, rx);
            y0 = std::min(y0, ry);
            x1 = std::max(x1, rx);
            y1 = std::max(y1, ry);
        }
        const int w = int(pixGetWidth(turned)), h = int(pixGetHeight(turned));
        const double margin = 0.02 * std::max(x1 - x0, y1 - y0);
        x0 -= margin;
        y0 -= margin;
        x1 += margin;
        y1 += margin;
        area.x = std::clamp(int(x0), 0, w - 1);
        area.y = std::clamp(int(y0), 0, h - 1);
        area.w = std::clamp(int(std::ceil(x1)), area.x + 1, w) - area.x;
        area.h = std::clamp(int(std::ceil(y1)), area.y + 1, h) - area.y;
    }
    return turned;
}

} // namespace Ocrh
