/*
 * Converts text between UTF-8 and code points, and tests it for Hangul by way of the decoded form.
 */
#include "tools/ocr/reading.h"

namespace Ocrh {

size_t utf8Length(const std::string& s)
{
    size_t n = 0;
    // Continuation bytes (10xxxxxx) are skipped, leaving one count per character.
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

std::string encode(char32_t c)
{
    std::string s;
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | (c >> 18));
        s += char(0x80 | ((c >> 12) & 0x3F));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
    return s;
}

std::u32string decode(const std::string& s)
{
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // A stray or cut-off sequence costs one byte, and decoding resumes at the next.
        if (n == 0 || i + size_t(n) > s.size()) {
            ++i;
            continue;
        }
        // The lead byte gives the top bits, each further byte six more: EC 98 B3 goes 0xC, 0x318,
        // 0xC633 (옳).
        char32_t u = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; k < n; ++k)
            u = (u << 6) | char32_t(static_cast<unsigned char>(s[i + size_t(k)]) & 0x3F);
        out += u;
        i += size_t(n);
    }
    return out;
}

void replaceAll(std::string& s, const std::string& from, const std::string& to)
{
    // Searching resumes after the inserted text, so a to that contains from is not replaced again.
    // An empty from would match everywhere and never finish.
    for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size())
        s.replace(p, from.size(), to);
}

bool isSyllable(char32_t c)
{
    // Only composed syllables count; single jamo lie outside this range.
    return c >= 0xAC00 && c <= 0xD7A3;
}

bool hasSyllable(const std::string& s)
{
    for (char32_t c : decode(s)) {
        if (isSyllable(c))
            return true;
    }
    return false;
}

} // namespace Ocrh
