#include "tools/ocr/latin.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <string>

namespace Ocrh {

void rereadLatin(Reading& r, Pix* gray, Engine& latin, float below)
{
    const int iw = pixGetWidth(gray), ih = pixGetHeight(gray);
    for (Line& ln : r.lines) {
        for (Word& w : ln) {
            if (w.conf >= below || hasSyllable(w.t))
                continue;
            // Little room at the sides: the neighbours would be read along.
            const int pad = std::max(2, w.h / 4), side = std::max(1, w.h / 10);
            const int x = std::max(0, w.x - side), y = std::max(0, w.y - pad);
            const int rw = std::min(iw, w.x + w.w + side) - x, rh = std::min(ih, w.y + w.h + pad) - y;
            if (rw <= 0 || rh <= 0)
                continue;
            int conf = 0;
            const std::string t = latin.readPart(gray, x, y, rw, rh, &conf);
            if (!t.empty() && t.find_first_of(" \n") == std::string::npos && utf8Length(t) <= utf8Length(w.t) + 1
                && conf > w.conf + 5) {
                w.t = t;
                w.conf = float(conf);
            }
        }
    }
}

} // namespace Ocrh
