// The real helper on printed questions rendered from known text: whole recognition
// jobs must keep the character error rate low.

#include <QDir>
#include <QFile>

#include "imaging/imaging.h"
#include "imaging/ocr.h"
#include "tests/support/ocrsamples.h"
#include "tests/support/testmain.h"

namespace {

// Highest error rate allowed over the set; the engine reads these at about 2 %.
constexpr double kMaxCer = 0.05;

bool tesseractData()
{
    QString dir = qEnvironmentVariable("TESSDATA_PREFIX");
    if (dir.isEmpty())
        dir = QStringLiteral("/usr/share/tesseract-ocr/5/tessdata");
    for (const char* lang : {"Hangul", "kor", "eng"}) {
        if (QFile::exists(dir + QLatin1Char('/') + QLatin1String(lang) + QStringLiteral(".traineddata")))
            return true;
    }
    return false;
}

struct Outcome
{
    Ocr::Result result;
    QString err;
    QStringList progress;
};

Outcome readJob(Ocr& ocr, const QImage& img)
{
    Outcome o;
    bool done = false;
    ocr.read(
        img, [&](const QString& s) { o.progress << s; },
        [&](const Ocr::Result& r, const QString& e) {
            o.result = r;
            o.err = e;
            done = true;
        });
    if (!QTest::qWaitFor([&] { return done; }, 120000))
        qWarning("job did not finish");
    return o;
}

} // namespace

class TestOcrReal : public QObject
{
    Q_OBJECT

    Ocr ocr;

private slots:
    void initTestCase()
    {
        if (!tesseractData())
            QSKIP("no Tesseract data installed");
        QVERIFY2(OcrSamples::fontAvailable(), "the Noto CJK font is missing");
        ocr.setHelper(QStringLiteral(VEMRA_OCR_HELPER));
    }

    // Mixed Korean and English with choice marks and formulas, at print size.
    void printedQuestions()
    {
        const QStringList& q = OcrSamples::questions();
        int dist = 0, len = 0;
        for (int i : {0, 2, 3, 4, 5, 8}) {
            const Outcome o = readJob(ocr, OcrSamples::render(q[i]));
            QCOMPARE(o.err, QString());
            QVERIFY2(o.result.score >= 60, qPrintable(QString::number(o.result.score))); // a good reading
            dist += OcrSamples::distance(q[i], o.result.text);
            len += OcrSamples::length(q[i]);
            qInfo("%.1f %%  %s", 100.0 * OcrSamples::distance(q[i], o.result.text) / OcrSamples::length(q[i]),
                  qPrintable(o.result.text.simplified()));
        }
        const double cer = double(dist) / len;
        qInfo("character error rate %.2f %% over %d characters", 100 * cer, len);
        QVERIFY2(cer <= kMaxCer, qPrintable(QString::number(100 * cer) + " %"));
    }

    // A question photographed on its side is found by the orientation trials.
    void sidewaysQuestion()
    {
        const QString& q = OcrSamples::questions()[3];
        const Outcome o = readJob(ocr, Img::rot90(OcrSamples::render(q, 34), 1));
        QCOMPARE(o.err, QString());
        QVERIFY(o.progress.contains(QStringLiteral("돌려서 다시 인식 중")));
        const double cer = OcrSamples::cer(q, o.result.text);
        qInfo("sideways: character error rate %.2f %%", 100 * cer);
        QVERIFY2(cer <= kMaxCer, qPrintable(o.result.text));
    }

    // An image that could not be written comes back as a failed reading from the
    // helper, not as a dead engine.
    void unreadableImage()
    {
        bool called = false;
        QString err;
        ocr.pass(QImage(), [&](const Ocr::Pass&, const QString& e) {
            err = e;
            called = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(called, 60000);
        QVERIFY2(err.startsWith(QStringLiteral("인식 실패: ")), qPrintable(err));
        // The engine goes on serving.
        const Outcome o = readJob(ocr, OcrSamples::render(OcrSamples::questions()[7]));
        QCOMPARE(o.err, QString());
        QVERIFY(OcrSamples::cer(OcrSamples::questions()[7], o.result.text) < 0.05);
    }
};

VEMRA_TEST_GUI_MAIN(TestOcrReal)
#include "test_ocrreal.moc"
