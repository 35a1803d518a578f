// vemra-ocr: the text recognition helper the program runs as a child process.
//
// After start it prints one ready line, {"ready":true,"max":M,"lang":"L"}, or
// {"error":"no-engine"} when no Korean or English data is installed. Then it reads
// image paths, one per line, and answers each with one JSON line: the recognised
// words per text line with their boxes in pixels of that image, or {"error":"..."}.
// An empty line or the end of input ends it.
//
// Options (for measuring other configurations; the defaults are what the program uses):
//   --lang L        primary model (default Hangul, else kor, kor+eng, eng)
//   --psm N         page segmentation mode (default 6, one uniform block)
//   --fallback L    model for a page the primary reads badly ("none" to turn off)
//   --retry C       run the fallback when the primary's mean confidence is below C
//   --minconf C     drop words whose confidence is below C
//   --weak C --sure S  on a page read with a mean confidence below C, keep only the
//                   words of confidence S or more
//   --line C        drop a text line none of whose words has a confidence of C
//   --latin C       read Latin runs and powers again in English (words of lines without
//                   Hangul only below confidence C; 0: off)
//   --marks 0|1     find circled choice numbers ourselves (the models have none)
//   --join 0|1      cut the lines into words at the print's word spaces (0: the
//                   engine's pieces as they come)
//   --page 0|1      read only the sheet of a photographed page
//   --level 0|1     turn a slanted page level
//   --faint 0|1     whiten grey working that holds no black
//   --syllables 0|1 put back the syllables the models cannot write
//   --debug 1       (kept for old scripts; every word carries its confidence "c")

#include "tools/ocr/engine.h"
#include "tools/ocr/latin.h"
#include "tools/ocr/lines.h"
#include "tools/ocr/marks.h"
#include "tools/ocr/pencil.h"
#include "tools/ocr/reading.h"
#include "tools/ocr/sheet.h"
#include "tools/ocr/skew.h"
#include "tools/ocr/syllables.h"
#include "tools/ocr/words.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

using namespace Ocrh;

namespace {

// Largest side we accept; the program's size re-run goes up to 4200 pixels.
constexpr int kMaxSide = 6000;

void putJsonString(std::string& out, const std::string& s)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 32) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

void reply(const std::string& line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string errorLine(const std::string& message)
{
    std::string s = "{\"error\":";
    putJsonString(s, message);
    return s + "}";
}

std::string linesJson(const Reading& r)
{
    std::string s = "{\"lines\":[";
    for (size_t i = 0; i < r.lines.size(); ++i) {
        if (i)
            s += ',';
        s += '[';
        for (size_t j = 0; j < r.lines[i].size(); ++j) {
            const Word& w = r.lines[i][j];
            if (j)
                s += ',';
            s += "{\"t\":";
            putJsonString(s, w.t);
            s += ",\"c\":" + std::to_string(int(std::lround(w.conf)));
            s += ",\"x\":" + std::to_string(w.x) + ",\"y\":" + std::to_string(w.y)
                 + ",\"w\":" + std::to_string(w.w) + ",\"h\":" + std::to_string(w.h) + '}';
        }
        s += ']';
    }
    return s + "]}";
}

// Strips byte-order marks (EF BB BF) and whitespace from both ends.
std::string cleanPath(std::string s)
{
    static const std::string bom = "\xEF\xBB\xBF";
    for (bool changed = true; changed;) {
        changed = false;
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) {
            s.erase(0, 1);
            changed = true;
        }
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) {
            s.pop_back();
            changed = true;
        }
        if (s.compare(0, bom.size(), bom) == 0) {
            s.erase(0, bom.size());
            changed = true;
        }
        if (s.size() >= bom.size() && s.compare(s.size() - bom.size(), bom.size(), bom) == 0) {
            s.erase(s.size() - bom.size());
            changed = true;
        }
    }
    return s;
}

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        const char* v = argv[i + 1];
        if (k == "--lang")
            o.lang = v;
        else if (k == "--psm")
            o.psm = std::atoi(v);
        else if (k == "--fallback")
            o.fallback = v;
        else if (k == "--retry")
            o.retry = float(std::atof(v));
        else if (k == "--minconf")
            o.minConf = float(std::atof(v));
        else if (k == "--weak")
            o.weakPage = float(std::atof(v));
        else if (k == "--sure")
            o.sureWord = float(std::atof(v));
        else if (k == "--line")
            o.lineSure = float(std::atof(v));
        else if (k == "--latin")
            o.latin = float(std::atof(v));
        else if (k == "--marks")
            o.marks = std::atoi(v) != 0;
        else if (k == "--join")
            o.join = std::atof(v) != 0;
        else if (k == "--level")
            o.level = std::atoi(v) != 0;
        else if (k == "--faint")
            o.faint = std::atoi(v) != 0;
        else if (k == "--syllables")
            o.syllables = std::atoi(v) != 0;
        else if (k == "--page")
            o.page = std::atoi(v) != 0;
        else if (k == "--debug")
            o.debug = std::atoi(v) != 0;
    }
    return o;
}

} // namespace

int main(int argc, char** argv)
{
    // OpenMP threads would only compete with the program; the limit is read when the
    // runtime loads, so it has to be in the environment before we start.
    if (!std::getenv("OMP_THREAD_LIMIT")) {
        setenv("OMP_THREAD_LIMIT", "1", 1);
        execv("/proc/self/exe", argv);
    }
    // The engine and its image library talk on standard error; nobody reads it.
    if (int fd = open("/dev/null", O_WRONLY); fd >= 0) {
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    setMsgSeverity(L_SEVERITY_NONE);

    const Options opt = parse(argc, argv);
    Engine primary;
    const std::vector<std::string> tries = opt.lang.empty()
        ? std::vector<std::string>{"Hangul", "kor", "kor+eng", "eng"}
        : std::vector<std::string>{opt.lang};
    for (const auto& lang : tries) {
        if (primary.init(lang, opt.psm))
            break;
    }
    if (!primary.ok()) {
        reply("{\"error\":\"no-engine\"}");
        return 1;
    }
    Engine second;
    if (opt.fallback != "none" && opt.fallback != primary.lang())
        second.init(opt.fallback, opt.psm);
    Digits digits;
    digits.init();
    Marks marks(digits);
    const bool useMarks = opt.marks && digits.ok();
    Engine latin;
    if (opt.latin > 0 && primary.lang() != "eng")
        latin.init("eng", tesseract::PSM_SINGLE_WORD);

    {
        std::string ready = "{\"ready\":true,\"max\":" + std::to_string(kMaxSide) + ",\"lang\":";
        putJsonString(ready, primary.lang());
        reply(ready + "}");
    }

    std::string line;
    while (std::getline(std::cin, line)) {
        const std::string path = cleanPath(line);
        if (path.empty())
            break;
        Pix* pix = pixRead(path.c_str());
        if (!pix) {
            reply(errorLine("cannot read image: " + path));
            continue;
        }
        if (pixGetWidth(pix) > kMaxSide || pixGetHeight(pix) > kMaxSide) {
            pixDestroy(&pix);
            reply(errorLine("image too large"));
            continue;
        }
        Pix* gray = pixConvertTo8(pix, 0);
        pixDestroy(&pix);
        if (!gray) {
            reply(errorLine("cannot read image: " + path));
            continue;
        }
        Region area = opt.page ? pageRegion(gray, true) : Region{};
        if (Pix* level = opt.level ? straighten(gray, area) : nullptr) {
            pixDestroy(&gray);
            gray = level;
        }
        if (opt.faint)
            whitenFaintStrokes(gray);
        std::vector<Mark> found;
        if (useMarks) {
            found = marks.find(gray);
            for (const Mark& m : found) {
                Box* b = boxCreate(m.x, m.y, m.w, m.h);
                pixSetInRectArbitrary(gray, b, 255);
                boxDestroy(&b);
            }
        }
        // Confidence is judged over the text lines only: noise lines would pull it
        // down and start a slow second reading for nothing.
        auto readWith = [&](Engine& e) {
            Reading rd = e.read(gray, opt, area);
            mergeSplitLines(rd);
            dropUnsureLines(rd, opt, gray, latin);
            dropPencil(rd, gray);
            if (opt.join) {
                for (Line& ln : rd.lines)
                    joinWords(ln, gray);
            }
            if (latin.ok() && digits.ok())
                rereadLatin(rd, gray, latin, digits, opt.latin);
            if (opt.syllables)
                restoreSyllables(rd);
            Engine::measure(rd);
            return rd;
        };
        Reading r = readWith(primary);
        if (second.ok() && r.meanConf < opt.retry) {
            Reading b = readWith(second);
            if (b.meanConf * b.chars > r.meanConf * r.chars)
                r = std::move(b);
        }
        pixDestroy(&gray);
        if (r.meanConf < opt.weakPage)
            keepSure(r, opt);
        placeMarks(r, found);
        reply(linesJson(r));
    }
    return 0;
}