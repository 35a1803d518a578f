#pragma once

// Where a line of text has its word spaces. The gaps between the pieces of one word
// and the gaps between words are two populations whose sizes depend on the font, the
// size and the sharpness of the print, so one fixed share of the line height splits
// them badly. Per line, the limit goes into the widest empty stretch between the gap
// widths (on a log scale, so that it is the relative step that counts) that reaches
// into the range where a limit can lie. Below the narrowest gap and above the widest
// count as empty stretches too: a line of words only, or of one word's pieces only,
// has its limit beside all its gaps. Where no stretch is wide enough, a fixed share
// decides.
//
// Plain C++: the recognition helper uses it too.

#include <algorithm>
#include <cmath>
#include <vector>

namespace WordGaps {

struct Range
{
    double lo, hi;   // where the limit may lie, as shares of the line height
    double fallback; // the share used when the gaps leave no clear stretch
    double minStep;  // how many times wider the stretch's end must be than its start
};

// The width, in pixels, from which a gap of the line separates two words.
inline double limit(std::vector<double> gaps, double height, const Range& r)
{
    if (height <= 0)
        return 0;
    for (double& g : gaps)
        g = std::max(g, 0.0);
    std::sort(gaps.begin(), gaps.end());
    gaps.insert(gaps.begin(), 0.0);
    gaps.push_back(1e9);
    // A small floor keeps a step from 0 to 1 pixel from looking infinitely large; the
    // stretches are measured from half the range's start at the least, so that
    // touching pieces do not make every step after them look wide, and up to the
    // range's end at the most, so that a gap between columns does not either.
    const double floor = 0.04 * height;
    const double lo = r.lo * height, hi = r.hi * height, usual = r.fallback * height;
    double best = 0, at = usual;
    for (size_t k = 0; k + 1 < gaps.size(); ++k) {
        const double a = std::max(gaps[k], lo / 2), b = std::min(gaps[k + 1], hi);
        if (b <= a || b <= lo)
            continue;
        double step = (b + floor) / (a + floor);
        double mid = std::clamp(std::sqrt((a + floor) * (b + floor)) - floor, lo, hi);
        // A step between two gaps of the line where the usual limit lies confirms it:
        // the line's gaps leave room there, and the limit stays near the usual one.
        const bool inner = k > 0 && k + 2 < gaps.size();
        if (inner && gaps[k] < usual && usual < gaps[k + 1] && step >= r.minStep) {
            best = 1e9;
            at = std::clamp(mid, std::nextafter(gaps[k], 1e18), gaps[k + 1]);
            break;
        }
        if (step > best) {
            best = step;
            // Strictly above the narrower gap, at most the wider one.
            at = std::clamp(mid, std::nextafter(gaps[k], 1e18), gaps[k + 1]);
        }
    }
    return best >= r.minStep ? at : usual;
}

} // namespace WordGaps
