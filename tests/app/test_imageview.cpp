/*
 * Checks the photo widgets and the thumbnail cache, from file to painted pixel. The pictures are
 * mostly colour bands whose borders fall at known rows and columns, so one sampled pixel tells
 * whether a photo was scaled, cropped or squeezed. ImageView holds and paints one photo, either
 * fitted to its width or at full size. ImageBox puts such a view in a scrolling frame with an
 * optional height limit and click to zoom. PixCache decodes files at a reduced size and keeps
 * thumbnails. Test files are written into one temporary directory shared by the tests, so reusing
 * a name replaces the earlier file.
 */
#include <QApplication>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "app/imageview.h"
#include "app/pixcache.h"
#include "app/theme.h"
#include "imaging/imaging.h"
#include "tests/support/imagefixtures.h"
#include "tests/support/pixels.h"
#include "tests/support/testmain.h"

namespace {

// Top half red, bottom half blue; a green stripe down the middle column.
QImage banded(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(0, 0, w, h / 2, Qt::red);
    p.fillRect(0, h / 2, w, h - h / 2, Qt::blue);
    p.fillRect(w / 2 - w / 20, 0, w / 10, h, Qt::green);
    return img;
}

// The bands are pure red, green and blue, far enough apart that a loose tolerance still separates
// them after scaling or JPEG compression.
bool near(const QColor& a, const QColor& b)
{
    return Pixels::near(a, b, 39);
}

} // namespace

class TestImageView : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // The format is passed explicitly, so a name needs no suffix or may hold odd characters, as
    // "x%2" does further down. A failed write ends the program, because the checks after it would
    // fail for the wrong reason.
    QString write(const QString& name, const QImage& img, const char* format = "PNG")
    {
        const QString path = dir.filePath(name);
        QImageWriter w(path, format);
        if (!w.write(img))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    void initTestCase() { Theme::apply(false); }

    void viewSizes()
    {
        ImageView v;
        QCOMPARE(v.sizeHint(), QSize(400, 160));
        // Without a photo the height is a fixed 160, whatever the width.
        QCOMPARE(v.heightForWidth(300), 160);
        QCOMPARE(v.minimumSizeHint(), QSize(60, 60));
        QVERIFY(v.hasHeightForWidth());
        v.setImage(banded(1000, 500));
        QCOMPARE(v.heightForWidth(300), 150);
        QCOMPARE(v.heightForWidth(301), 151); // 150.5 rounds up
        QCOMPARE(v.sizeHint(), QSize(400, 200));
        // At full size the photo is not scaled, so its height no longer depends on the width and
        // the size hint is the photo's own size. The minimum stays 60 x 60, so a large photo
        // cannot force its window to grow.
        v.setFull(true);
        QCOMPARE(v.heightForWidth(300), 500);
        QCOMPARE(v.sizeHint(), QSize(1000, 500));
        QCOMPARE(v.minimumSizeHint(), QSize(60, 60));
    }

    void viewPaints()
    {
        ImageView v;
        v.setPlaceholder(QStringLiteral("사진 없음"));
        v.resize(400, 160);
        QImage shot = v.grab().toImage();
        QCOMPARE(shot.pixelColor(2, 2), QColor(Qt::white));
        // Grey text in the middle, nothing at the edges.
        bool grey = false;
        // Looks for one darker pixel in the middle area, since the exact shape of the text depends
        // on the font.
        for (int x = 150; x < 250 && !grey; ++x)
            for (int y = 70; y < 90 && !grey; ++y)
                grey = shot.pixelColor(x, y).red() < 200;
        QVERIFY(grey);

        v.setImage(banded(1000, 500));
        v.resize(300, 120); // shorter than the fitted 150: shows its top, not squeezed
        shot = v.grab().toImage();
        QVERIFY(near(shot.pixelColor(10, 10), Qt::red));
        // Fitted to 300 wide, the photo is 150 high and turns blue at row 75, so row 70 is red and
        // row 80 blue. Squeezed into 120 rows it would turn blue at row 60, and this check would
        // fail.
        QVERIFY(near(shot.pixelColor(10, 70), Qt::red));
        QVERIFY(near(shot.pixelColor(10, 80), Qt::blue));
        QVERIFY(near(shot.pixelColor(150, 60), Qt::green));
        v.resize(300, 200);
        shot = v.grab().toImage();
        QVERIFY(near(shot.pixelColor(10, 140), Qt::blue)); // fitted height 150
        QCOMPARE(shot.pixelColor(10, 180), QColor(Qt::white));

        v.setFull(true); // 1:1 from the top-left corner
        shot = v.grab().toImage();
        // At 1:1 the first 250 rows are red and the stripe starts at column 450. In the fitted
        // view this pixel would be below the photo and white.
        QVERIFY(near(shot.pixelColor(299, 199), Qt::red));
    }

    void viewClicks()
    {
        ImageView v;
        v.resize(100, 100);
        QSignalSpy spy(&v, &ImageView::clicked);
        QTest::mouseClick(&v, Qt::RightButton);
        QTest::mouseClick(&v, Qt::MiddleButton);
        QCOMPARE(spy.count(), 0);
        QTest::mouseClick(&v, Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
    }

    void viewPath()
    {
        ImageView v;
        // A photo stored sideways with an orientation tag: shown upright.
        QImage stored = banded(60, 40);
        QImageWriter w(dir.filePath(QStringLiteral("rot.jpg")), "jpeg");
        // Stores the rotation as a tag and leaves the pixels at 60 x 40. The 40 x 60 expected
        // below shows that the tag is applied on loading.
        w.setTransformation(QImageIOHandler::TransformationRotate90);
        QVERIFY(w.write(stored));
        v.setPath(dir.filePath(QStringLiteral("rot.jpg")));
        QCOMPARE(v.image().size(), QSize(40, 60));
        // A path that cannot be loaded clears the previous photo instead of leaving it on show. An
        // empty path does the same.
        v.setPath(dir.filePath(QStringLiteral("missing.png")));
        QVERIFY(v.image().isNull());
        v.setPath(write(QStringLiteral("ok.png"), banded(20, 10)));
        QCOMPARE(v.image().size(), QSize(20, 10));
        v.setPath(QString());
        QVERIFY(v.image().isNull());
        // Larger than any photo the editor makes: decoded at that size.
        v.setPath(write(QStringLiteral("big.jpg"), banded(3000, 1500), "jpeg"));
        // The longer side is brought down to 2400 and the proportions are kept: 3000 x 1500
        // becomes 2400 x 1200.
        QCOMPARE(v.image().size(), QSize(2400, 1200));
    }

    // A stored photo whose decoder would allocate hundreds of megabytes is neither
    // shown nor made into a thumbnail: the placeholder and no picture instead.
    void bombsAreNotDecoded()
    {
        auto save = [&](const QString& name, const QByteArray& bytes) {
            QFile f(dir.filePath(name));
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
                qFatal("cannot write %s", qPrintable(name));
            return f.fileName();
        };
        // The program has decoded photos before, with whatever that set up.
        QVERIFY(!Img::fromFile(write(QStringLiteral("first.png"), banded(20, 10)), 0).isNull());
        // The file names have no suffix, so the format can be told from the content alone. Each
        // file goes through the three ways in: the view, the plain decode and the cached
        // thumbnail.
        for (const QString& path : {save(QStringLiteral("bomb_img"), Fixture::bombPng()),
                                    save(QStringLiteral("screen_img"), Fixture::gifScreen(8192, 27694))}) {
            ImageView v;
            v.setPath(path);
            QVERIFY(v.image().isNull());
            QVERIFY(PixCache::decode(path, QSize(120, 90)).isNull());
            QVERIFY(PixCache::get(path, 120, 90).isNull());
        }
    }

    void boxSizes()
    {
        ImageBox b;
        QCOMPARE(b.property("cls").toString(), QStringLiteral("imgbox"));
        QCOMPARE(b.sizeHint(), QSize(420, 162));
        QCOMPARE(b.heightForWidth(300), 162);
        b.setImage(banded(1000, 500));
        // The hint takes half of its 420 width and adds 2 for the frame: 210 + 2.
        QCOMPARE(b.sizeHint(), QSize(420, 212));
        // The frame takes 2 off the width first: 300 wide gives 150 high, plus 2 is 152.
        QCOMPARE(b.heightForWidth(302), 152);
        QCOMPARE(b.heightForWidth(60), 60); // 40 wide: 20 + 2, raised to 60
        // The limit caps the size hint and the height for a width as well as the widget's maximum
        // height, so a layout does not reserve room that the box cannot use.
        b.setBoxMaxHeight(100);
        QCOMPARE(b.maximumHeight(), 100);
        QCOMPARE(b.heightForWidth(1000), 100);
        QCOMPARE(b.sizeHint(), QSize(420, 100));
        // 0 lifts the limit. At full size the height is then the photo's 500 plus 2, whatever the
        // width.
        b.setBoxMaxHeight(0);
        b.view->setFull(true);
        QCOMPARE(b.heightForWidth(300), 502);
    }

    // A tall photo in a limited box scrolls; the view is kept at the viewport's width.
    void boxLimitedScrolls()
    {
        QWidget host;
        auto* v = new QVBoxLayout(&host);
        auto* b = new ImageBox;
        v->addWidget(b);
        b->setImage(banded(400, 1200));
        b->setBoxMaxHeight(300);
        host.resize(402, 400);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(b->height() <= 300);
        // The vertical scroll bar narrows the viewport, so the view has to follow the viewport's
        // width and not the box's. Its height then comes from that narrower width.
        QCOMPARE(b->view->width(), b->viewport()->width());
        QCOMPARE(b->view->height(), b->view->heightForWidth(b->viewport()->width()));
        QVERIFY(b->verticalScrollBar()->isVisible());
        // Even at a tiny width the box asks for at least 60.
        QVERIFY(b->heightForWidth(10) >= 60);
    }

    void boxZoom()
    {
        QWidget host;
        auto* v = new QVBoxLayout(&host);
        // The second argument turns on click to zoom; boxNotZoomable() covers a box made without
        // it.
        auto* b = new ImageBox(nullptr, true);
        v->addWidget(b);
        b->setImage(banded(1000, 500));
        host.resize(420, 300);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const int vw = b->viewport()->width();
        QCOMPARE(b->view->size(), QSize(vw, qRound(vw * 0.5)));
        QCOMPARE(b->view->cursor().shape(), Qt::PointingHandCursor);

        // The point is near the top-left corner, which is in sight in both states. The default,
        // the view's centre, would be (500, 250) at full size and outside the 420 wide window.
        QTest::mouseClick(b->view, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(b->view->isFull());
        QCOMPARE(b->view->size(), QSize(1000, 500));
        QCOMPARE(b->view->cursor().shape(), Qt::ArrowCursor);
        // Polled, because the scroll bar may appear a little after the click has been handled.
        QTRY_VERIFY(b->horizontalScrollBar()->isVisible());

        QTest::mouseClick(b->view, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!b->view->isFull());
        QCOMPARE(b->view->cursor().shape(), Qt::PointingHandCursor);
        // Back in fitted mode the view must again take the viewport's width, which may settle
        // after a few events.
        QTRY_COMPARE(b->view->width(), b->viewport()->width());
    }

    void boxNotZoomable()
    {
        ImageBox b;
        b.setImage(banded(100, 50));
        QTest::mouseClick(b.view, Qt::LeftButton);
        QVERIFY(!b.view->isFull());
    }

    void stayWhiteWhenDark()
    {
        // Photos are shown on white paper in both themes, so an empty box stays white too.
        Theme::apply(true);
        ImageBox b;
        b.resize(200, 120);
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        QCOMPARE(b.grab().toImage().pixelColor(100, 60), QColor(Qt::white));
        // The theme is shared by the whole program and was set just once at the start, so the
        // light one is put back here.
        Theme::apply(false);
    }

    void decodeSize_data()
    {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<QSize>("decoded");
        // Covering 200 x 150 needs max(200 / 1000, 150 / 750) = 0.2. Times 1.2 that is 0.24, so
        // 240 x 180 is decoded and some detail is left for the final scaling.
        QTest::newRow("large: 1.2 x cover") << QSize(1000, 750) << QSize(200, 150) << QSize(240, 180);
        QTest::newRow("small: full size") << QSize(300, 200) << QSize(200, 150) << QSize(300, 200);
        // The cover scale is 0.5 here, the limit from which the photo is decoded whole. Reduced
        // decoding applies below it.
        QTest::newRow("exactly twice: full size") << QSize(400, 300) << QSize(200, 150) << QSize(400, 300);
        // Cover takes the larger scale: 0.25 by width.
        QTest::newRow("wide target") << QSize(1600, 400) << QSize(400, 50) << QSize(480, 120);
    }
    void decodeSize()
    {
        QFETCH(QSize, photo);
        QFETCH(QSize, target);
        QFETCH(QSize, decoded);
        const QString path = write(QStringLiteral("d.jpg"), banded(photo.width(), photo.height()), "jpeg");
        QCOMPARE(PixCache::decode(path, target).size(), decoded);
    }

    // Centred horizontally, cut from the top.
    void thumbnailCrop()
    {
        const QString portrait = write(QStringLiteral("portrait.png"), banded(300, 900));
        // The size asked for is in device pixels, so the result has that exact size and a ratio of
        // 1.
        const QPixmap pm = PixCache::get(portrait, 200, 100);
        QCOMPARE(pm.size(), QSize(200, 100));
        QCOMPARE(pm.devicePixelRatio(), 1.0);
        const QImage img = pm.toImage();
        // Scaled to 200 x 600: only the top sixth, all red but the centre stripe.
        QVERIFY(near(img.pixelColor(5, 95), Qt::red));
        // The stripe, columns 135 to 164 of 300, lands at about 90 to 109 after scaling to 200.
        QVERIFY(near(img.pixelColor(100, 50), Qt::green));

        // 400 x 100 into 100 x 100: columns 150 to 249, the stripe (180 to 219) at 30 to 69.
        const QString wide = write(QStringLiteral("wide.png"), banded(400, 100));
        // The height already fits, so the scale is 1 and the sides are cut. Both bands stay
        // visible, red above row 50 and blue below.
        const QImage w = PixCache::get(wide, 100, 100).toImage();
        QCOMPARE(w.size(), QSize(100, 100));
        QVERIFY(near(w.pixelColor(50, 20), Qt::green)); // the middle column
        QVERIFY(near(w.pixelColor(2, 20), Qt::red));
        QVERIFY(near(w.pixelColor(2, 80), Qt::blue));
    }

    void thumbnailFailures()
    {
        QVERIFY(PixCache::get(QString(), 10, 10).isNull());
        QVERIFY(PixCache::get(dir.filePath(QStringLiteral("none.png")), 10, 10).isNull());
        QFile junk(dir.filePath(QStringLiteral("junk.png")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not an image");
        junk.close();
        QVERIFY(PixCache::get(junk.fileName(), 10, 10).isNull());
        // Not cached as a failure: once the file holds a photo it works.
        write(QStringLiteral("junk.png"), banded(20, 20));
        // If the failure had been remembered, this call would still return the null pixmap.
        QVERIFY(!PixCache::get(junk.fileName(), 10, 10).isNull());
    }

    void thumbnailCache()
    {
        // BMP is uncompressed, so two 40 x 40 pictures take the same number of bytes whatever they
        // show. The checks below need that, to leave the file time as the one difference.
        const QString path = write(QStringLiteral("c.bmp"), banded(40, 40), "BMP");
        QFile f(path);
        // setFileTime() needs an open file. ReadWrite opens it without truncating, where WriteOnly
        // alone would empty the photo.
        QVERIFY(f.open(QIODevice::ReadWrite));
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(1700000000100);
        QVERIFY(f.setFileTime(t, QFileDevice::FileModificationTime));
        f.close();
        const QPixmap a = PixCache::get(path, 20, 20);
        QCOMPARE(PixCache::get(path, 20, 20).cacheKey(), a.cacheKey());
        // The requested size is part of the key, so another height gives another thumbnail.
        QVERIFY(PixCache::get(path, 20, 10).cacheKey() != a.cacheKey());

        // Rewritten within the same second at the same byte size: still a new thumbnail.
        QImage other(40, 40, QImage::Format_RGB32);
        other.fill(Qt::black);
        write(QStringLiteral("c.bmp"), other, "BMP");
        QVERIFY(f.open(QIODevice::ReadWrite));
        QCOMPARE(f.size(), QFileInfo(path).size());
        // Moves the time from .100 to .400 within one second. A key that kept whole seconds would
        // still match and return the old picture.
        QVERIFY(f.setFileTime(t.addMSecs(300), QFileDevice::FileModificationTime));
        f.close();
        const QPixmap b = PixCache::get(path, 20, 20);
        QVERIFY(b.cacheKey() != a.cacheKey());
        QCOMPARE(b.toImage().pixelColor(10, 10), QColor(Qt::black));

        // A "%2" in one name is no placeholder: "x%2" and "x1700000000100" of the same
        // time and size are two photos.
        QImage white(40, 40, QImage::Format_RGB32);
        white.fill(Qt::white);
        // The second name ends in the digits of the time t set below. If the key were built by
        // chained arg() calls, the "%2" in the first name would be replaced by that time, and both
        // photos would share one key.
        const QString percent = write(QStringLiteral("x%2"), white, "BMP");
        const QString digits = write(QStringLiteral("x1700000000100"), other, "BMP");
        // The times are set after both files are written, since writing would change them again.
        // Each file is closed at the end of its round, before the thumbnails are asked for.
        for (const QString& p : {percent, digits}) {
            QFile g(p);
            QVERIFY(g.open(QIODevice::ReadWrite));
            QVERIFY(g.setFileTime(t, QFileDevice::FileModificationTime));
        }
        QCOMPARE(PixCache::get(percent, 20, 20).toImage().pixelColor(10, 10), QColor(Qt::white));
        // With a shared key this would return the white picture cached by the line above.
        QCOMPARE(PixCache::get(digits, 20, 20).toImage().pixelColor(10, 10), QColor(Qt::black));
    }
};

VEMRA_TEST_WIDGETS_MAIN(TestImageView)
#include "test_imageview.moc"
