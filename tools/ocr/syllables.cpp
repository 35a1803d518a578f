/*
 * Puts back two syllables the models cannot write, line by line, judging each word by its first
 * syllable, its ending and its neighbours. A line is decoded to code points once. Each word is
 * then tested in reading order and corrected in place, so a later word sees the mended form of the
 * one before it. Only words that change are encoded back into the reading.
 */
#include "tools/ocr/syllables.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace Ocrh {

namespace {

bool startsWith(const std::u32string& s, const std::u32string& p)
{
    // An s shorter than p compares unequal, so the empty next of a line's last word matches
    // nothing.
    return s.compare(0, p.size(), p) == 0;
}

bool startsWithAny(const std::u32string& s, const std::vector<std::u32string>& ps)
{
    for (const std::u32string& p : ps) {
        if (startsWith(s, p))
            return true;
    }
    return false;
}

// The word without closing punctuation.
std::u32string bare(std::u32string s)
{
    while (!s.empty() && std::u32string_view(U".,?!)]\"'”’").find(s.back()) != std::u32string_view::npos)
        s.pop_back();
    return s;
}

} // namespace

void restoreSyllables(Reading& r)
{
    // What the models write for 옳 and 끓, and the endings that follow them.
    static const std::u32string rightLike = U"옮올음을옴옹움";
    static const std::vector<std::u32string> rightEnds = {U"은", U"지", U"게", U"고", U"다", U"음", U"으며", U"으므로", U"았"};
    static const std::vector<std::u32string> rightNext = {U"것", U"않", U"설명", U"내용", U"진술", U"말", U"답", U"추론", U"판단", U"주장"};
    static const std::u32string boilLike = U"끊끔";
    static const std::vector<std::u32string> boilNext = {U"점", U"온도", U"물"};
    for (Line& ln : r.lines) {
        std::vector<std::u32string> words;
        for (const Word& w : ln)
            words.push_back(decode(w.t));
        for (size_t i = 0; i < words.size(); ++i) {
            std::u32string& w = words[i];
            // Tests use the bare word, but edits go to w, so closing punctuation survives.
            const std::u32string b = bare(w);
            if (b.size() < 2)
                continue;
            const std::u32string rest = b.substr(1);
            const std::u32string next = i + 1 < words.size() ? words[i + 1] : std::u32string();
            const std::u32string prev = i > 0 ? bare(words[i - 1]) : std::u32string();
            bool changed = false;
            if (rightLike.find(b[0]) != std::u32string::npos && b[0] != U'옳') {
                const bool ending = std::find(rightEnds.begin(), rightEnds.end(), rest) != rightEnds.end();
                // 옳은 것은? / 옳지 않은 것은? / 옳게 설명한 …
                if (ending && (startsWithAny(next, rightNext) || (rest == U"은" && w.size() > b.size() && w[b.size()] == U'?'))) {
                    w[0] = U'옳';
                    changed = true;
                }
            }
            if (boilLike.find(b[0]) != std::u32string::npos && startsWith(rest, U"는")) {
                // 끓는점, 끓는 점, 끓는 온도, 물이 끓는 …
                const bool water = prev.size() == 2 && prev[0] == U'물'
                    && std::u32string_view(U"이을은의").find(prev[1]) != std::u32string_view::npos;
                // 끊는 is a real word too, so the ending alone proves nothing; 끊는점, 끊는 온도 or 물이 끊는
                // settles it.
                if (startsWith(rest, U"는점") || startsWithAny(next, boilNext) || water) {
                    w[0] = U'끓';
                    changed = true;
                }
            }
            if (changed) {
                std::string t;
                for (char32_t c : w)
                    t += encode(c);
                ln[i].t = t;
                // The characters still spell the old syllable, so they are dropped. joinWords can
                // no longer split this word by them.
                ln[i].syms.clear();
            }
        }
    }
}

} // namespace Ocrh
