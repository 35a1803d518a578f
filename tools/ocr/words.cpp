#include "tools/ocr/words.h"

#include <algorithm>
#include <vector>

namespace Ocrh {

// The Korean models split words into syllables, and every model splits where the
// script changes ("20" and "이고"); pieces that nearly touch belong together.
void joinPieces(Line& ln, float factor)
{
    if (ln.size() < 2 || factor <= 0)
        return;
    std::vector<int> hs;
    for (const Word& w : ln)
        hs.push_back(w.h);
    std::nth_element(hs.begin(), hs.begin() + hs.size() / 2, hs.end());
    const double limit = factor * hs[hs.size() / 2];
    Line out;
    for (Word& w : ln) {
        if (!out.empty()) {
            Word& p = out.back();
            const int gap = w.x - (p.x + p.w);
            if (gap < limit) {
                const size_t a = utf8Length(p.t), b = utf8Length(w.t);
                const int right = std::max(p.x + p.w, w.x + w.w);
                const int bottom = std::max(p.y + p.h, w.y + w.h);
                p.conf = float((p.conf * a + w.conf * b) / double(a + b));
                p.t += w.t;
                p.x = std::min(p.x, w.x);
                p.y = std::min(p.y, w.y);
                p.w = right - p.x;
                p.h = bottom - p.y;
                continue;
            }
        }
        out.push_back(std::move(w));
    }
    ln = std::move(out);
}


} // namespace Ocrh
