/*
 * Checks the page geometry: mapping the unit square onto a quadrilateral, resampling an image
 * through that map, and finding a sheet in a photo. The fast warp is compared with a slow
 * reference that computes each pixel directly from Img::quadMap, so the mapping tests come first
 * and the rest leans on them. Noise images reveal shifts and blending, while drawn sheets with
 * known corners serve the detection tests. A quad holds four corners clockwise from the top left,
 * then four offsets that bend its edges.
 */
#include "imaging/imaging.h"
#include "tests/support/imagefixtures.h"
#include "tests/support/testmain.h"

#include <algorithm>
#include <cmath>

namespace {

// Every pixel different, so a shifted or blended sample shows.
QImage noise(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    // The fixed seed gives the same picture on each run, so a failure can be repeated. The
    // unsigned product wraps at 32 bits, which the generator relies on.
    quint32 s = 12345;
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            s = s * 1664525u + 1013904223u;
            // The low bits of such a generator repeat quickly, so the upper 24 become the colour.
            // The top byte is set to opaque, as RGB32 expects.
            line[x] = 0xff000000u | (s >> 8);
        }
    }
    return img;
}

// Takes the corners as top left, top right, bottom right, bottom left. The edge offsets pt[4] to
// pt[7] keep the defaults of Quad.
Img::Quad quadOf(QPointF a, QPointF b, QPointF c, QPointF d)
{
    Img::Quad q;
    q.pt[0] = a;
    q.pt[1] = b;
    q.pt[2] = c;
    q.pt[3] = d;
    return q;
}

double dist(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

// Plain per-pixel resampling in double precision, to hold the fast paths against.
QImage referenceWarp(const QImage& src, const Img::Quad& q, bool curved, QSize size)
{
    QImage out(size, QImage::Format_RGB32);
    const int sw = src.width(), sh = src.height();
    for (int j = 0; j < size.height(); ++j) {
        for (int i = 0; i < size.width(); ++i) {
            // The centre of an output pixel is mapped, not its corner. Without the added half here
            // and the half taken off below, an identity warp would blend neighbouring pixels.
            const QPointF m = Img::quadMap(q, curved, (i + 0.5) / size.width(), (j + 0.5) / size.height());
            const double X = m.x() - 0.5, Y = m.y() - 0.5;
            // Within one pixel of the border the edge colour is still used; beyond that the result
            // is white. On a source 10 wide, X = -1 and X = 10 are the last positions that take
            // it.
            if (X < -1 || Y < -1 || X > sw || Y > sh) {
                out.setPixel(i, j, qRgb(255, 255, 255));
                continue;
            }
            const int x0 = int(std::floor(X)), y0 = int(std::floor(Y));
            const double fx = X - x0, fy = Y - y0;
            // Near the border one of the four neighbours can lie outside the image, so coordinates
            // are clamped and the edge pixel is repeated.
            auto at = [&](int x, int y) { return src.pixel(std::clamp(x, 0, sw - 1), std::clamp(y, 0, sh - 1)); };
            int ch[3];
            for (int k = 0; k < 3; ++k) {
                // Shifts of 16, 8 and 0 pick red, green and blue for k = 0, 1 and 2.
                auto c = [&](QRgb p) { return double((p >> (16 - 8 * k)) & 0xff); };
                // Bilinear mix: fx weighs the right-hand neighbours and fy the lower ones, so
                // whole positions return the source pixel unchanged.
                const double v = (c(at(x0, y0)) * (1 - fx) + c(at(x0 + 1, y0)) * fx) * (1 - fy)
                                 + (c(at(x0, y0 + 1)) * (1 - fx) + c(at(x0 + 1, y0 + 1)) * fx) * fy;
                ch[k] = std::clamp(int(std::floor(v + 0.5)), 0, 255);
            }
            out.setPixel(i, j, qRgb(ch[0], ch[1], ch[2]));
        }
    }
    return out;
}

} // namespace

class TestPageQuad : public QObject
{
    Q_OBJECT

private slots:
    void mapsTheUnitSquare()
    {
        // No two sides are parallel, so an affine map could not hit all four corners.
        const Img::Quad q = quadOf({10, 20}, {300, 5}, {280, 400}, {30, 350});
        QCOMPARE(Img::quadMap(q, false, 0, 0), QPointF(10, 20));
        QCOMPARE(Img::quadMap(q, false, 1, 0), QPointF(300, 5));
        QCOMPARE(Img::quadMap(q, false, 1, 1), QPointF(280, 400));
        QCOMPARE(Img::quadMap(q, false, 0, 1), QPointF(30, 350));
        // A projective map keeps straight lines: the centre is where the diagonals cross.
        const QPointF c = Img::quadMap(q, false, 0.5, 0.5);
        // Each cross product is zero when the centre lies on that diagonal, and its tolerance
        // grows with the squared length. The crossing is near (142.4, 206.4), while averaging the
        // corners would give (155, 193.75).
        const QPointF a = q.pt[0], b = q.pt[2], e = q.pt[1], f = q.pt[3];
        const double cross1 = (b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x());
        const double cross2 = (f.x() - e.x()) * (c.y() - e.y()) - (f.y() - e.y()) * (c.x() - e.x());
        QVERIFY(std::abs(cross1) < 1e-6 * dist(a, b) * dist(a, b));
        QVERIFY(std::abs(cross2) < 1e-6 * dist(e, f) * dist(e, f));

        // Curved with zero bulges is the straight map.
        QCOMPARE(Img::quadMap(q, true, 0.3, 0.7), Img::quadMap(q, false, 0.3, 0.7));

        // A top bulge moves the middle of the top edge, not the corners.
        Img::Quad bent = q;
        // pt[4] is an offset for the middle of the top edge, not a position. It shrinks to nothing
        // at both ends of the edge, so the corners stay where they are.
        bent.pt[4] = {0, -30};
        QCOMPARE(Img::quadMap(bent, true, 0.5, 0), Img::quadMap(q, false, 0.5, 0) + QPointF(0, -30));
        QCOMPARE(Img::quadMap(bent, true, 0, 0), q.pt[0]);
        QCOMPARE(Img::quadMap(bent, true, 1, 0), q.pt[1]);
        QCOMPARE(Img::quadMap(bent, true, 0.5, 1), Img::quadMap(q, false, 0.5, 1));
        // Fades linearly towards the opposite edge.
        QCOMPARE(Img::quadMap(bent, true, 0.5, 0.5), Img::quadMap(q, false, 0.5, 0.5) + QPointF(0, -15));
    }

    void flatQuadInsets()
    {
        // The inset is a share of each side, not a number of pixels: 0.1 gives 20 across and 10
        // down.
        const Img::Quad q = Img::flatQuad(200, 100, 0.1);
        QCOMPARE(q.pt[0], QPointF(20, 10));
        QCOMPARE(q.pt[1], QPointF(180, 10));
        QCOMPARE(q.pt[2], QPointF(180, 90));
        QCOMPARE(q.pt[3], QPointF(20, 90));
        for (int i = 4; i < 8; ++i)
            QCOMPARE(q.pt[i], QPointF(0, 0));
        QCOMPARE(Img::flatQuad(200, 100, 0).pt[2], QPointF(200, 100));
    }

    void identityWarpIsExact()
    {
        for (QSize size : {QSize(37, 23), QSize(300, 180)}) {
            const QImage img = noise(size.width(), size.height());
            // A quad equal to the frame gives an output of the same size, so each sample falls
            // exactly on a pixel centre and nothing may be blended.
            const Img::Quad frame = Img::flatQuad(size.width(), size.height(), 0);
            QCOMPARE(Img::warpQuad(img, frame, false), img);
            QCOMPARE(Img::warpQuad(img, frame, true), img);
        }
        // Large enough to be split over threads: still identical.
        const QImage big = noise(1200, 900);
        QCOMPARE(Img::warpQuad(big, Img::flatQuad(1200, 900, 0), false), big);
        // Any input format comes out RGB32.
        const QImage grey = noise(40, 30).convertToFormat(QImage::Format_Grayscale8);
        QCOMPARE(Img::warpQuad(grey, Img::flatQuad(40, 30, 0), false).format(), QImage::Format_RGB32);
    }

    void matchesPlainResampling()
    {
        const QImage img = noise(90, 70);
        Img::Quad q = quadOf({-6, 4}, {80, -3}, {97, 75}, {3, 60}); // reaches beyond every edge
        // The straight pass has to come first, because the curved one changes the same quad by
        // adding bulges to the top and right edges.
        for (bool curved : {false, true}) {
            if (curved) {
                q.pt[4] = {0, -8};
                q.pt[5] = {5, 0};
            }
            const QImage fast = Img::warpQuad(img, q, curved);
            // The reference takes its size from the fast result, so both sample the same grid and
            // can be compared pixel by pixel.
            const QImage ref = referenceWarp(img, q, curved, fast.size());
            int off = 0;
            for (int y = 0; y < fast.height(); ++y) {
                for (int x = 0; x < fast.width(); ++x) {
                    const QRgb a = fast.pixel(x, y), b = ref.pixel(x, y);
                    const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                            std::abs(qBlue(a) - qBlue(b))});
                    // Positions are worked out in single precision: rare one-level steps.
                    QVERIFY2(d <= 1, qPrintable(QString("%1,%2 differs by %3").arg(x).arg(y).arg(d)));
                    off += d;
                }
            }
            // Besides the limit for one pixel, the sum of differences must stay under a hundredth
            // of a level per pixel on average. A slight shift everywhere would pass the first
            // check but fail this one.
            QVERIFY2(off < fast.width() * fast.height() / 100, qPrintable(QString::number(off)));
        }
    }

    void whiteOutsideTheImage()
    {
        const QImage black = Fixture::solid(10, 10, Qt::black);
        // Reaching 10 px beyond the left edge: output column i samples x = i - 10.
        const QImage left = Img::warpQuad(black, quadOf({-10, 0}, {10, 0}, {10, 10}, {-10, 10}), false);
        // The quad is only 10 high, but an output side is never below 16. The width of 20 is
        // unaffected, so columns still map one to one.
        QCOMPARE(left.size(), QSize(20, 16));
        for (int i = 0; i < 20; ++i) {
            // Up to half a pixel outside the edge still takes the edge pixel.
            const QRgb want = i < 9 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
            QCOMPARE(left.pixel(i, 8), want);
        }
        const QImage right = Img::warpQuad(black, quadOf({0, 0}, {20, 0}, {20, 10}, {0, 10}), false);
        for (int i = 0; i < 20; ++i)
            QCOMPARE(right.pixel(i, 8), i > 10 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    }

    void outputSize()
    {
        const QImage img = noise(50, 40);
        // Long side limited to 2400, proportions kept.
        QCOMPARE(Img::warpQuad(img, Img::flatQuad(5000, 3000, 0), false).size(), QSize(2400, 1440));
        // Coinciding corners: the minimum 16 x 16 of one colour.
        const QPointF p(20.5, 10.5);
        // The point is the centre of pixel (20, 10), so the single colour is that pixel's own,
        // without any blending.
        const QImage dot = Img::warpQuad(img, quadOf(p, p, p, p), false);
        QCOMPARE(dot.size(), QSize(16, 16));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                QCOMPARE(dot.pixel(x, y), img.pixel(20, 10));
        // Width from the mean of top and bottom (30, 20), height from left and right (both 20.6).
        QCOMPARE(Img::warpQuad(img, quadOf({0, 0}, {30, 0}, {25, 20}, {5, 20}), false).size(), QSize(25, 21));
        // A null image gives a null result instead of a white page.
        QVERIFY(Img::warpQuad(QImage(), Img::flatQuad(10, 10, 0), false).isNull());
    }

    void warpsAPerspectivePage()
    {
        const std::array<QPointF, 4> c{QPointF(120, 60), QPointF(600, 90), QPointF(640, 500), QPointF(80, 470)};
        const QImage photo = Fixture::sheetOnDesk(QSize(720, 540), c);
        Img::Quad q = quadOf(c[0], c[1], c[2], c[3]);
        // Pull the corners a little inside so only paper is sampled.
        const QPointF mid = (c[0] + c[1] + c[2] + c[3]) / 4;
        // Each corner moves 2 % of the way to the middle (360, 280), the first from (120, 60) to
        // (124.8, 64.4). Otherwise border samples would mix in the dark desk.
        for (int i = 0; i < 4; ++i)
            q.pt[i] = q.pt[i] + (mid - q.pt[i]) * 0.02;
        const QImage flat = Img::warpQuad(photo, q, false);
        for (int y = 0; y < flat.height(); y += 7)
            for (int x = 0; x < flat.width(); x += 7)
                QVERIFY2(qRed(flat.pixel(x, y)) > 230, qPrintable(QString("%1,%2").arg(x).arg(y)));

        // A bulge samples outside the straight edge: the desk comes into the top middle.
        Img::Quad bent = q;
        // The pulled-in top edge runs at about y = 79 in its middle, and the bulge lifts it to
        // about 39. The paper starts near 75 there, so the desk shows, while pixel (2, 2) is too
        // close to the corner to move much.
        bent.pt[4] = {0, -40};
        const QImage curved = Img::warpQuad(photo, bent, true);
        QVERIFY(qRed(curved.pixel(curved.width() / 2, 0)) < 80);
        QVERIFY(qRed(curved.pixel(2, 2)) > 230);
    }

    void detectsASheetOnADesk()
    {
        const std::array<QPointF, 4> c{QPointF(130, 70), QPointF(610, 95), QPointF(650, 505), QPointF(85, 480)};
        // The second round draws text on the sheet, whose dark strokes must not be taken for its
        // border.
        for (bool text : {false, true}) {
            const Img::Detected d = Img::detectQuad(Fixture::sheetOnDesk(QSize(720, 540), c, text));
            QVERIFY(d.found);
            for (int i = 0; i < 4; ++i)
                QVERIFY2(dist(d.quad.pt[i], c[i]) <= 2.5,
                         qPrintable(QString("corner %1 at %2,%3").arg(i).arg(d.quad.pt[i].x()).arg(d.quad.pt[i].y())));
            for (int i = 4; i < 8; ++i)
                QCOMPARE(d.quad.pt[i], QPointF(0, 0));
        }
    }

    void fallsBackToAnInset_data()
    {
        QTest::addColumn<QImage>("image");
        // 60 x 50 of 360 x 270 is 3 % of the frame.
        QTest::newRow("small sheet") << Fixture::sheetOnDesk(QSize(360, 270), {QPointF(100, 100), QPointF(160, 100),
                                                                                QPointF(160, 150), QPointF(100, 150)});
        // This grey of 100 must not count as paper, whereas a uniform 200 fills the whole frame in
        // uniformLightFillsTheFrame.
        QTest::newRow("uniform dark") << Fixture::solid(400, 300, QColor(100, 100, 100));
        QTest::newRow("black") << Fixture::solid(50, 50, Qt::black);
    }
    void fallsBackToAnInset()
    {
        QFETCH(QImage, image);
        const Img::Detected d = Img::detectQuad(image);
        QVERIFY(!d.found);
        const double W = image.width(), H = image.height();
        // Without a sheet the caller still gets a usable quad, set in by 6 % on each side: for 400
        // x 300 it runs from (24, 18) to (376, 282).
        QCOMPARE(d.quad.pt[0], QPointF(0.06 * W, 0.06 * H));
        QCOMPARE(d.quad.pt[1], QPointF(0.94 * W, 0.06 * H));
        QCOMPARE(d.quad.pt[2], QPointF(0.94 * W, 0.94 * H));
        QCOMPARE(d.quad.pt[3], QPointF(0.06 * W, 0.94 * H));
    }

    void uniformLightFillsTheFrame()
    {
        // Working copy 360 x 270 at half size: corners half a working pixel inside.
        const Img::Detected d = Img::detectQuad(Fixture::solid(720, 540, QColor(200, 200, 200)));
        QVERIFY(d.found);
        QCOMPARE(d.quad.pt[0], QPointF(1, 1));
        // The last working column has its centre at 359.5, and doubled that is 719. In the same
        // way 269.5 becomes 539.
        QCOMPARE(d.quad.pt[1], QPointF(719, 1));
        QCOMPARE(d.quad.pt[2], QPointF(719, 539));
        QCOMPARE(d.quad.pt[3], QPointF(1, 539));
    }
};

// The moc code included below must follow the class, because it refers to the complete definition.
VEMRA_TEST_GUI_MAIN(TestPageQuad)
#include "test_pagequad.moc"
