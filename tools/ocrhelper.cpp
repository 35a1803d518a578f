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
//   --fallback L    second model for images the primary reads badly ("none" to turn off)
//   --minconf C     drop words whose confidence is below C (default 40)
//   --retry C       run the fallback when the primary's mean confidence is below C

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Largest side we accept; the program's size re-run goes up to 4200 pixels.
constexpr int kMaxSide = 6000;

struct Word
{
    std::string t;
    int x, y, w, h;
    float conf;
};

struct Reading
{
    std::vector<std::vector<Word>> lines;
    double meanConf = 0; // over kept words, weighted by their length
    size_t chars = 0;
};

struct Options
{
    std::string lang;
    int psm = 6;
    std::string fallback = "kor+eng";
    float minConf = 40;
    float retry = 70;
};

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

    Reading read(Pix* pix, float minConf)
    {
        Reading r;
        api_->SetImage(pix);
        // Photos carry no useful resolution; a fixed one keeps the engine from guessing.
        api_->SetSourceResolution(300);
        if (api_->Recognize(nullptr) != 0) {
            api_->Clear();
            return r;
        }
        std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
        double confSum = 0;
        if (it) {
            std::vector<Word>* line = nullptr;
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
                if (s.empty() || conf < minConf)
                    continue;
                const size_t n = utf8Length(s);
                confSum += conf * n;
                r.chars += n;
                line->push_back({std::move(s), l, t, rr - l, b - t, conf});
            } while (it->Next(tesseract::RIL_WORD));
        }
        api_->Clear();
        std::erase_if(r.lines, [](const auto& ln) { return ln.empty(); });
        r.meanConf = r.chars ? confSum / r.chars : 0;
        return r;
    }

private:
    static size_t utf8Length(const std::string& s)
    {
        size_t n = 0;
        for (unsigned char c : s)
            n += (c & 0xC0) != 0x80;
        return n;
    }

    std::unique_ptr<tesseract::TessBaseAPI> api_;
    std::string lang_;
};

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
        else if (k == "--minconf")
            o.minConf = static_cast<float>(std::atof(v));
        else if (k == "--retry")
            o.retry = static_cast<float>(std::atof(v));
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
        Reading r = primary.read(pix, opt.minConf);
        if (second.ok() && r.meanConf < opt.retry) {
            Reading b = second.read(pix, opt.minConf);
            if (b.meanConf * b.chars > r.meanConf * r.chars)
                r = std::move(b);
        }
        pixDestroy(&pix);
        reply(linesJson(r));
    }
    return 0;
}
