/*
 * Checks the scan clean-up by painting small synthetic pages, running them through Img and judging
 * the output pixels. Marks are painted over a page from Fixture::solid or printedPage, cleaning()
 * picks which kinds of mark to remove, and isBlack, isPaper and coloured classify the result. Two
 * stages are covered: cleanMarks removes marks, and applyFilter applies the mode and tone, on the
 * cleaned image when cleaning is on. Both keep intermediate results in an Img::Cache, so tests
 * that need independent results use separate caches.
 */
#include "imaging/imaging.h"
#include "tests/support/imagefixtures.h"
#include "tests/support/testmain.h"

#include <QThreadPool>

namespace {

// Black print: strokes thinner than a background cell on white paper.
QImage printedPage(int w, int h)
{
    // At 300 by 200 this gives six rows of five bars, at y = 20, 50 up to 170 and x = 20, 70 up to
    // 220. Other tests choose their mark positions and pixel counts from this layout, so moving
    // the bars means checking those too.
    QImage img = Fixture::solid(w, h, Qt::white);
    QPainter p(&img);
    for (int y = 20; y < h - 20; y += 30)
        for (int x = 20; x < w - 40; x += 50)
            p.fillRect(x, y, 35, 4, Qt::black);
    return img;
}

// Print may rise to 39 per channel and paper may fall to 245, which leaves room for rounding and
// blending. A pixel between the limits is neither, so failing isPaper does not imply isBlack.
bool isBlack(QRgb c) { return qRed(c) < 40 && qGreen(c) < 40 && qBlue(c) < 40; }
bool isPaper(QRgb c) { return qRed(c) >= 245 && qGreen(c) >= 245 && qBlue(c) >= 245; }
// Visibly coloured: near-black blends of pen over print count as print.
bool coloured(QRgb c)
{
    // The spread between the largest and smallest channel measures the tint whatever its hue. The
    // pen 220,30,40 has a spread of 190 and counts as coloured; 50,5,5 has a spread of 45 but a
    // maximum of only 50, so it counts as print.
    const int mx = std::max({qRed(c), qGreen(c), qBlue(c)}), mn = std::min({qRed(c), qGreen(c), qBlue(c)});
    return mx > 60 && mx - mn > 40;
}

Img::Params cleaning(bool color, bool pencil)
{
    Img::Params p;
    p.cleanColor = color;
    p.cleanPencil = pencil;
    return p;
}

// One pixel of value v on a uniform paper of 200, through the filter.
QRgb filtered(QRgb v, const QString& mode, const Img::Params& p)
{
    // In the modes that divide by the paper, the filter sees v / 200 per channel here. The cache
    // is local, so nothing carries over from one data row to the next.
    QImage img = Fixture::solid(12, 12, QColor(200, 200, 200));
    img.setPixel(6, 6, v);
    Img::Cache cache;
    return Img::applyFilter(img, mode, p, cache).pixel(6, 6);
}

} // namespace

class TestScanFilter : public QObject
{
    Q_OBJECT

private slots:
    void backgroundModel()
    {
        const Img::BG flat = Img::buildBG(Fixture::solid(61, 30, QColor(200, 180, 160)));
        // The cell size grows with the page: 61 pixels across give 6, 300 give 10 and 3000 give
        // 100. A partly filled last column still counts as a cell, while the 30 rows divide evenly
        // into 5.
        QCOMPARE(flat.cell, 6);
        QCOMPARE(flat.gw, 11); // ceil(61 / 6)
        QCOMPARE(flat.gh, 5);
        QCOMPARE(flat.rgb.size(), size_t(11 * 5 * 3));
        for (size_t i = 0; i < flat.rgb.size(); i += 3) {
            // A cell is three consecutive floats, red, green and blue, so i is the red and i + 2
            // the blue value of one cell.
            QCOMPARE(flat.rgb[i], 200.f);
            QCOMPARE(flat.rgb[i + 2], 160.f);
        }
        // Print smaller than a cell does not darken the paper estimate.
        const Img::BG page = Img::buildBG(printedPage(300, 200));
        QCOMPARE(page.cell, 10);
        for (float v : page.rgb)
            QCOMPARE(v, 255.f);
        // Never below 30, so dividing by it stays safe.
        for (float v : Img::buildBG(Fixture::solid(40, 40, Qt::black)).rgb)
            QCOMPARE(v, 30.f);
        const Img::BG wide = Img::buildBG(Fixture::solid(3000, 100, Qt::white));
        QCOMPARE(wide.cell, 100);
        QCOMPARE(wide.gw, 30);
        QCOMPARE(wide.gh, 1);
    }

    void backgroundLookupBlendsCells()
    {
        Img::BG bg;
        bg.gw = 2;
        bg.gh = 1;
        bg.cell = 10;
        bg.rgb = {40, 40, 40, 100, 100, 100};
        const Img::BGLookup look(bg, 20, 10);
        // With 10-pixel cells the centres lie at x = 5 and x = 15, and values between them are
        // interpolated: x = 10 is halfway, so 40 + 0.5 * 60 = 70. The buffer holds three doubles
        // per pixel, 60 for 20 pixels, and pixel x starts at x * 3.
        std::vector<double> row(60);
        look.row(3, row.data());
        // Before the first cell's centre and past the last one the edge cell holds.
        QCOMPARE(row[0 * 3], 40.0);
        QCOMPARE(row[4 * 3], 40.0);
        QCOMPARE(row[5 * 3], 40.0);
        QCOMPARE(row[10 * 3], 70.0);
        QCOMPARE(row[15 * 3], 100.0);
        QCOMPARE(row[19 * 3], 100.0);
    }

    void removesRedPenKeepsPrint()
    {
        QImage img = printedPage(300, 200);
        QPainter p(&img);
        // Antialiasing adds half-tinted pixels along the ring's edges, which are harder to clean
        // than solid pen because they are neither full colour nor paper.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(220, 30, 40), 4));
        p.drawEllipse(QPointF(150, 100), 80, 60);
        // The painter would otherwise stay active on img until the end of the test, while
        // cleanMarks and the loops read it.
        p.end();
        Img::Cache cache;
        const QImage out = Img::cleanMarks(img, cleaning(true, false), cache);
        QCOMPARE(out.size(), img.size());
        int red = 0;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 300; ++x) {
                const QRgb before = img.pixel(x, y), after = out.pixel(x, y);
                if (coloured(before))
                    ++red;
                QVERIFY2(!coloured(after), qPrintable(QString("%1,%2: %3 -> %4").arg(x).arg(y).arg(before, 0, 16).arg(after, 0, 16)));
                if (isBlack(before))
                    QVERIFY(isBlack(after));
                if (isPaper(before))
                    QVERIFY(isPaper(after));
            }
        }
        // Proves that the ring was really drawn; without coloured pixels in the input, the checks
        // in the loop would say nothing about removal.
        QVERIFY(red > 500);
    }

    void colourSensitivity_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<double>("sensitivity");
        QTest::addColumn<bool>("removed");
        // Chroma (max - min) / max of pale pink 255,200,200 is 0.216.
        QTest::newRow("pale pink, default") << QColor(255, 200, 200) << 0.5 << false;
        QTest::newRow("pale pink, high") << QColor(255, 200, 200) << 1.0 << true;
        // Chroma is (200 - 30) / 200 = 0.85, strong enough to be removed even at the lowest
        // sensitivity.
        QTest::newRow("blue pen, low") << QColor(30, 60, 200) << 0.0 << true;
        QTest::newRow("grey is no colour") << QColor(120, 120, 120) << 1.0 << false;
        QTest::newRow("almost black red") << QColor(40, 0, 0) << 1.0 << false; // max ratio 0.157 <= 0.2
    }
    void colourSensitivity()
    {
        QFETCH(QColor, colour);
        QFETCH(double, sensitivity);
        QFETCH(bool, removed);
        QImage img = Fixture::solid(60, 60, Qt::white);
        QPainter(&img).fillRect(10, 28, 40, 3, colour); // a pen line, thinner than a cell
        Img::Params p = cleaning(true, false);
        p.colorSensitivity = sensitivity;
        Img::Cache cache;
        // The line covers rows 28 to 30 and columns 10 to 49, so this pixel lies on its last row.
        // A colour that is kept fails isPaper: even the pale pink has green and blue at 200, below
        // 245.
        const QRgb out = Img::cleanMarks(img, p, cache).pixel(30, 30);
        QCOMPARE(isPaper(out), removed);
    }

    void removesHighlighterKeepsText()
    {
        QImage img = printedPage(300, 200);
        QPainter p(&img);
        // Multiplying leaves black at black and turns white into the highlighter's yellow, as real
        // ink over print would. Plain painting would cover the bars and leave no text to keep.
        p.setCompositionMode(QPainter::CompositionMode_Multiply);
        p.fillRect(10, 45, 280, 7, QColor(255, 236, 60)); // over the print at rows 50 to 53
        p.end();
        Img::Cache cache;
        const QImage out = Img::cleanMarks(img, cleaning(true, false), cache);
        int text = 0;
        // The band covers rows 45 to 51 and the bars start at row 50, so two rows overlap. Five
        // bars of 35 pixels on two rows give 350 text pixels, well above the 100 required below.
        for (int y = 45; y < 52; ++y) {
            for (int x = 10; x < 290; ++x) {
                if (isBlack(img.pixel(x, y))) {
                    QVERIFY(isBlack(out.pixel(x, y)));
                    ++text;
                } else {
                    QVERIFY2(isPaper(out.pixel(x, y)), qPrintable(QString("%1,%2").arg(x).arg(y)));
                }
            }
        }
        QVERIFY(text > 100);
    }

    void removesFaintPencil_data()
    {
        QTest::addColumn<int>("grey");
        QTest::addColumn<double>("faint");
        QTest::addColumn<bool>("removed");
        // Lightness relative to white paper is grey / 255.
        QTest::newRow("0.50 with 0.42") << 128 << 0.42 << true;
        // Grey is removed when its lightness is above the threshold: 128 / 255 = 0.502 goes at
        // 0.42 but stays at 0.60, and 90 / 255 = 0.353 stays at 0.42. Raising the threshold
        // therefore removes less.
        QTest::newRow("0.50 with 0.60") << 128 << 0.60 << false;
        QTest::newRow("0.35 with 0.42") << 90 << 0.42 << false;
        QTest::newRow("0.75 with 0.70") << 191 << 0.70 << true;
    }
    void removesFaintPencil()
    {
        QFETCH(int, grey);
        QFETCH(double, faint);
        QFETCH(bool, removed);
        QImage img = printedPage(300, 200);
        QPainter p(&img);
        p.setPen(QPen(QColor(grey, grey, grey), 3));
        p.drawLine(30, 36, 270, 38); // between two rows of print
        p.end();
        Img::Params params = cleaning(false, true);
        params.faintThreshold = faint;
        Img::Cache cache;
        const QImage out = Img::cleanMarks(img, params, cache);
        // The line drops just two rows over its length, so with a pen 3 wide row 37 is on it at
        // both x = 150 and x = 50.
        QCOMPARE(isPaper(out.pixel(150, 37)), removed);
        QCOMPARE(isPaper(out.pixel(50, 37)), removed);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x)
                if (isBlack(img.pixel(x, y)))
                    QVERIFY(isBlack(out.pixel(x, y)));
    }

    void cacheReuse()
    {
        QImage img = printedPage(200, 120);
        QPainter(&img).fillRect(50, 50, 30, 8, QColor(230, 40, 40));
        Img::Params p = cleaning(true, false);
        Img::Cache cache;

        const QImage first = Img::applyFilter(img, "scan", p, cache);
        // The key joins the four clean-up parameters: colour cleaning on, its sensitivity, pencil
        // cleaning off, and the faint threshold. Tone values such as brightness are not in it,
        // which is why changing them keeps the cleaned image.
        QCOMPARE(cache.key, QString("1|0.5|0|0.42"));
        QVERIFY(cache.bg);
        // QImage::cacheKey changes when an image gets new contents, so an equal key shows that the
        // stored image was reused and not computed again to the same pixels.
        const qint64 cleaned = cache.img.cacheKey();
        const Img::BG* model = cache.bg.get();
        QCOMPARE(Img::cleanMarks(img, p, cache).cacheKey(), cleaned);

        // Tone changes reuse the cleaned image.
        p.brightness = 0.2;
        const QImage brighter = Img::applyFilter(img, "scan", p, cache);
        QCOMPARE(cache.img.cacheKey(), cleaned);
        QVERIFY(brighter != first);

        // A clean-up parameter changes the key and recomputes, reusing the model.
        p.colorSensitivity = 0.55;
        Img::applyFilter(img, "scan", p, cache);
        QCOMPARE(cache.key, QString("1|0.55|0|0.42"));
        QVERIFY(cache.img.cacheKey() != cleaned);
        QCOMPARE(cache.bg.get(), model);
    }

    void cacheOfAnotherImageIsAMiss()
    {
        QImage a = Fixture::solid(100, 80, Qt::white);
        QPainter(&a).fillRect(10, 20, 30, 3, Qt::red);
        QImage b = Fixture::solid(100, 80, QColor(180, 180, 180));
        QPainter(&b).fillRect(60, 50, 30, 3, QColor(0, 0, 140));
        const Img::Params p = cleaning(true, false);
        Img::Cache cache;
        Img::cleanMarks(a, p, cache);
        // Same size, same parameters, no reset in between: still b's own result.
        const QImage fromB = Img::cleanMarks(b, p, cache);
        // Pixel 20,21 lies on the red line of a and 70,51 on the blue line of b. Both must be b's
        // paper grey; an image left over from a would show white at the second.
        QCOMPARE(fromB.pixel(20, 21), qRgb(180, 180, 180));
        QCOMPARE(fromB.pixel(70, 51), qRgb(180, 180, 180));
        Img::Cache fresh;
        QCOMPARE(fromB, Img::cleanMarks(b, p, fresh));
        // Also for the model used by the scan mode without cleaning.
        Img::Cache scanCache;
        // A model left over from a would divide b's paper by 255 instead of 180, a ratio of 0.71
        // where 1 is due, and the two results below would differ.
        Img::applyFilter(a, "scan", Img::Params(), scanCache);
        Img::Cache scanFresh;
        QCOMPARE(Img::applyFilter(b, "scan", Img::Params(), scanCache),
                 Img::applyFilter(b, "scan", Img::Params(), scanFresh));
    }

    void neutralOriginalIsUntouched()
    {
        const QImage img = printedPage(100, 80).convertToFormat(QImage::Format_ARGB32);
        Img::Cache cache;
        const QImage out = Img::applyFilter(img, "orig", Img::Params(), cache);
        // An equal cacheKey means that the input itself came back, shared, without a conversion or
        // a copy.
        QCOMPARE(out.cacheKey(), img.cacheKey());
        QVERIFY(!cache.bg);
        QVERIFY(cache.img.isNull());
        QVERIFY(cache.key.isEmpty());
        // Scan without cleaning builds only the model.
        Img::applyFilter(img, "scan", Img::Params(), cache);
        QVERIFY(cache.bg);
        QVERIFY(cache.img.isNull());
    }

    void toneAndModes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QRgb>("in");
        QTest::addColumn<double>("white");
        QTest::addColumn<double>("black");
        QTest::addColumn<double>("contrast");
        QTest::addColumn<double>("brightness");
        QTest::addColumn<double>("threshold");
        QTest::addColumn<QRgb>("out");
        const QRgb paper = qRgb(200, 200, 200);
        // Scan: (ratio - 0.1) * 255 / 0.8 on paper 200.
        QTest::newRow("scan paper") << "scan" << paper << 0.9 << 0.1 << 1.0 << 0.0 << 0.6 << qRgb(255, 255, 255);
        QTest::newRow("scan half, tie up") << "scan" << qRgb(100, 100, 100) << 0.9 << 0.1 << 1.0 << 0.0 << 0.6
                                           << qRgb(128, 128, 128);
        // Each channel is divided by its own paper value, which keeps the hue: 180 / 200 = 0.9
        // gives 255, 40 / 200 = 0.2 gives 31.9, and 100 / 200 = 0.5 gives 127.5, which rounds up
        // to 128.
        QTest::newRow("scan keeps colour") << "scan" << qRgb(180, 40, 100) << 0.9 << 0.1 << 1.0 << 0.0 << 0.6
                                           << qRgb(255, 32, 128);
        // Contrast stretches around 127.5, so the middle value does not move. The grey row below
        // shows the stretch: (124.2 - 127.5) * 2 + 127.5 = 120.9.
        QTest::newRow("scan contrast") << "scan" << qRgb(100, 100, 100) << 0.9 << 0.1 << 2.0 << 0.0 << 0.6
                                       << qRgb(128, 128, 128);
        // Brightness is a share of 255: 60 / 200 = 0.3 gives 63.75, and -0.2 takes off 51, leaving
        // 12.75.
        QTest::newRow("scan brightness") << "scan" << qRgb(60, 60, 60) << 0.9 << 0.1 << 1.0 << -0.2 << 0.6
                                         << qRgb(13, 13, 13);
        // Levels closer than 0.05: gain 5100, ratio 0.48 -> (0.48 - 0.46) * 5100.
        QTest::newRow("scan narrow levels") << "scan" << qRgb(96, 96, 96) << 0.5 << 0.46 << 1.0 << 0.0 << 0.6
                                            << qRgb(102, 102, 102);
        // Black and white on paper 200 with levels 1 and 0: S = v / 200.
        QTest::newRow("bw below") << "bw" << qRgb(110, 110, 110) << 1.0 << 0.0 << 1.0 << 0.0 << 0.6 << qRgb(0, 0, 0);
        QTest::newRow("bw above") << "bw" << qRgb(130, 130, 130) << 1.0 << 0.0 << 1.0 << 0.0 << 0.6
                                  << qRgb(255, 255, 255);
        // The ratio 0.62 is just above the threshold 0.6 and gives an in-between grey, so black
        // turns into white over a short ramp and not in one step.
        QTest::newRow("bw ramp") << "bw" << qRgb(124, 124, 124) << 1.0 << 0.0 << 1.0 << 0.0 << 0.6
                                 << qRgb(189, 189, 189);
        QTest::newRow("bw ignores tone") << "bw" << qRgb(124, 124, 124) << 1.0 << 0.0 << 2.0 << 0.3 << 0.6
                                         << qRgb(189, 189, 189);
        QTest::newRow("bw threshold") << "bw" << qRgb(124, 124, 124) << 1.0 << 0.0 << 1.0 << 0.0 << 0.7
                                      << qRgb(0, 0, 0);
        // Grey: 0.299 R + 0.587 G + 0.114 B = 124.2, no paper model.
        QTest::newRow("gray") << "gray" << qRgb(200, 100, 50) << 0.9 << 0.1 << 1.0 << 0.0 << 0.6
                              << qRgb(124, 124, 124);
        QTest::newRow("gray contrast") << "gray" << qRgb(200, 100, 50) << 0.9 << 0.1 << 2.0 << 0.0 << 0.6
                                       << qRgb(121, 121, 121);
        // 0.2 adds 51 to each channel, and 250 + 51 is clamped to 255.
        QTest::newRow("orig brightness") << "orig" << qRgb(100, 20, 250) << 0.9 << 0.1 << 1.0 << 0.2 << 0.6
                                         << qRgb(151, 71, 255);
        // Mode names are case-sensitive: "Scan" is not "scan", and gets the same treatment as
        // "orig".
        QTest::newRow("unknown mode is tone") << "Scan" << qRgb(100, 20, 250) << 0.9 << 0.1 << 1.0 << 0.2 << 0.6
                                              << qRgb(151, 71, 255);
    }
    void toneAndModes()
    {
        QFETCH(QString, mode);
        QFETCH(QRgb, in);
        QFETCH(double, white);
        QFETCH(double, black);
        QFETCH(double, contrast);
        QFETCH(double, brightness);
        QFETCH(double, threshold);
        QFETCH(QRgb, out);
        Img::Params p;
        p.whiteLevel = white;
        p.blackLevel = black;
        p.contrast = contrast;
        p.brightness = brightness;
        p.bwThreshold = threshold;
        const QRgb got = filtered(in, mode, p);
        QVERIFY2(got == out, qPrintable(QString("got %1,%2,%3").arg(qRed(got)).arg(qGreen(got)).arg(qBlue(got))));
    }

    void scanLiftsShadows()
    {
        // Paper darkening from 240 on the left to 120 on the right, with print.
        QImage img(300, 200, QImage::Format_RGB32);
        for (int y = 0; y < 200; ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < 300; ++x) {
                // Blue is 10 below red and green, so the paper is tinted as well as shaded, and it
                // turns white only if the model follows each channel separately.
                const int v = 240 - x * 120 / 300;
                line[x] = qRgb(v, v, v - 10);
            }
        }
        // Rows 90 to 101 fill a whole row of 10-pixel cells, so those cells show no paper along
        // most of the bar, and the bar must still come out black.
        QPainter(&img).fillRect(40, 90, 220, 12, QColor(15, 15, 15));
        Img::Cache cache;
        const QImage out = Img::applyFilter(img, "scan", Img::Params(), cache);
        for (int x = 5; x < 300; x += 10) {
            QVERIFY2(isPaper(out.pixel(x, 30)), qPrintable(QString::number(x)));
            // Columns outside the bar are moved to its nearest end: x = 5 reads column 40 and x =
            // 295 reads column 259.
            QVERIFY(isBlack(out.pixel(x < 40 ? 40 : x > 259 ? 259 : x, 95)));
        }
        // Large enough to run in bands over threads: same result as one pass.
        const QImage big = Img::scaleTo(img, 300).scaled(1200, 800);
        // Two caches, so that the second run computes its own result and does not take the first
        // one's.
        Img::Cache c1, c2;
        Img::Params clean = cleaning(true, true);
        QThreadPool* pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        pool->setMaxThreadCount(1);
        const QImage onePass = Img::applyFilter(big, "bw", clean, c1);
        pool->setMaxThreadCount(std::max(threads, 2));
        const QImage banded = Img::applyFilter(big, "bw", clean, c2);
        // The pool is shared by the whole process. Its limit is put back before the comparison,
        // because a failing QCOMPARE returns at once.
        pool->setMaxThreadCount(threads);
        QCOMPARE(banded, onePass);
    }
};

VEMRA_TEST_GUI_MAIN(TestScanFilter)
#include "test_scanfilter.moc"
