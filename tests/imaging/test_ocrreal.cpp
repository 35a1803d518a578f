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

    // Word spaces of Korean print in faces whose spaces differ (a serif's gaps within
    // words are nearly as wide as a sans's word spaces): the spaces read are the spaces
    // printed, give or take one in twenty, and the text with its spaces counted stays
    // close to what is printed.
    void wordSpaces()
    {
        const QStringList lines = {
            QStringLiteral("다음 방정식의 해를 구하시오."),
            QStringLiteral("두 수의 합이 20이고 차가 4일 때 큰 수를 구하시오."),
            QStringLiteral("그는 끝내 자신의 뜻을 굽히지 않았다."),
            QStringLiteral("다음 글을 읽고 물음에 답하시오."),
        };
        int printed = 0, read = 0, dist = 0, len = 0;
        for (const char* family : {"Noto Sans CJK KR", "Noto Serif CJK KR"}) {
            for (const bool bold : {false, true}) {
                QFont f(QString::fromLatin1(family));
                f.setPixelSize(bold ? 34 : 28);
                f.setBold(bold);
                const QString text = lines.join(QLatin1Char('\n'));
                const Outcome o = readJob(ocr, OcrSamples::renderPage(text, f, 60).img);
                QCOMPARE(o.err, QString());
                printed += OcrSamples::wordSpaces(text);
                read += OcrSamples::wordSpaces(o.result.text);
                dist += OcrSamples::distance(text, o.result.text);
                len += OcrSamples::length(text);
                qInfo("%s%s: %s", family, bold ? " bold" : "", qPrintable(o.result.text.simplified()));
            }
        }
        qInfo("word spaces %d of %d, error rate with spaces %.2f %%", read, printed, 100.0 * dist / len);
        QVERIFY2(std::abs(read - printed) <= printed / 20, qPrintable(QStringLiteral("%1 of %2").arg(read).arg(printed)));
        QVERIFY2(dist <= 0.035 * len, qPrintable(QString::number(100.0 * dist / len)));
    }

    // Latin letters, digits and powers inside Korean lines, and the syllables the Korean
    // models cannot write, come out as printed.
    void latinInKorean_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("capitals glued to a particle")
            << "삼각형 ABC에서 AB = 6, BC = 8일 때 B의 값은?" << QStringList{"ABC에서", "AB", "BC", "B의"};
        QTest::newRow("units and powers")
            << "가속도가 2 m/s²인 물체의 질량은 몇 kg인가?" << QStringList{"m/s²인", "kg인가?"};
        QTest::newRow("words of capitals") << "DNA와 RNA의 구조적 차이를 쓰시오." << QStringList{"DNA와", "RNA의"};
        QTest::newRow("a formula line") << "다음 방정식의 해를 구하시오.\nx² - 4x + 3 = 0" << QStringList{"x²", "4x"};
        QTest::newRow("missing syllables") << "물이 끓는 점과 옳은 것을 고르시오." << QStringList{"끓는", "옳은"};
    }
    void latinInKorean()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        const Outcome o = readJob(ocr, OcrSamples::render(text, 32));
        QCOMPARE(o.err, QString());
        const QStringList got = o.result.text.simplified().split(QLatin1Char(' '));
        for (const QString& w : words)
            QVERIFY2(got.contains(w), qPrintable(w + QStringLiteral(" in: ") + o.result.text));
        QVERIFY2(OcrSamples::cer(text, o.result.text) <= 0.05, qPrintable(o.result.text));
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
