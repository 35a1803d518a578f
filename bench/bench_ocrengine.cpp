// Recognition engine: which configuration of the helper reads printed questions
// best (character error rate per configuration), what one helper pass costs next to
// the tesseract program on the same image, and a whole recognition job.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include "bench/benchmain.h"
#include "imaging/imaging.h"
#include "imaging/ocr.h"
#include "imaging/ocrprep.h"
#include "tests/imaging/photoset.h"
#include "tests/support/ocrsamples.h"

namespace {

// Compares recognition at two levels. The lower one talks to the helper process directly, one
// image path out and one JSON line back, over a corpus of prepared images that is built once, and
// sets that beside launching the tesseract program. The upper one runs whole jobs through
// Ocr::read, turning its callback into a blocking call with a nested event loop. Both compare the
// text with the known truth to give error rates. main creates the GUI application first, then
// registers the benchmarks at run time, since the configurations come from a table.
QString helperPath()
{
    return QStringLiteral(VEMRA_OCR_HELPER);
}

// The prepared images of the samples, as the first pass of a job sends them.
struct Corpus
{
    // Removed when the static Corpus is destroyed at program exit, so the paths stay valid for all
    // the benchmarks.
    QTemporaryDir dir;
    QStringList paths;
    QStringList truth;

    Corpus()
    {
        const QStringList& q = OcrSamples::questions();
        for (qsizetype i = 0; i < q.size(); ++i) {
            const QImage img = OcrSamples::render(q[i]);
            const QImage prep = Img::ocrPrep(img, Img::ocrScale(img.width(), img.height()));
            // When set, the images go to this directory instead and remain after the run for
            // inspection. The directory must already exist, as saving an image doesn't create it.
            const QString keep = qEnvironmentVariable("VEMRA_BENCH_KEEP");
            const QString path = (keep.isEmpty() ? dir.path() : keep) + QStringLiteral("/q%1.png").arg(i, 2, 10, QLatin1Char('0'));
            prep.save(path);
            // paths and truth grow together: the same index gives an image and its text, with
            // q00.png belonging to truth[0].
            paths << path;
            truth << q[i];
        }
    }

    // Built on first use, after main has created the application that drawing text needs. Callers
    // fetch it before their timed loop, which keeps rendering and preparation out of the
    // measurements.
    static Corpus& get()
    {
        static Corpus c;
        return c;
    }
};

// A helper process spoken to synchronously.
class Helper
{
public:
    explicit Helper(const QStringList& args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Limits OpenMP to one thread; BM_TesseractProgram sets the same limit, so the two timings
        // compare like with like.
        env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
        p_.setProcessEnvironment(env);
        p_.setStandardErrorFile(QProcess::nullDevice());
        p_.start(helperPath(), args);
        // The helper speaks first, with a JSON line holding "ready". If it fails to start or stays
        // silent, line() returns an empty object and this becomes false.
        ready_ = line().value(QLatin1String("ready")).toBool();
    }
    ~Helper()
    {
        // An empty line in place of a path asks the helper to end. It gets five seconds; after
        // that the QProcess destructor kills it.
        p_.write("\n");
        p_.waitForFinished(5000);
    }
    bool ready() const { return ready_; }

    // Replies carry no request number here, so requests and replies must strictly alternate. The
    // newline ends the request, so a path can't contain one.
    QJsonObject ask(const QString& path)
    {
        p_.write(path.toUtf8() + '\n');
        return line();
    }

private:
    QJsonObject line()
    {
        // Output may arrive in pieces, so this waits until a whole line is buffered. The 60 s
        // limit applies to each wait, not to the sum. A timeout, an ended process or a line that
        // isn't JSON all yield an empty object.
        while (!p_.canReadLine()) {
            if (!p_.waitForReadyRead(60000))
                return {};
        }
        return QJsonDocument::fromJson(p_.readLine()).object();
    }

    QProcess p_;
    bool ready_ = false;
};

// Removes all whitespace, so that a second error rate can ignore wrong or missing word spaces.
QString bare(QString s)
{
    s.remove(QRegularExpression(QStringLiteral("\\s")));
    return s;
}

// The rates divide summed distances by summed lengths, so long questions weigh more than short
// ones: 3 errors in 150 characters give 2 percent. Insertions count too, so a rate can exceed 100.
// A zero length reports 0 instead of dividing by it.
void report(benchmark::State& state, int dist, int len, int dropped, int bareDist, int bareLen)
{
    state.counters["cer_pct"] = len ? 100.0 * dist / len : 0;
    state.counters["cer_nospace_pct"] = bareLen ? 100.0 * bareDist / bareLen : 0;
    state.counters["empty"] = dropped;
    state.counters["chars"] = len;
}

// One configuration of the helper over every sample: the error rate of a single
// first pass, and the time per image.
void BM_Config(benchmark::State& state, QStringList args)
{
    Corpus& c = Corpus::get();
    Helper h(args);
    if (!h.ready()) {
        state.SkipWithError("helper not ready");
        return;
    }
    int dist = 0, len = 0, empty = 0, bd = 0, bl = 0;
    for (auto _ : state) {
        // Reset for each iteration, so the counters describe one pass over the samples however
        // many iterations run.
        dist = len = empty = bd = bl = 0;
        for (qsizetype i = 0; i < c.paths.size(); ++i) {
            const QString text = Ocr::parse(h.ask(c.paths[i])).text;
            // Prints the error rate, the truth and the reading, with line breaks shown as slashes.
            // The printing falls inside the timed loop, so times taken with it are not comparable.
            if (qEnvironmentVariableIsSet("VEMRA_BENCH_SHOW"))
                qInfo("%d%%\n  %s\n  %s", int(100 * OcrSamples::cer(c.truth[i], text)),
                      qPrintable(QString(c.truth[i]).replace('\n', " / ")), qPrintable(QString(text).replace('\n', " / ")));
            dist += OcrSamples::distance(c.truth[i], text);
            len += OcrSamples::length(c.truth[i]);
            empty += text.isEmpty();
            bd += OcrSamples::distance(bare(c.truth[i]), bare(text));
            bl += OcrSamples::length(bare(c.truth[i]));
        }
    }
    report(state, dist, len, empty, bd, bl);
    state.SetItemsProcessed(state.iterations() * c.paths.size());
}

// Builds the helper's argument list. For example, cfg("Hangul", 6, true, 0.25) gives --lang Hangul
// --psm 6 --marks 1 --join 0.25 --fallback none.
QStringList cfg(const char* lang, int psm, bool marks = false, double join = 0, const char* fallback = "none")
{
    return {QStringLiteral("--lang"), QString::fromLatin1(lang), QStringLiteral("--psm"), QString::number(psm),
            QStringLiteral("--marks"), QString::number(int(marks)), QStringLiteral("--join"), QString::number(join),
            QStringLiteral("--fallback"), QString::fromLatin1(fallback)};
}

// One helper pass on a prepared question, to set against the tesseract program.
void BM_HelperPass(benchmark::State& state)
{
    Corpus& c = Corpus::get();
    // Same language, page mode and image as BM_TesseractProgram. The helper starts before the
    // loop, so only the pass itself is timed.
    Helper h(cfg("Hangul", 6));
    for (auto _ : state)
        benchmark::DoNotOptimize(h.ask(c.paths[0]));
}

void BM_TesseractProgram(benchmark::State& state)
{
    Corpus& c = Corpus::get();
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    if (exe.isEmpty()) {
        state.SkipWithError("tesseract program not installed");
        return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    for (auto _ : state) {
        // A new process for every iteration: unlike the helper pass, this time includes starting
        // the program and loading its language data.
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(exe, {c.paths[0], QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("Hangul"),
                      QStringLiteral("--oem"), QStringLiteral("1"), QStringLiteral("--psm"), QStringLiteral("6"),
                      QStringLiteral("tsv")});
        p.waitForFinished(60000);
        benchmark::DoNotOptimize(p.readAllStandardOutput());
    }
}

// A whole Ocr::read job, as the item form runs it.
void runJob(benchmark::State& state, const QImage& photo, const QString& truth)
{
    // A separate engine rather than the shared Ocr::I(), with no extra arguments, so the helper
    // runs with its own defaults.
    Ocr ocr;
    ocr.setHelper(helperPath());
    QString text;
    // Turns the asynchronous read into a blocking call: the callback stores the text and ends the
    // loop. The locals it captures by reference outlive it because exec() doesn't return before
    // then.
    auto one = [&] {
        QEventLoop loop;
        ocr.read(photo, {}, [&](const Ocr::Result& r, const QString&) {
            text = r.text;
            loop.quit();
        });
        loop.exec();
    };
    one(); // start the helper outside the timing
    for (auto _ : state)
        one();
    // Judged on the last reading only; every iteration reads the same photo.
    state.counters["cer_pct"] = 100.0 * OcrSamples::cer(truth, text);
}

// A phone photo of a printed question: warm paper, uneven light, a little blur.
QImage photo(const QString& text)
{
    const QImage page = OcrSamples::render(text, 34);
    QImage img(page.size(), QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        // The casts assume 32 bits per pixel, so the rendered page must have such a format too.
        const QRgb* src = reinterpret_cast<const QRgb*>(page.constScanLine(y));
        QRgb* dst = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // Brightness rises from left to right and falls downwards: 0.78 at the top left,
            // nearly 0.98 at the top right, about 0.70 at the bottom left and 0.90 at the bottom
            // right.
            const double light = 0.78 + 0.2 * double(x) / img.width() - 0.08 * double(y) / img.height();
            const int v = qGray(src[x]);
            // Green and blue are damped more than red, which gives the warm tint. White at the top
            // left becomes (198, 190, 175).
            dst[x] = qRgb(int(std::min(255.0, v * light * 1.0)), int(v * light * 0.96), int(v * light * 0.88));
        }
    }
    // The smooth enlargement by 1.6 is what softens the edges of the letters.
    return img.scaled(img.size() * 1.6, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void BM_ReadClean(benchmark::State& state)
{
    // The same question as in BM_ReadSideways, so the two results differ only by the rotation. The
    // sample list needs at least four entries.
    const QString& q = OcrSamples::questions()[3];
    runJob(state, photo(q), q);
}

// Jobs on phone photos of the generated set (12 MP frames: the page on a desk, in
// perspective, marked, JPEG), with the worst lateness of a 10 ms heartbeat on the
// GUI thread while they run: four sheets, or slips and columns.
void BM_ReadPhoto(benchmark::State& state, QList<int> photos)
{
    // Made before the loop, because generating the large frames must not be timed. The list must
    // not be empty, as set[0] is used for the warm-up.
    std::vector<PhotoSet::Photo> set;
    for (int i : photos)
        set.push_back(PhotoSet::make(i, 4000));
    Ocr ocr;
    ocr.setHelper(helperPath());
    QString text;
    auto one = [&](const QImage& img) {
        QEventLoop loop;
        ocr.read(img, {}, [&](const Ocr::Result& r, const QString&) {
            text = r.text;
            loop.quit();
        });
        loop.exec();
    };
    one(set[0].photo); // start the helper outside the timing

    // Created stopped and run only around each job, so the bookkeeping between jobs can't count as
    // lateness.
    Heartbeat beat(false);
    double errors = 0;
    int chars = 0;
    size_t k = 0;
    for (auto _ : state) {
        // Cycles through the photos; eight iterations over four photos read each one twice.
        const PhotoSet::Photo& ph = set[k++ % set.size()];
        beat.start();
        one(ph.photo);
        beat.stop();
        // The rate ignores whitespace, so its weight is the length without whitespace. A 10
        // percent error on 100 characters and 2 percent on 300 give (10 + 6) / 400 = 4 percent,
        // not the plain mean of 6.
        const int n = int(QString(ph.text).remove(QRegularExpression(QStringLiteral("\\s+"))).size());
        errors += OcrSamples::cerNoSpace(ph.text, text) * n;
        chars += n;
    }
    state.counters["cer_pct"] = chars ? 100.0 * errors / chars : 0;
    state.counters["worst_late_ms"] = beat.worstMs();
}

// The photographed set, whole: every photo raw, flattened as the editor does it, and
// its clean and marked renders, each through a whole job. Error rates with
// whitespace ignored and with runs of it counted as one space, the word spaces read
// per hundred printed, the readings that came back empty, and the mean time of a job
// on a raw photo. VEMRA_BENCH_SHOW=1 prints every reading.
void BM_PhotoSet(benchmark::State& state, bool heldOut)
{
    const int n = heldOut ? PhotoSet::heldOutSize() : PhotoSet::size();
    Ocr ocr;
    ocr.setHelper(helperPath());
    // Blocks until the reading is in and returns its text. All four variants go through the same
    // engine, and so share its helper settings.
    auto read = [&](const QImage& img) {
        QString text;
        QEventLoop loop;
        ocr.read(img, {}, [&](const Ocr::Result& r, const QString&) {
            text = r.text;
            loop.quit();
        });
        loop.exec();
        return text;
    };
    // The tallies and rawMs add up over all iterations, while the mean below divides by n alone;
    // this relies on the single iteration set at registration.
    PhotoSet::Tally raw, flat, clean, marked;
    double rawMs = 0;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            // Made one at a time, so the images of the whole set are never in memory together, and
            // before the clock starts.
            const PhotoSet::Photo ph = heldOut ? PhotoSet::heldOut(i) : PhotoSet::make(i);
            QElapsedTimer t;
            t.start();
            const QString r = read(ph.photo);
            // Only the raw photo's job is timed; flattening and the three other readings come
            // after this point.
            rawMs += double(t.elapsed());
            const QString f = read(PhotoSet::flattened(ph));
            const QString c = read(ph.clean);
            const QString m = read(ph.marked);
            raw.add(ph.text, r);
            flat.add(ph.text, f);
            clean.add(ph.text, c);
            marked.add(ph.text, m);
            if (qEnvironmentVariableIsSet("VEMRA_BENCH_SHOW"))
                qInfo("%2d %5.1f %5.1f %5.1f %5.1f | %s\n   raw %s\n   flat %s\n   clean %s\n   marked %s", i,
                      100 * OcrSamples::cerNoSpace(ph.text, r), 100 * OcrSamples::cerNoSpace(ph.text, f),
                      100 * OcrSamples::cerNoSpace(ph.text, c), 100 * OcrSamples::cerNoSpace(ph.text, m),
                      qPrintable(ph.text.simplified()), qPrintable(r.simplified()), qPrintable(f.simplified()),
                      qPrintable(c.simplified()), qPrintable(m.simplified()));
        }
    }
    // Writes one variant's three rates under its own prefix, such as raw_cer_pct. The tallies hold
    // fractions, hence the factor 100.
    auto put = [&](const char* name, const PhotoSet::Tally& t) {
        state.counters[std::string(name) + "_cer_pct"] = 100 * t.rate();
        state.counters[std::string(name) + "_cer_spaces_pct"] = 100 * t.rateSpaces();
        state.counters[std::string(name) + "_spaces_pct"] = 100 * t.spaceShare();
    };
    put("raw", raw);
    put("flat", flat);
    put("clean", clean);
    put("marked", marked);
    // Summed over the four variants, so it can reach four times the number of photos.
    state.counters["empty"] = raw.empty + flat.empty + clean.empty + marked.empty;
    state.counters["raw_job_ms"] = rawMs / std::max(1, n);
}

void BM_ReadSideways(benchmark::State& state)
{
    const QString& q = OcrSamples::questions()[3];
    // The photo of BM_ReadClean after one quarter turn, so the gap between the two shows what a
    // wrong orientation costs in time and accuracy.
    runJob(state, Img::rot90(photo(q), 1), q);
}

} // namespace

int main(int argc, char** argv)
{
    // Has to exist before any image with text is drawn, and so before the first use of Corpus.
    QGuiApplication app(argc, argv);
    QTemporaryDir home;
    QStandardPaths::setTestModeEnabled(true);

    // Neighbouring rows mostly change one setting, so their difference shows its effect: first the
    // language and page mode, then marks, join and the fallback on top of block_Hangul. The last
    // row passes no arguments and measures the helper's own defaults.
    const QList<QPair<const char*, QStringList>> configs = {
        {"auto_kor+eng", cfg("kor+eng", 3)},
        {"block_kor+eng", cfg("kor+eng", 6)},
        {"block_kor", cfg("kor", 6)},
        {"block_Hangul", cfg("Hangul", 6)},
        {"block_Hangul+eng", cfg("Hangul+eng", 6)},
        {"column_Hangul", cfg("Hangul", 4)},
        {"block_Hangul_marks", cfg("Hangul", 6, true)},
        {"block_Hangul_marks_join0.2", cfg("Hangul", 6, true, 0.2)},
        {"block_Hangul_marks_join0.25", cfg("Hangul", 6, true, 0.25)},
        {"block_Hangul_marks_join0.25_fallback", cfg("Hangul", 6, true, 0.25, "kor+eng")},
        {"default", {}},
    };
    // One iteration is enough, since it already covers every sample and the error rate is the main
    // result.
    for (const auto& [name, args] : configs)
        benchmark::RegisterBenchmark((std::string("Config/") + name).c_str(), BM_Config, args)->Iterations(1);
    benchmark::RegisterBenchmark("HelperPass", BM_HelperPass)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("TesseractProgram", BM_TesseractProgram)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ReadJob/clean", BM_ReadClean)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ReadJob/sideways", BM_ReadSideways)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PhotoSet/tuned", BM_PhotoSet, false)->Unit(benchmark::kSecond)->Iterations(1);
    benchmark::RegisterBenchmark("PhotoSet/heldout", BM_PhotoSet, true)->Unit(benchmark::kSecond)->Iterations(1);
    // Real time, because recognition happens in the helper process and wouldn't show in this
    // process's CPU time.
    benchmark::RegisterBenchmark("ReadJob/photo12MP", BM_ReadPhoto, QList<int>{0, 3, 6, 9})
        ->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();
    benchmark::RegisterBenchmark("ReadJob/photo12MP_slips_columns", BM_ReadPhoto, QList<int>{18, 21, 24, 25})
        ->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

    // Runs after the registrations and after Qt has taken its own options out of argv; what
    // remains is parsed for benchmark flags such as the filter.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
