#pragma once

// What the recognition helper reads from one image, and the settings it reads with.

#include <string>
#include <vector>

namespace Ocrh {

// One character of a word as the engine placed it (its boxes are rough: a word's
// first or last character often spans the rest of the word).
struct Sym
{
    std::string t;
    int x, w;
    float conf;
    int piece; // left side of the engine's word (the piece) the character came in
};

struct Word
{
    std::string t;
    int x, y, w, h;
    float conf;
    std::vector<Sym> syms;
};

using Line = std::vector<Word>;

struct Reading
{
    std::vector<Line> lines;
    double meanConf = 0; // over kept words, weighted by their length
    size_t chars = 0;
};

struct Options
{
    std::string lang;
    int psm = 6;
    std::string fallback = "kor+eng";
    float retry = 50;
    float minConf = 0;
    float weakPage = 0;
    float lineSure = 75;
    float latin = 90;
    float sureWord = 75;
    bool marks = true;
    bool join = true;
    bool debug = false;
    bool page = true;
    bool level = true;
    bool faint = true;
    bool syllables = true;
};

// A part of the image; w == 0 stands for the whole image.
struct Region
{
    int x = 0, y = 0, w = 0, h = 0;
};

size_t utf8Length(const std::string& s);
std::string encode(char32_t c);
// The code points of a UTF-8 text (malformed bytes are passed over).
std::u32string decode(const std::string& s);
void replaceAll(std::string& s, const std::string& from, const std::string& to);
bool isSyllable(char32_t c);
bool hasSyllable(const std::string& s);

} // namespace Ocrh
