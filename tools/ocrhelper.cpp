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
//   --latin C       read words without Hangul again in English below confidence C (0: off)
//   --marks 0|1     find circled choice numbers ourselves (the models have none)
//   --join F        join Hangul pieces closer than F x the line height into one word
//   --page 0|1      read only the sheet of a photographed page
//   --debug 1       (kept for old scripts; every word carries its confidence "c")

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

bool debugMarks = std::getenv("VEMRA_OCR_DEBUG_MARKS") != nullptr;

// Largest side we accept; the program's size re-run goes up to 4200 pixels.
constexpr int kMaxSide = 6000;

struct Word
{
    std::string t;
    int x, y, w, h;
    float conf;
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
    float join = 0.25f;
    bool debug = false;
    bool page = true;
};

size_t utf8Length(const std::string& s)
{
    size_t n = 0;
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
    } else {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
    return s;
}

void replaceAll(std::string& s, const std::string& from, const std::string& to)
{
    for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size())
        s.replace(p, from.size(), to);
}

struct Region
{
    int x = 0, y = 0, w = 0, h = 0; // w == 0: the whole image
};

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

class Engine
{
public:
    bool init(const std::string& lang, int psm)
    {
        std::vector<std::string> names = {"debug_file"};
        std::vector<std::string> values = {"/dev/null"};
        api_ = std::make_unique<tesseract::TessBaseAPI>();
        if (api_->Init(nullptr, lang.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values,
                       false)
            != 0) {
            api_.reset();
            return false;
        }
        api_->SetPageSegMode(static_cast<tesseract::PageSegMode>(psm));
        lang_ = lang;
        return true;
    }

    bool ok() const { return api_ != nullptr; }
    const std::string& lang() const { return lang_; }
    tesseract::TessBaseAPI* api() { return api_.get(); }

    Reading read(Pix* pix, const Options& opt, const Region& area)
    {
        Reading r;
        api_->SetImage(pix);
        // Photos carry no useful resolution; a fixed one keeps the engine from guessing.
        api_->SetSourceResolution(300);
        if (area.w > 0)
            api_->SetRectangle(area.x, area.y, area.w, area.h);
        if (api_->Recognize(nullptr) != 0) {
            api_->Clear();
            return r;
        }
        std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
        if (it) {
            Line* line = nullptr;
            do {
                if (it->Empty(tesseract::RIL_WORD))
                    continue;
                if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE) || !line) {
                    r.lines.emplace_back();
                    line = &r.lines.back();
                }
                std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
                int l = 0, t = 0, rr = 0, b = 0;
                if (!text || !it->BoundingBox(tesseract::RIL_WORD, &l, &t, &rr, &b))
                    continue;
                const float conf = it->Confidence(tesseract::RIL_WORD);
                std::string s(text.get());
                if (s.empty() || conf < opt.minConf)
                    continue;
                // The Korean models write the multiplication sign for a Latin x; the
                // program's formula clean-up puts the sign back where it belongs.
                replaceAll(s, "\xC3\x97", "x");
                line->push_back({std::move(s), l, t, rr - l, b - t, conf});
            } while (it->Next(tesseract::RIL_WORD));
        }
        api_->Clear();
        std::erase_if(r.lines, [](const Line& ln) { return ln.empty(); });
        return r;
    }

    static void finish(Reading& r, const Options& opt)
    {
        for (Line& ln : r.lines)
            joinPieces(ln, opt.join);
        measure(r);
    }

    static void measure(Reading& r)
    {
        double confSum = 0;
        r.chars = 0;
        for (const Line& ln : r.lines) {
            for (const Word& w : ln) {
                const size_t n = utf8Length(w.t);
                confSum += w.conf * n;
                r.chars += n;
            }
        }
        r.meanConf = r.chars ? confSum / r.chars : 0;
    }

private:
    // The Korean models split words into syllables, and every model splits where the
    // script changes ("20" and "이고"); pieces that nearly touch belong together.
    static void joinPieces(Line& ln, float factor)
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

    std::unique_ptr<tesseract::TessBaseAPI> api_;
    std::string lang_;
};

// Circled choice numbers (① to ⑩): no model knows them, and they come out as "(2)",
// "@" or glued to their neighbours. We find the rings ourselves, read the digits
// inside them on their own, and blank the marks out before the page is read.

struct Mark
{
    int x, y, w, h;
    int n;
};

class Marks
{
public:
    bool init()
    {
        if (!digits_.init("eng", tesseract::PSM_SINGLE_WORD))
            return false;
        digits_.api()->SetVariable("tessedit_char_whitelist", "0123456789");
        return true;
    }

    std::vector<Mark> find(Pix* gray)
    {
        std::vector<Mark> out;
        Pix* bin = pixThresholdToBinary(gray, 210);
        if (!bin)
            return out;
        Pixa* pixa = nullptr;
        Boxa* boxa = pixConnComp(bin, &pixa, 8);
        const int n = boxa ? boxaGetCount(boxa) : 0;
        std::vector<std::array<int, 4>> boxes(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            boxaGetBoxGeometry(boxa, i, &boxes[size_t(i)][0], &boxes[size_t(i)][1], &boxes[size_t(i)][2], &boxes[size_t(i)][3]);
        for (int i = 0; i < n; ++i) {
            const auto [x, y, w, h] = boxes[size_t(i)];
            if (h < 12 || w < 12 || h > 400 || w > 1.25 * h || h > 1.25 * w)
                continue;
            Pix* m = pixaGetPix(pixa, i, L_CLONE);
            const bool ring = isRing(m, w, h);
            if (debugMarks && h > 20 && std::abs(w - h) < 4)
                std::fprintf(stdout, "cand %d,%d %dx%d ring=%d\n", x, y, w, h, int(ring));
            pixDestroy(&m);
            if (!ring)
                continue;
            // What lies inside the ring: a circled digit has its digit there, while
            // a letter such as o or the Hangul ㅇ is empty.
            int ix0 = x + w, iy0 = y + h, ix1 = x, iy1 = y;
            int inner = 0;
            for (int j = 0; j < n; ++j) {
                const auto [jx, jy, jw, jh] = boxes[size_t(j)];
                if (j == i || jx <= x || jy <= y || jx + jw >= x + w || jy + jh >= y + h)
                    continue;
                ++inner;
                ix0 = std::min(ix0, jx);
                iy0 = std::min(iy0, jy);
                ix1 = std::max(ix1, jx + jw);
                iy1 = std::max(iy1, jy + jh);
            }
            if (inner == 0 || inner > 3 || iy1 - iy0 < h / 4)
                continue;
            const int d = readDigits(bin, ix0, iy0, ix1 - ix0, iy1 - iy0);
            if (debugMarks)
                std::fprintf(stdout, "mark %d,%d %dx%d inner=%d digit=%d\n", x, y, w, h, inner, d);
            if (d >= 1 && d <= 10)
                out.push_back({x, y, w, h, d});
        }
        boxaDestroy(&boxa);
        pixaDestroy(&pixa);
        pixDestroy(&bin);
        return out;
    }

private:
    // A thin closed outline: its pixels lie near the ellipse of its box and cover
    // little of the box, and its middle is empty.
    static bool isRing(Pix* m, int w, int h)
    {
        const l_uint32* data = pixGetData(m);
        const int wpl = pixGetWpl(m);
        const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
        int total = 0, near = 0, middle = 0;
        for (int yy = 0; yy < h; ++yy) {
            const l_uint32* line = data + yy * wpl;
            for (int xx = 0; xx < w; ++xx) {
                if (!GET_DATA_BIT(line, xx))
                    continue;
                ++total;
                const double dx = (xx - cx) / (w / 2.0), dy = (yy - cy) / (h / 2.0);
                const double r = std::sqrt(dx * dx + dy * dy);
                near += r > 0.65 && r < 1.15;
                middle += r < 0.5;
            }
        }
        return total > 0 && double(total) < 0.45 * w * h && near >= 0.95 * total && middle == 0;
    }

    int readDigits(Pix* bin, int x, int y, int w, int h)
    {
        Box* box = boxCreate(x, y, w, h);
        Pix* crop = pixClipRectangle(bin, box, nullptr);
        boxDestroy(&box);
        if (!crop)
            return 0;
        // Digits inside rings are small: bring them to a height the model likes.
        const float f = std::max(1.0f, 40.0f / h);
        Pix* big = f > 1 ? pixScale(crop, f, f) : pixClone(crop);
        Pix* framed = pixAddBorder(big, 20, 0);
        pixDestroy(&crop);
        pixDestroy(&big);
        tesseract::TessBaseAPI* api = digits_.api();
        api->SetImage(framed);
        api->SetSourceResolution(300);
        std::unique_ptr<char[]> text(api->GetUTF8Text());
        const int conf = api->MeanTextConf();
        api->Clear();
        pixDestroy(&framed);
        if (!text || conf < 40)
            return 0;
        std::string s;
        for (const char* c = text.get(); *c; ++c) {
            if (std::isdigit(static_cast<unsigned char>(*c)))
                s += *c;
        }
        return s.empty() || s.size() > 2 ? 0 : std::atoi(s.c_str());
    }

    Engine digits_;
};

// A page the model reads with little confidence overall is mostly noise: text
// turned on its side, a photo of no text. Only the words it is sure of are kept, so
// that such a reading does not pass for a good one.
void keepSure(Reading& r, const Options& opt)
{
    for (Line& ln : r.lines)
        std::erase_if(ln, [&](const Word& w) { return w.conf < opt.sureWord; });
    std::erase_if(r.lines, [](const Line& ln) { return ln.empty(); });
}

// Pencil working, desk grain and the edges of marks come out as lines of short
// words the engine is unsure of throughout; a printed line, even a misread one, has
// words it is sure of. Judged per line, so that unsure words of a real line stay.
void dropUnsureLines(Reading& r, const Options& opt)
{
    if (opt.lineSure <= 0)
        return;
    std::erase_if(r.lines, [&](const Line& ln) {
        return std::none_of(ln.begin(), ln.end(), [&](const Word& w) { return w.conf >= opt.lineSure; });
    });
}

bool hasSyllable(const std::string& s)
{
    // U+AC00..U+D7A3 in UTF-8: EA B0 80 .. ED 9E A3.
    for (size_t i = 0; i + 2 < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0xEA && c <= 0xED) {
            const char32_t u = (char32_t(c & 0x0F) << 12) | (char32_t(s[i + 1] & 0x3F) << 6) | char32_t(s[i + 2] & 0x3F);
            if (u >= 0xAC00 && u <= 0xD7A3)
                return true;
        }
    }
    return false;
}

// The Hangul model reads Latin capitals and units badly ("ABC" as "A8ㄷ", "kg" as
// "8"). A word without a Hangul syllable that it is not sure of is read again on its
// own by the English model, which wins when it is surer.
void rereadLatin(Reading& r, Pix* gray, Engine& latin, float below)
{
    tesseract::TessBaseAPI* api = latin.api();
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
            api->SetImage(gray);
            api->SetSourceResolution(300);
            api->SetRectangle(x, y, rw, rh);
            std::unique_ptr<char[]> text(api->GetUTF8Text());
            const int conf = api->MeanTextConf();
            api->Clear();
            if (!text)
                continue;
            std::string t(text.get());
            while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back())))
                t.pop_back();
            while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front())))
                t.erase(0, 1);
            if (!t.empty() && t.find_first_of(" \n") == std::string::npos && utf8Length(t) <= utf8Length(w.t) + 1
                && conf > w.conf + 5) {
                w.t = t;
                w.conf = float(conf);
            }
        }
    }
}

// Puts each mark into the line it stands on (by the middle of its height), or into
// a line of its own.
void placeMarks(Reading& r, const std::vector<Mark>& marks)
{
    for (const Mark& m : marks) {
        Word w{encode(char32_t(0x2460 + m.n - 1)), m.x, m.y, m.w, m.h, 90};
        const int mid = m.y + m.h / 2;
        Line* best = nullptr;
        for (Line& ln : r.lines) {
            int top = 1 << 30, bottom = -1;
            for (const Word& o : ln) {
                top = std::min(top, o.y);
                bottom = std::max(bottom, o.y + o.h);
            }
            if (mid >= top && mid <= bottom) {
                best = &ln;
                break;
            }
        }
        if (!best) {
            auto at = std::find_if(r.lines.begin(), r.lines.end(),
                                   [&](const Line& ln) { return !ln.empty() && ln.front().y > mid; });
            best = &*r.lines.insert(at, Line{});
        }
        const auto pos = std::find_if(best->begin(), best->end(), [&](const Word& o) { return o.x > m.x; });
        best->insert(pos, std::move(w));
    }
}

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
            o.join = float(std::atof(v));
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
    Marks marks;
    const bool useMarks = opt.marks && marks.init();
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
        const Region area = opt.page ? pageRegion(gray, true) : Region{};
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
        // Latin words are read again before the pieces are joined, while a prefix such
        // as "ABC" of "ABC에서" is still a word of its own.
        auto readWith = [&](Engine& e) {
            Reading rd = e.read(gray, opt, area);
            dropUnsureLines(rd, opt);
            if (latin.ok())
                rereadLatin(rd, gray, latin, opt.latin);
            Engine::finish(rd, opt);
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
