/*
 * Checks the theme's drawn icons, logo and application icon pixel by pixel: size, device pixel
 * ratio, colour, fill and caching. Pixmaps are compared by cacheKey(), which copies of one pixmap
 * share, so equal keys mean the cached picture was returned and not a new drawing. Colours are
 * read from the rendered image with small tolerances for antialiasing and rounding. The light
 * theme is applied once before the tests, because default and disabled icon colours come from the
 * current palette.
 */
#include <QApplication>
#include <QPainter>

#include "app/theme.h"
#include "tests/support/pixels.h"
#include "tests/support/testmain.h"

using namespace Pixels;

class TestIcons : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first test. The expected colours are read from Theme::P(), so the
    // palette has to be in place by then.
    void initTestCase() { Theme::apply(false); }

    void sizeAndRatio_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("side");
        QTest::newRow("18 at 1") << 18 << 1.0 << 18;
        QTest::newRow("18 at 1.25") << 18 << 1.25 << 23; // 22.5 rounds away from zero
        QTest::newRow("18 at 1.5") << 18 << 1.5 << 27;
        QTest::newRow("15 at 2") << 15 << 2.0 << 30;
    }
    void sizeAndRatio()
    {
        QFETCH(int, size);
        QFETCH(double, ratio);
        QFETCH(int, side);
        // The side in device pixels is size times ratio, rounded. The pixmap carries the ratio, so
        // it is still laid out at the logical size.
        const QPixmap pm = Theme::pix(QStringLiteral("plus"), size, QColor(), false, ratio);
        QCOMPARE(pm.size(), QSize(side, side));
        QCOMPARE(pm.devicePixelRatio(), ratio);
        // An invalid colour draws in the text colour.
        QVERIFY(near(strongest(pm.toImage()), Theme::P().tx, 2));
    }

    // A ratio of 0 takes the application's (run again on a 2x screen by ctest).
    void ratioZero()
    {
        const qreal r = qApp->devicePixelRatio();
        const QPixmap pm = Theme::pix(QStringLiteral("check"), 18, QColor(), false, 0);
        QCOMPARE(pm.devicePixelRatio(), r);
        QCOMPARE(pm.width(), qRound(18 * r));
        const QPixmap logo = Theme::logoPix(20, 0);
        QCOMPARE(logo.devicePixelRatio(), r);
        QCOMPARE(logo.width(), qRound(20 * r));
        // The ratio of 0 is resolved before the cache is asked: asking with the real ratio gives
        // the very same pixmap.
        QCOMPARE(pm.cacheKey(), Theme::pix(QStringLiteral("check"), 18, QColor(), false, r).cacheKey());
    }

    void cache()
    {
        const QColor c(0x4a4fe0);
        const QPixmap a = Theme::pix(QStringLiteral("star"), 20, c, false, 1);
        QCOMPARE(Theme::pix(QStringLiteral("star"), 20, c, false, 1).cacheKey(), a.cacheKey());
        // Fill, ratio and size each belong to the cache key. Leaving one out would hand back a
        // picture drawn for other settings.
        QVERIFY(Theme::pix(QStringLiteral("star"), 20, c, true, 1).cacheKey() != a.cacheKey());
        QVERIFY(Theme::pix(QStringLiteral("star"), 20, c, false, 1.5).cacheKey() != a.cacheKey());
        QVERIFY(Theme::pix(QStringLiteral("star"), 21, c, false, 1).cacheKey() != a.cacheKey());
        // Alpha is part of the key and dims the glyph.
        QColor half = c;
        half.setAlpha(128);
        const QPixmap h = Theme::pix(QStringLiteral("star"), 20, half, false, 1);
        QVERIFY(h.cacheKey() != a.cacheKey());
        // The opaque colour reaches full alpha somewhere in the glyph, so the 128 measured below
        // comes from the colour's own alpha and not from thin strokes.
        QCOMPARE(maxAlpha(a.toImage()), 255);
        QVERIFY(qAbs(maxAlpha(h.toImage()) - 128) <= 2);
    }

    // Filling sits on the root element: the star's inside is painted too.
    void filled()
    {
        const QImage outline = Theme::pix(QStringLiteral("star"), 24, Qt::black, false, 1).toImage();
        const QImage full = Theme::pix(QStringLiteral("star"), 24, Qt::black, true, 1).toImage();
        // The pixel lies near the star's centre, clear of the outline's strokes.
        QCOMPARE(outline.pixelColor(12, 13).alpha(), 0);
        QCOMPARE(full.pixelColor(12, 13).alpha(), 255);
    }

    void nothingToDraw_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("unknown") << "no-such-icon";
        QTest::newRow("blank") << "blank";
    }
    void nothingToDraw()
    {
        QFETCH(QString, name);
        // An unknown name is no error. It gives a transparent pixmap of the requested size, so
        // callers keep their layout, and that result is cached as well.
        const QPixmap pm = Theme::pix(name, 18, QColor(), false, 1);
        QCOMPARE(pm.size(), QSize(18, 18));
        QCOMPARE(maxAlpha(pm.toImage()), 0);
        QCOMPARE(Theme::pix(name, 18, QColor(), false, 1).cacheKey(), pm.cacheKey());
    }

    // Every named glyph parses and draws inside its box, away from the edges.
    void everyGlyphDraws()
    {
        const QStringList names = Theme::iconNames();
        // Adding or removing a glyph means updating both counts. The set has as many entries as
        // the list, which rules out duplicate names.
        QCOMPARE(names.size(), 61);
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 61);
        for (const QString& n : names) {
            if (n == QLatin1String("blank"))
                continue;
            const QImage img = Theme::pix(n, 48, Qt::black, false, 1).toImage();
            const QRect r = box(img, [](const QColor& c) { return c.alpha() > 128; });
            // One side of 10 pixels is enough, because a flat glyph such as a single line has
            // almost no extent the other way.
            QVERIFY2(r.width() >= 10 || r.height() >= 10, qPrintable(n));
            // The rectangle covers pixels 1 to 46 of 0 to 47, so the outermost ring must hold no
            // pixel above half alpha.
            QVERIFY2(QRect(1, 1, 46, 46).contains(r), qPrintable(n));
        }
    }

    void iconStates()
    {
        const QColor c(0x17915a);
        const QIcon ic = Theme::icon(QStringLiteral("check"), c);
        // The pixmap size is in device pixels, for example 23 at ratio 1.25. Disabled icons take
        // the palette's sub colour instead of the given one.
        for (const qreal r : {1.0, 1.25, 1.5, 2.0}) {
            const QPixmap on = ic.pixmap(QSize(18, 18), r, QIcon::Normal);
            const QPixmap off = ic.pixmap(QSize(18, 18), r, QIcon::Disabled);
            QCOMPARE(on.size(), QSize(qRound(18 * r), qRound(18 * r)));
            QVERIFY(near(strongest(on.toImage()), c, 2));
            QVERIFY(near(strongest(off.toImage()), Theme::P().sub, 2));
        }
    }

    // Corners cut round, the gradient running from the light violet at the top left to
    // the deep one at the bottom right, and the white glyph inside its square.
    void logo_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("glyphSide");
        QTest::addColumn<double>("offset");
        // The glyph is centred: (16 - 10) / 2 = 3 and (256 - 152) / 2 = 52.
        QTest::newRow("16") << 16 << 10 << 3.0;
        QTest::newRow("256") << 256 << 152 << 52.0;
    }
    void logo()
    {
        QFETCH(int, size);
        QFETCH(int, glyphSide);
        QFETCH(double, offset);
        const QImage img = Theme::logoPix(size, 1).toImage();
        QCOMPARE(img.size(), QSize(size, size));
        const int e = size - 1;
        for (const QPoint p : {QPoint(0, 0), QPoint(e, 0), QPoint(0, e), QPoint(e, e)})
            QCOMPARE(img.pixelColor(p).alpha(), 0);
        // Small logos are checked for size and cut corners alone; the sample points below are
        // fixed positions in the 256 pixel picture.
        if (size < 64)
            return;
        // Just inside the rounded corners (radius 72), where no glyph reaches.
        const QColor a(0x6a6ff5), b(0x3a3fc4);
        // Position along the diagonal, measured at the pixel's centre. (30, 30) gives 61 / 512,
        // about 0.12 and close to the light colour a; (225, 225) gives 451 / 512, about 0.88 and
        // close to b.
        auto expected = [&](int x, int y) { return Theme::mix(b, a, (x + y + 1.0) / (2.0 * size)); };
        for (const QPoint p : {QPoint(30, 30), QPoint(225, 225), QPoint(128, 20), QPoint(20, 128)})
            QVERIFY2(near(img.pixelColor(p), expected(p.x(), p.y()), 3), qPrintable(img.pixelColor(p).name()));
        // Between the rounded corners the square is opaque right up near its top edge.
        QCOMPARE(img.pixelColor(128, 4).alpha(), 255);
        // The glyph's strokes (view box units 4..20 by 2..22 with the stroke) scaled into the square.
        const QRect white = box(img, [](const QColor& c) { return c.red() > 240 && c.green() > 240 && c.blue() > 240; });
        // Pixels per view box unit. For 256 this is 152 / 24, about 6.33, so the strokes should
        // run from 52 + 4 * 6.33 = 77 to about 179 across, and from about 65 to 191 down.
        const double u = glyphSide / 24.0;
        QVERIFY(white.left() >= offset + 4 * u - 2 && white.left() <= offset + 4 * u + 3);
        QVERIFY(white.right() <= offset + 20 * u + 2 && white.right() >= offset + 20 * u - 3);
        QVERIFY(white.top() >= offset + 2 * u - 2 && white.top() <= offset + 2 * u + 3);
        QVERIFY(white.bottom() <= offset + 22 * u + 2 && white.bottom() >= offset + 22 * u - 3);
    }

    void appIcon()
    {
        const QList<QSize> sizes = Theme::appIcon().availableSizes();
        // Together with the loop this pins the exact set: seven sizes in total, and the seven
        // listed are present.
        QCOMPARE(sizes.size(), 7);
        for (const int s : {16, 24, 32, 48, 64, 128, 256})
            QVERIFY(sizes.contains(QSize(s, s)));
    }
};

VEMRA_TEST_WIDGETS_MAIN(TestIcons)
#include "test_icons.moc"
