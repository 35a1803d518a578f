// Whole recognition jobs on phone photos of printed questions (the generated photo
// set), on the same pages flattened and cleaned the way the editor does it, and on
// the clean and marked renders. Error rates are held with whitespace ignored and with
// runs of whitespace counted as one space, and the word spaces read against those
// printed. The run covers a part of the set; bench_ocrengine measures all of it and
// the held-out set (VEMRA_PHOTOSET_ALL=1 reads all of it here).

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include "imaging/imaging.h"
#include "imaging/ocr.h"
#include "imaging/ocrprep.h"
#include "tests/imaging/photoset.h"
#include "tests/support/ocrsamples.h"
#include "tests/support/testmain.h"

namespace {

// Highest error rates allowed over the part of the set the run reads (whitespace
// ignored, spaces counted), a little above what the engine reaches on it.
struct Limit
{
    double rate;
    double withSpaces;
};
constexpr Limit kRaw{0.034, 0.029};
constexpr Limit kFlat{0.028, 0.022};
constexpr Limit kClean{0.014, 0.012};
constexpr Limit kMarked{0.026, 0.021};

// The photos the run reads: the original pages and some of every later layout.
bool inRun(int i)
{
    static const QList<int> later = {12, 14, 16, 18, 21, 24, 25, 30};
    return i < 12 || later.contains(i) || qEnvironmentVariableIntValue("VEMRA_PHOTOSET_ALL");
}

// A tally within its limits: the error rates, the word spaces within 5 % of those
// printed, and no reading empty.
void hold(const PhotoSet::Tally& t, const Limit& limit, const char* what)
{
    QVERIFY2(t.rate() <= limit.rate, qPrintable(QStringLiteral("%1: %2 %").arg(what).arg(100 * t.rate())));
    QVERIFY2(t.rateSpaces() <= limit.withSpaces,
             qPrintable(QStringLiteral("%1 with spaces: %2 %").arg(what).arg(100 * t.rateSpaces())));
    QVERIFY2(std::abs(t.spaceShare() - 1) <= 0.05,
             qPrintable(QStringLiteral("%1: %2 word spaces of %3").arg(what).arg(t.spacesRead).arg(t.spacesTruth)));
    QCOMPARE(t.empty, 0);
}

bool tesseractData()
{
    QString dir = qEnvironmentVariable("TESSDATA_PREFIX");
    if (dir.isEmpty())
        dir = QStringLiteral("/usr/share/tesseract-ocr/5/tessdata");
    return QFile::exists(dir + QStringLiteral("/Hangul.traineddata")) || QFile::exists(dir + QStringLiteral("/kor.traineddata"));
}

QString readJob(Ocr& ocr, const QImage& img)
{
    QString text;
    bool done = false;
    QElapsedTimer t;
    t.start();
    ocr.read(img, {}, [&](const Ocr::Result& r, const QString&) {
        text = r.text;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 120000))
        qWarning("job did not finish");
    qInfo("job %lld ms", qint64(t.elapsed()));
    return text;
}

} // namespace

class TestOcrPhoto : public QObject
{
    Q_OBJECT

    Ocr ocr;
    std::vector<PhotoSet::Photo> set;
    std::vector<QString> rawRead; // the raw photos' readings, once read

private slots:
    void initTestCase()
    {
        if (!tesseractData())
            QSKIP("no Tesseract data installed");
        QVERIFY2(OcrSamples::fontAvailable(), "the Noto CJK font is missing");
        // Other helper settings can be measured with VEMRA_OCR_ARGS="--weak 0 ...".
        ocr.setHelper(QStringLiteral(VEMRA_OCR_HELPER),
                      qEnvironmentVariable("VEMRA_OCR_ARGS").split(QLatin1Char(' '), Qt::SkipEmptyParts));
        // Frames of another size can be measured with VEMRA_PHOTOSET_SIDE=4000.
        const int side = qEnvironmentVariableIntValue("VEMRA_PHOTOSET_SIDE") > 0
            ? qEnvironmentVariableIntValue("VEMRA_PHOTOSET_SIDE")
            : 2400;
        // The held-out set is measured by bench_ocrengine; VEMRA_PHOTOSET_HELDOUT=1 reads
        // it here instead, without the thresholds meaning anything for it.
        // One photo alone: VEMRA_PHOTOSET_ONLY=7.
        bool one = false;
        const int only = qEnvironmentVariableIntValue("VEMRA_PHOTOSET_ONLY", &one);
        const bool heldOut = qEnvironmentVariableIntValue("VEMRA_PHOTOSET_HELDOUT");
        for (int i = 0; i < (heldOut ? PhotoSet::heldOutSize() : PhotoSet::size()); ++i) {
            if (one ? i == only : heldOut || inRun(i))
                set.push_back(heldOut ? PhotoSet::heldOut(i, side) : PhotoSet::make(i, side));
        }
        // For looking at the set: VEMRA_PHOTOSET_DIR=/some/folder.
        const QString out = qEnvironmentVariable("VEMRA_PHOTOSET_DIR");
        if (!out.isEmpty()) {
            QDir().mkpath(out);
            auto prep = [](const QImage& p) { return Img::ocrPrep(p, Img::ocrScale(p.width(), p.height())); };
            for (size_t i = 0; i < set.size(); ++i) {
                set[i].photo.save(out + QStringLiteral("/photo%1.png").arg(i));
                prep(set[i].photo).save(out + QStringLiteral("/prep%1.png").arg(i));
                prep(set[i].clean).save(out + QStringLiteral("/clean%1.png").arg(i));
                prep(set[i].marked).save(out + QStringLiteral("/marked%1.png").arg(i));
            }
        }
    }

    // The set is what it claims to be: sheets covering 15 to 60 % of the frame and
    // slips at most 20 %, inside it, lighter than the desk around them, truth kept
    // beside each photo.
    void generatedSet()
    {
        double least = 1, most = 0, slipMost = 0;
        int slips = 0;
        for (const PhotoSet::Photo& ph : set) {
            QVERIFY(!ph.text.isEmpty());
            QVERIFY(ph.quality >= 75 && ph.quality <= 90);
            if (ph.layout == PhotoSet::Layout::Slip) {
                ++slips;
                slipMost = std::max(slipMost, ph.coverage);
                QVERIFY(ph.clean.width() > ph.clean.height()); // a strip
            } else {
                least = std::min(least, ph.coverage);
                most = std::max(most, ph.coverage);
            }
            const QRectF frame(ph.photo.rect());
            QPointF mid;
            for (const QPointF& c : ph.corners) {
                QVERIFY(frame.contains(c));
                mid += c / 4;
            }
            const int page = qGray(ph.photo.pixel((ph.corners[0] * 0.8 + mid * 0.2).toPoint()));
            const int desk = qGray(ph.photo.pixel(2, 2));
            QVERIFY2(page > desk + 60, qPrintable(QStringLiteral("page %1 desk %2").arg(page).arg(desk)));
        }
        QVERIFY(least >= 0.14 && least < 0.25);
        QVERIFY(most <= 0.61 && most > 0.4);
        QVERIFY(slips >= 2);
        QVERIFY2(slipMost > 0.08 && slipMost <= 0.21, qPrintable(QString::number(slipMost)));
    }

    // The raw photo, and the page the editor makes of it.
    void photographedPages()
    {
        PhotoSet::Tally raw, flat;
        int found = 0;
        rawRead.clear();
        for (const PhotoSet::Photo& ph : set) {
            const QString r = readJob(ocr, ph.photo);
            rawRead.push_back(r);
            raw.add(ph.text, r);
            bool detected = false;
            const QString f = readJob(ocr, PhotoSet::flattened(ph, &detected));
            found += detected;
            flat.add(ph.text, f);
            qInfo("raw %5.1f %%  flat %5.1f %%  found %d  cover %2.0f %%  | %s | %s", 100 * OcrSamples::cerNoSpace(ph.text, r),
                  100 * OcrSamples::cerNoSpace(ph.text, f), int(detected), 100 * ph.coverage, qPrintable(r.simplified()),
                  qPrintable(f.simplified()));
        }
        qInfo("photos: raw %s", qPrintable(raw.summary()));
        qInfo("photos: flattened %s; sheet detected in %d of %d", qPrintable(flat.summary()), found, int(set.size()));
        hold(raw, kRaw, "raw photos");
        hold(flat, kFlat, "flattened photos");
    }

    void renderedPages()
    {
        PhotoSet::Tally clean, marked;
        for (const PhotoSet::Photo& ph : set) {
            const QString c = readJob(ocr, ph.clean);
            clean.add(ph.text, c);
            const QString m = readJob(ocr, ph.marked);
            marked.add(ph.text, m);
            qInfo("clean %5.1f %%  marked %5.1f %%  spaces %d %d of %d | %s | %s", 100 * OcrSamples::cerNoSpace(ph.text, c),
                  100 * OcrSamples::cerNoSpace(ph.text, m), OcrSamples::wordSpaces(c), OcrSamples::wordSpaces(m),
                  OcrSamples::wordSpaces(ph.text), qPrintable(c.simplified()), qPrintable(m.simplified()));
        }
        qInfo("renders: clean %s", qPrintable(clean.summary()));
        qInfo("renders: marked %s", qPrintable(marked.summary()));
        hold(clean, kClean, "clean renders");
        hold(marked, kMarked, "marked renders");
    }

    // A question cut out as a strip, its margins narrower than a line, photographed
    // on a desk: its text line parts the paper above and below it, and whatever the
    // sheet finder makes of that, the print is read.
    void slipsOnADesk()
    {
        int slips = 0;
        for (size_t i = 0; i < set.size(); ++i) {
            const PhotoSet::Photo& ph = set[i];
            if (ph.layout != PhotoSet::Layout::Slip)
                continue;
            ++slips;
            const QString r = i < rawRead.size() ? rawRead[i] : readJob(ocr, ph.photo);
            QVERIFY2(OcrSamples::cerNoSpace(ph.text, r) <= 0.17, qPrintable(r));
        }
        QVERIFY(slips > 0 || set.size() == 1);
    }
};

VEMRA_TEST_GUI_MAIN(TestOcrPhoto)
#include "test_ocrphoto.moc"
