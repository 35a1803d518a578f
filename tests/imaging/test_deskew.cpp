#include "imaging/imaging.h"
#include "tests/support/imagefixtures.h"
#include "tests/support/testmain.h"

#include <functional>

namespace {

// White rows [left(y), right(y)] for y in [y0, y1] on black: exact corner pixels
// for the page detection.
QImage region(int W, int H, int y0, int y1, const std::function<std::pair<int, int>(int)>& span)
{
    QImage img = Fixture::solid(W, H, Qt::black);
    QPainter p(&img);
    for (int y = y0; y <= y1; ++y) {
        const auto [l, r] = span(y);
        p.fillRect(l, y, r - l + 1, 1, Qt::white);
    }
    return img;
}

} // namespace

class TestDeskew : public QObject
{
    Q_OBJECT

private slots:
    void estimatesSkew_data()
    {
        QTest::addColumn<double>("degrees");
        QTest::addColumn<double>("expected");
        QTest::newRow("level") << 0.0 << 0.0;
        QTest::newRow("down 3") << 3.0 << 3.0;
        QTest::newRow("up 3") << -3.0 << -3.0;
        QTest::newRow("down 7.4") << 7.4 << 7.4;
        QTest::newRow("0.2 is too little") << 0.2 << 0.0;
    }
    void estimatesSkew()
    {
        QFETCH(double, degrees);
        QFETCH(double, expected);
        const double a = Img::estimateSkew(Fixture::textPage(600, 400, degrees));
        QVERIFY2(std::abs(a - expected) <= 0.21, qPrintable(QString::number(a)));
        if (expected == 0)
            QCOMPARE(a, 0.0);
        // The same page at twice the size is measured on a reduced copy.
        if (degrees == 3.0)
            QVERIFY(std::abs(Img::estimateSkew(Fixture::textPage(1800, 1200, degrees)) - 3) <= 0.21);
    }

    void tooLittleInkIsLevel()
    {
        QCOMPARE(Img::estimateSkew(Fixture::solid(600, 400, Qt::white)), 0.0);
        QImage few = Fixture::solid(600, 400, Qt::white);
        QPainter p(&few);
        p.rotate(5);
        p.fillRect(200, 100, 40, 6, Qt::black); // 240 ink pixels
        p.end();
        QCOMPARE(Img::estimateSkew(few), 0.0);
        QCOMPARE(Img::estimateSkew(QImage()), 0.0);
    }

    void straightScanNeedsNothing()
    {
        QVERIFY(!Img::autoEnhance(Fixture::textPage(600, 400, 0)).has_value());
    }

    void levelsASkewedScan()
    {
        const auto out = Img::autoEnhance(Fixture::textPage(600, 400, 3));
        QVERIFY(out.has_value());
        QCOMPARE(out->size(), QSize(600, 400)); // rotated, not flattened
        QCOMPARE(out->pixel(1, 1), qRgb(255, 255, 255));
        QCOMPARE(Img::estimateSkew(*out), 0.0);
    }

    void flattensAPagePhoto()
    {
        const std::array<QPointF, 4> c{QPointF(130, 70), QPointF(610, 95), QPointF(650, 505), QPointF(85, 480)};
        const auto out = Img::autoEnhance(Fixture::sheetOnDesk(QSize(720, 540), c, true));
        QVERIFY(out.has_value());
        // About the sheet's own size: mean of top/bottom and of left/right edges.
        QVERIFY(std::abs(out->width() - 523) <= 4);
        QVERIFY(std::abs(out->height() - 412) <= 4);
        QVERIFY(qRed(out->pixel(out->width() / 2, 4)) > 200); // paper, no desk at the edge
        QVERIFY(qRed(out->pixel(4, out->height() / 2)) > 200);
    }

    // Area ratio must lie strictly between 0.25 and 0.95, every side strictly
    // longer than 15 % of the shorter image side. A page that is not flattened
    // comes back unchanged in size (or not at all).
    void flattenLimits_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QSize>("flattened"); // invalid: must not be flattened
        auto rect = [](int W, int H, int x0, int y0, int x1, int y1) {
            return region(W, H, y0, y1, [=](int) { return std::pair(x0, x1); });
        };
        // Corners at pixel centres: a rect over pixels x0..x1 spans x1 - x0.
        QTest::newRow("area 0.25") << rect(360, 360, 10, 10, 190, 190) << QSize();
        QTest::newRow("area above 0.25") << rect(360, 360, 10, 10, 191, 191) << QSize(181, 181);
        QTest::newRow("area 0.95") << rect(140, 134, 3, 0, 137, 133) << QSize();
        QTest::newRow("area below 0.95") << rect(140, 134, 3, 0, 136, 133) << QSize(133, 133);
        // Trapezoids whose top is 54 (= 0.15 * 360) or 55 pixels long, widening
        // by one pixel every two rows on each side.
        auto trapezoid = [](int topRight) {
            return region(360, 360, 30, 329, [=](int y) {
                const int grow = (y - 30) / 2;
                return std::pair(153 - grow, topRight + grow);
            });
        };
        QTest::newRow("side 15 %") << trapezoid(207) << QSize();
        QTest::newRow("side above 15 %") << trapezoid(208) << QSize(204, 334);
    }
    void flattenLimits()
    {
        QFETCH(QImage, image);
        QFETCH(QSize, flattened);
        const Img::Detected d = Img::detectQuad(image);
        QVERIFY(d.found);
        const auto out = Img::autoEnhance(image);
        if (!flattened.isValid()) {
            QVERIFY(!out || out->size() == image.size());
        } else {
            QVERIFY(out.has_value());
            QCOMPARE(out->size(), flattened);
        }
    }
};

VEMRA_TEST_GUI_MAIN(TestDeskew)
#include "test_deskew.moc"
