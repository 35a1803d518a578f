// Whole recognition jobs on phone photos of printed questions (the generated photo
// set), on the same pages flattened and cleaned the way the editor does it, and on
// the clean and marked renders. Error rates ignore whitespace.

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

// Highest error rates allowed over the set, with some margin over what the engine
// reaches on it.
constexpr double kMaxRaw = 0.075;
constexpr double kMaxFlat = 0.065;
constexpr double kMaxClean = 0.05;
constexpr double kMaxMarked = 0.065;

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
            if (!one || i == only)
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
        QVERIFY(slips >= 4);
        QVERIFY2(slipMost > 0.08 && slipMost <= 0.21, qPrintable(QString::number(slipMost)));
    }

    // The raw photo, and the page the editor makes of it.
    void photographedPages()
    {
        PhotoSet::Tally raw, flat;
        int found = 0;
        for (const PhotoSet::Photo& ph : set) {
            const QString r = readJob(ocr, ph.photo);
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
        QVERIFY2(raw.rate() <= kMaxRaw, qPrintable(QString::number(100 * raw.rate())));
        QVERIFY2(flat.rate() <= kMaxFlat, qPrintable(QString::number(100 * flat.rate())));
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
        QVERIFY2(clean.rate() <= kMaxClean, qPrintable(QString::number(100 * clean.rate())));
        QVERIFY2(marked.rate() <= kMaxMarked, qPrintable(QString::number(100 * marked.rate())));
    }
};

VEMRA_TEST_GUI_MAIN(TestOcrPhoto)
#include "test_ocrphoto.moc"
