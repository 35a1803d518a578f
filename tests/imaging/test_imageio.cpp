/*
 * Tests the way pictures come into the program and leave it: reading the header, deciding whether
 * a decode may run, decoding at a reduced size, flattening onto white, turning, mirroring and
 * encoding. The helpers build the input in memory, from encoded two-colour pictures to bare PNG
 * headers, so the expected size and colour at a point follow from arithmetic. Many cases go
 * through both the bytes and the file entry, which must agree. A decode that is refused or fails
 * shows as a null image, and an encode without a picture as empty bytes.
 */
#include "imaging/imaging.h"
#include "tests/support/imagefixtures.h"
#include "tests/support/testmain.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

namespace {

// Gives back an empty array when the writer fails, for instance because the plugin for the format
// is missing, so callers can check isEmpty(). A quality of -1 leaves the writer's default.
QByteArray encode(const QImage& img, const char* format, int quality = -1)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, format);
    w.setQuality(quality);
    return w.write(img) ? out : QByteArray();
}

// A JPEG with an EXIF orientation tag (6: the stored picture must be turned a
// quarter clockwise to be upright) inserted after the start marker.
QByteArray jpegWithOrientation(const QImage& img, quint16 orientation)
{
    QByteArray jpg = encode(img, "jpeg", 95);
    // The length 34 counts its own two bytes and the 32 after them, but not the marker FF E1, so
    // the array has 36 bytes. MM makes the numbers big-endian, which is why the orientation goes
    // in high byte first, and the offset 8 counts from that MM. Adding or removing a byte means
    // changing the length too.
    const char exif[] = {'\xFF', '\xE1', 0, 34, 'E', 'x', 'i', 'f', 0, 0,
                         'M', 'M', 0, 42, 0, 0, 0, 8,            // TIFF header, IFD at 8
                         0, 1,                                   // one entry
                         0x01, 0x12, 0, 3, 0, 0, 0, 1,           // Orientation, SHORT, 1 value
                         char(orientation >> 8), char(orientation & 0xff), 0, 0,
                         0, 0, 0, 0};                            // no next IFD
    // The first two bytes of a JPEG are the start marker FF D8; the segment has to follow it
    // directly.
    jpg.insert(2, QByteArray(exif, sizeof exif));
    return jpg;
}

// Left half red, right half blue.
QImage redBlue(int w, int h)
{
    QImage img = Fixture::solid(w, h, Qt::red);
    // The blue part takes the odd column: a width of 5 gives 2 red columns and 3 blue ones.
    QPainter(&img).fillRect(w / 2, 0, w - w / 2, h, Qt::blue);
    return img;
}

// The start of a PNG: signature and header chunk.
QByteArray pngHead(quint32 w, quint32 h, int depth, int type, int interlace)
{
    // The explicit length is needed because the literal contains zero bytes, at which a plain
    // conversion would stop. The 16 bytes are the signature (8), the chunk length 13 (4) and the
    // chunk type (4).
    QByteArray b("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR", 16);
    // PNG numbers are big-endian: 15000 is 0x3A98 and goes out as 00 00 3A 98.
    for (const quint32 v : {w, h})
        for (int s = 24; s >= 0; s -= 8)
            b.append(char((v >> s) & 0xff));
    // The two zeros are the compression and filter methods, the only values PNG defines. With
    // width and height this makes the 13 bytes the chunk length announces.
    b.append(char(depth)).append(char(type)).append('\0').append('\0').append(char(interlace));
    // A chunk's checksum covers its type and data but not its length, so it starts at byte 12,
    // behind the signature and the length field. A decoder may reject the header if it is wrong.
    quint32 crc = 0xffffffff;
    for (const char c : b.mid(12)) {
        crc ^= quint8(c);
        // One bit per round: the subtraction gives a mask of all ones when the lowest bit is set
        // and 0 otherwise, so the polynomial is applied only for a set bit.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320 & (0u - (crc & 1)));
    }
    crc = ~crc;
    for (int s = 24; s >= 0; s -= 8)
        b.append(char((crc >> s) & 0xff));
    return b;
}

// The margins leave room for the colour shift of lossy formats; an exact comparison would fail for
// JPEG.
bool reddish(QRgb c) { return qRed(c) > 200 && qBlue(c) < 60; }
bool bluish(QRgb c) { return qBlue(c) > 200 && qRed(c) < 60; }

} // namespace

// QtTest runs the private slots in order and calls a slot once per row of the matching _data slot.
// The tests share no members; the one thing that could leak between them is the reader's
// allocation limit, which is process-wide.
class TestImageIo : public QObject
{
    Q_OBJECT

private slots:
    void scaleToSizes_data()
    {
        QTest::addColumn<QSize>("in");
        QTest::addColumn<int>("n");
        QTest::addColumn<QSize>("out");
        QTest::newRow("landscape") << QSize(3600, 2400) << 2400 << QSize(2400, 1600);
        QTest::newRow("no enlarging") << QSize(1800, 1000) << 2400 << QSize(1800, 1000);
        // 1 x 520 / 10000 rounds to 0, and an image with a side of 0 would be null, so the short
        // side is held at 1.
        QTest::newRow("strip keeps height 1") << QSize(10000, 1) << 520 << QSize(520, 1);
        // 1001 x 1000 / 3000 is 333.67, so the short side is rounded, not cut to 333.
        QTest::newRow("portrait rounding") << QSize(1001, 3000) << 1000 << QSize(334, 1000);
        QTest::newRow("exact limit") << QSize(520, 300) << 520 << QSize(520, 300);
    }
    void scaleToSizes()
    {
        QFETCH(QSize, in);
        QFETCH(int, n);
        QFETCH(QSize, out);
        QCOMPARE(Img::scaleTo(Fixture::solid(in.width(), in.height(), Qt::gray), n).size(), out);
    }

    void normalizeFlattensOntoWhite()
    {
        QImage img(20, 10, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        // Alpha 128 of red over white leaves 127 of the white in green and blue, while red stays
        // 255. The left half stays fully transparent and has to come out white, not black.
        QPainter(&img).fillRect(10, 0, 10, 10, QColor(255, 0, 0, 128));
        const QImage n = Img::normalize(img, 0);
        QCOMPARE(n.format(), QImage::Format_RGB32);
        QCOMPARE(n.size(), QSize(20, 10));
        QCOMPARE(n.pixel(2, 5), qRgb(255, 255, 255));
        const QRgb half = n.pixel(15, 5);
        QCOMPARE(qRed(half), 255);
        QVERIFY(qAbs(qGreen(half) - 127) <= 1);
        QVERIFY(!n.hasAlphaChannel());

        // Half of 5 is 2.5 and rounds up to 3.
        QCOMPARE(Img::normalize(img, 5).size(), QSize(5, 3));
        QVERIFY(Img::normalize(QImage(), 100).isNull());
        // Indexed and grey inputs come out RGB32 as well.
        QCOMPARE(Img::normalize(img.convertToFormat(QImage::Format_Grayscale8), 0).format(), QImage::Format_RGB32);
    }

    void decodesRasterFormats_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("png") << QByteArray("png");
        QTest::newRow("jpeg") << QByteArray("jpeg");
        QTest::newRow("webp") << QByteArray("webp");
        QTest::newRow("tiff") << QByteArray("tiff");
        QTest::newRow("bmp") << QByteArray("bmp");
    }
    void decodesRasterFormats()
    {
        QFETCH(QByteArray, format);
        // Tells a missing image plugin apart from a decoding error, and names the format in the
        // failure.
        QVERIFY2(QImageReader::supportedImageFormats().contains(format), format.constData());
        const QByteArray bytes = encode(redBlue(64, 32), format.constData(), 100);
        QVERIFY(!bytes.isEmpty());
        const QImage img = Img::fromBytes(bytes, 0);
        QCOMPARE(img.size(), QSize(64, 32));
        QCOMPARE(img.format(), QImage::Format_RGB32);
        // Both samples lie far from the seam at x = 32, where JPEG blends the two colours.
        QVERIFY(reddish(img.pixel(5, 16)));
        QVERIFY(bluish(img.pixel(60, 16)));

        // The content decides, not the name.
        QTemporaryDir dir;
        const QString path = dir.filePath("photo.txt");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        QCOMPARE(Img::fromFile(path, 32).size(), QSize(32, 16));
    }

    void refusesWhatIsNoPhoto()
    {
        QTemporaryDir dir;
        auto write = [&](const QString& name, const QByteArray& data) {
            QFile f(dir.filePath(name));
            f.open(QIODevice::WriteOnly);
            f.write(data);
            return f.fileName();
        };
        QVERIFY(Img::fromFile(write("note.txt", "just some words\n"), 0).isNull());
        QVERIFY(Img::fromFile(dir.filePath("missing.png"), 0).isNull());
        QVERIFY(Img::fromBytes(QByteArray(), 0).isNull());
        QVERIFY(Img::fromBytes("not an image at all", 0).isNull());
        QByteArray truncated = encode(redBlue(64, 32), "png");
        // The first 20 bytes end after the width, in the middle of the header chunk, so not even
        // the size can be read in full.
        truncated.truncate(20);
        QVERIFY(Img::fromBytes(truncated, 0).isNull());

        // Vector documents are not photos, even where a plugin could render them.
        const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'>"
                               "<rect width='40' height='20' fill='red'/></svg>";
        QVERIFY(Img::fromBytes(svg, 0).isNull());
        QVERIFY(Img::fromFile(write("drawing.svg", svg), 0).isNull());
    }

    void appliesStoredOrientation()
    {
        // Stored 40 x 20, red left; turned clockwise it is 20 x 40 with red on top.
        const QByteArray jpg = jpegWithOrientation(redBlue(40, 20), 6);
        QTemporaryDir dir;
        QFile f(dir.filePath("sideways.jpg"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(jpg);
        f.close();
        for (const QImage& img : {Img::fromBytes(jpg, 0), Img::fromFile(f.fileName(), 0)}) {
            QCOMPARE(img.size(), QSize(20, 40));
            QVERIFY(reddish(img.pixel(10, 5)));
            QVERIFY(bluish(img.pixel(10, 35)));
        }
        // Also when decoding at a reduced size: the scaled size follows the turn.
        const QImage small = Img::fromBytes(jpegWithOrientation(redBlue(400, 200), 6), 40);
        // Upright the picture is 200 x 400, so a longest side of 40 gives 20 x 40. A target worked
        // out from the stored 400 x 200 and not swapped would squash the picture.
        QCOMPARE(small.size(), QSize(20, 40));
        QVERIFY(reddish(small.pixel(10, 5)));
        QVERIFY(bluish(small.pixel(10, 35)));
    }

    void largePhotosDecodeReduced()
    {
        const QByteArray jpg = encode(redBlue(2000, 1000), "jpeg", 90);
        // Much larger than asked for: still exactly the size scaleTo would give.
        const QImage img = Img::fromBytes(jpg, 150);
        QCOMPARE(img.size(), QSize(150, 75));
        QVERIFY(reddish(img.pixel(20, 37)));
        QVERIFY(bluish(img.pixel(130, 37)));

        // A picture beyond the reader's allocation limit loads smaller instead of failing.
        const int old = QImageReader::allocationLimit();
        QImageReader::setAllocationLimit(1); // 1 MB: 2000 x 1000 RGB32 needs 8 MB
        const QImage full = Img::fromBytes(jpg, 0);
        const QImage limited = Img::fromBytes(jpg, 1500);
        // The limit goes back before the first check, because a failing QVERIFY leaves the
        // function at once and the later tests would run with 1 MB.
        QImageReader::setAllocationLimit(old);
        QVERIFY(!full.isNull());
        // At 4 bytes a pixel the limit leaves room for 262144 pixels, for example 724 x 362. The
        // next check allows two pixels for rounding the 2:1 shape.
        QVERIFY(qint64(full.width()) * full.height() * 4 <= 1024 * 1024);
        QVERIFY(qAbs(full.width() - 2 * full.height()) <= 2);
        QVERIFY(!limited.isNull());
        // 1500 x 750 would need 4.5 million bytes, also over the limit, so the size asked for is
        // only an upper bound here.
        QVERIFY(limited.width() <= 1500);
    }

    // A transparent PNG whose name ends in "@2x" (the reader gives it a pixel ratio of 2)
    // still fills the whole canvas.
    void highDpiNameLoadsWhole()
    {
        QTemporaryDir dir;
        QImage img(40, 20, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter(&img).fillRect(20, 0, 20, 20, Qt::blue);
        const QString path = dir.filePath(QStringLiteral("scan@2x.png"));
        QVERIFY(img.save(path));
        for (const QImage& got : {Img::fromFile(path, 0), Img::normalize(QImage(path), 0)}) {
            QCOMPARE(got.size(), QSize(40, 20));
            QCOMPARE(got.devicePixelRatio(), 1.0);
            QCOMPARE(got.pixel(5, 15), qRgb(255, 255, 255));
            // Painted with the pixel ratio of 2 the picture would cover only the top left 20 x 10
            // pixels. This point lies outside that quarter and would be white.
            QVERIFY(bluish(got.pixel(35, 15)));
        }
    }

    // An A4 page scanned at 600 dpi: 8-bit grey and RGB load reduced, although the
    // full page in RGB32 lies beyond the reader's allocation limit.
    void largeScanLoadsReduced_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("grey") << int(QImage::Format_Grayscale8);
        QTest::newRow("rgb") << int(QImage::Format_RGB888);
    }
    void largeScanLoadsReduced()
    {
        QFETCH(int, format);
        QTemporaryDir dir;
        QImage page(4960, 7016, QImage::Format(format));
        page.fill(Qt::white);
        QPainter(&page).fillRect(0, 0, 2480, 7016, Qt::black);
        const QString path = dir.filePath(QStringLiteral("scan.png"));
        QImageWriter w(path, "png");
        w.setCompression(1);
        QVERIFY(w.write(page));
        // Drops the full page before the load, so that the two are not in memory together.
        page = QImage();

        const QImage got = Img::fromFile(path, 2400);
        // 4960 x 2400 / 7016 is 1696.7. The black half then ends near x = 848, well away from both
        // samples.
        QCOMPARE(got.size(), QSize(1697, 2400));
        QVERIFY(qGray(got.pixel(400, 1200)) < 30);
        QVERIFY(qGray(got.pixel(1300, 1200)) > 225);
    }

    // Pictures whose decoder would need a buffer far beyond any photo are not decoded,
    // whatever size is asked for: a 27 KB PNG of 225 megapixels and a 35-byte GIF
    // whose 1 x 1 frame sits on a screen of 8192 x 27694, which the decoder allocates.
    void refusesDecompressionBombs()
    {
        const QByteArray png = Fixture::bombPng();
        const QByteArray gif = Fixture::gifScreen(8192, 27694);
        QTemporaryDir dir;
        const QString gifPath = dir.filePath(QStringLiteral("screen.gif"));
        QFile f(gifPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(gif);
        f.close();
        // The size is still read from the header, so the null images below are a refusal and not a
        // failure to recognise the format.
        QCOMPARE(Img::declared(png).size, QSize(15000, 15000));
        QCOMPARE(Img::declared(gif).size, QSize(8192, 27694));
        // 0 asks for the whole picture and 800 for a reduced one; neither may get past the check.
        for (const int n : {0, 800}) {
            QVERIFY(Img::fromBytes(png, n).isNull());
            QVERIFY(Img::fromBytes(gif, n).isNull());
            QVERIFY(Img::fromFile(gifPath, n).isNull());
        }
        // A screen of a sane size decodes as the screen.
        QCOMPARE(Img::fromBytes(Fixture::gifScreen(64, 48), 0).size(), QSize(64, 48));
    }

    // The header tells the size and whether the decoder reduces as it reads.
    void declaredFromHeaders_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("reduces");
        // The rows built by pngHead hold no pixel data, so the answer has to come from the header
        // alone. Of the PNG kinds listed, only 8-bit colour, with or without alpha and not
        // interlaced, is reduced while reading; each row below changes one of these properties.
        QTest::newRow("8-bit colour PNG") << pngHead(15000, 12000, 8, 2, 0) << QSize(15000, 12000) << true;
        QTest::newRow("8-bit colour with alpha") << pngHead(300, 200, 8, 6, 0) << QSize(300, 200) << true;
        QTest::newRow("interlaced") << pngHead(300, 200, 8, 2, 1) << QSize(300, 200) << false;
        QTest::newRow("grey") << pngHead(300, 200, 8, 0, 0) << QSize(300, 200) << false;
        QTest::newRow("palette") << pngHead(300, 200, 8, 3, 0) << QSize(300, 200) << false;
        QTest::newRow("16-bit colour") << pngHead(300, 200, 16, 2, 0) << QSize(300, 200) << false;
        QTest::newRow("jpeg") << encode(redBlue(40, 20), "jpeg") << QSize(40, 20) << true;
        QTest::newRow("gif screen") << Fixture::gifScreen(640, 480) << QSize(640, 480) << false;
        // An unknown picture gives the default QSize, which is invalid (-1 x -1) and not 0 x 0.
        QTest::newRow("no picture") << QByteArray("JUNK") << QSize() << false;
    }
    void declaredFromHeaders()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QFETCH(bool, reduces);
        const Img::Declared d = Img::declared(bytes);
        QCOMPARE(d.size, size);
        QCOMPARE(d.reduces, reduces);
    }

    // Whether a decode may run: what the decoder allocates for the size asked stays
    // within the cap.
    void decodeBudget_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("jpeg");
        QTest::addColumn<bool>("reduces");
        // An invalid size asks for the whole picture.
        QTest::addColumn<QSize>("ask");
        QTest::addColumn<bool>("fits");
        const QSize bomb(15000, 15000);
        QTest::newRow("phone photo, whole") << QSize(4000, 3000) << false << false << QSize() << true;
        // 108 megapixels, against 12 in the row above.
        QTest::newRow("just over the cap, whole") << QSize(12000, 9000) << false << false << QSize() << false;
        QTest::newRow("no reduction: asked small, allocates all") << bomb << false << false << QSize(800, 800) << false;
        // An eighth of 15000 is 1875, still more than the 800 asked for, so the decoder needs
        // about 3.5 megapixels where the whole has 225.
        QTest::newRow("jpeg asked small: an eighth") << bomb << true << true << QSize(800, 800) << true;
        QTest::newRow("jpeg asked whole") << bomb << true << true << QSize() << false;
        // Halving 12000 would give 6000, less than the 11000 asked for, so the decoder has to
        // produce all 108 megapixels first.
        QTest::newRow("jpeg asked a little smaller: no reduction") << QSize(12000, 9000) << true << true << QSize(11000, 8250)
                                                                   << false;
        QTest::newRow("png reducing row by row") << bomb << false << true << QSize(1600, 1600) << true;
        // Without a size there is nothing to measure against the cap, so the decode is allowed to
        // run.
        QTest::newRow("size unknown") << QSize() << false << false << QSize() << true;
    }
    void decodeBudget()
    {
        QFETCH(QSize, size);
        QFETCH(bool, jpeg);
        QFETCH(bool, reduces);
        QFETCH(QSize, ask);
        QFETCH(bool, fits);
        // The fields are set by hand, so the rule is tested without bytes that really declare such
        // sizes.
        Img::Declared d;
        d.size = size;
        d.jpeg = jpeg;
        d.reduces = reduces;
        QCOMPARE(Img::decodeFits(d, ask), fits);
    }

    void encodesJpegAndThumbnails()
    {
        QVERIFY(Img::jpeg(QImage(), 90).isEmpty());
        QVERIFY(Img::thumb(QImage()).isEmpty());

        QImage argb(30, 20, QImage::Format_ARGB32);
        argb.fill(QColor(0, 128, 0));
        const QByteArray jpg = Img::jpeg(argb, 90);
        // FF D8 is the JPEG start marker. The source has an alpha channel, which JPEG cannot
        // store.
        QVERIFY(jpg.startsWith("\xFF\xD8"));
        QCOMPARE(QImage::fromData(jpg).size(), QSize(30, 20));

        QCOMPARE(QImage::fromData(Img::thumb(Fixture::solid(10000, 1, Qt::gray))).size(), QSize(520, 1));
        QCOMPARE(QImage::fromData(Img::thumb(Fixture::solid(300, 200, Qt::gray))).size(), QSize(300, 200));
        // A thumbnail's longer side is at most 520: 2080 is divided by 4, and 1040 becomes 260.
        // The smaller picture above keeps its size.
        QCOMPARE(QImage::fromData(Img::thumb(Fixture::solid(1040, 2080, Qt::gray))).size(), QSize(260, 520));
    }

    void quarterTurnsAndMirrors()
    {
        QImage img(2, 1, QImage::Format_RGB32);
        img.setPixel(0, 0, qRgb(255, 0, 0));
        img.setPixel(1, 0, qRgb(0, 0, 255));
        QCOMPARE(Img::rot90(img, 0), img);
        // Turns count modulo 4, so 4 is no turn, and further down -1 equals 3.
        QCOMPARE(Img::rot90(img, 4), img);
        const QImage cw = Img::rot90(img, 1);
        QCOMPARE(cw.size(), QSize(1, 2));
        QCOMPARE(cw.pixel(0, 0), qRgb(255, 0, 0)); // the left end turns to the top
        const QImage ccw = Img::rot90(img, 3);
        QCOMPARE(ccw.pixel(0, 0), qRgb(0, 0, 255));
        QCOMPARE(Img::rot90(img, -1), ccw);
        QCOMPARE(Img::rot90(img, 2).pixel(0, 0), qRgb(0, 0, 255));

        QCOMPARE(Img::flip(img, true).pixel(0, 0), qRgb(0, 0, 255));
        // Red is on top here, so the mirror with false swaps top and bottom. With true it swaps
        // left and right, which changes nothing in a picture one pixel wide.
        const QImage tall = Img::rot90(img, 1);
        QCOMPARE(Img::flip(tall, false).pixel(0, 0), qRgb(0, 0, 255));
        QCOMPARE(Img::flip(tall, true), tall);
    }

    void rotatesInsideTheFrame()
    {
        const QImage img = Fixture::solid(400, 200, QColor(0, 0, 200));
        // Turned about the centre the picture is 200 wide and 400 high, but the frame stays 400 x
        // 200. It fills columns 100 to 300, and 100 rows are lost at either end.
        const QImage r = Img::rotateDeg(img, 90);
        QCOMPARE(r.size(), QSize(400, 200));
        QCOMPARE(r.format(), QImage::Format_RGB32);
        QCOMPARE(r.pixel(20, 100), qRgb(255, 255, 255));  // white band left
        QCOMPARE(r.pixel(380, 100), qRgb(255, 255, 255)); // and right
        QCOMPARE(r.pixel(200, 100), qRgb(0, 0, 200));
        QCOMPARE(r.pixel(200, 2), qRgb(0, 0, 200)); // the image's ends are cut off

        // Positive angles turn clockwise: a mark right of centre moves down.
        QImage mark = Fixture::solid(200, 200, Qt::white);
        QPainter(&mark).fillRect(170, 95, 10, 10, Qt::black);
        const QImage turned = Img::rotateDeg(mark, 30);
        // The mark's centre starts at (175, 100), 75 right of the middle. Turned by 30 degrees it
        // lands at 100 + 75 cos 30 = 165 and 100 + 75 sin 30 = 137.5. Turning the other way would
        // put it at y = 62.5.
        QVERIFY(qRed(turned.pixel(165, 138)) < 100);
        QVERIFY(qRed(turned.pixel(175, 100)) > 200);
    }

    // Degenerate sizes must never crash or produce empty images.
    void tinyImages_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1x1") << QSize(1, 1);
        QTest::newRow("5x5") << QSize(5, 5);
    }
    void tinyImages()
    {
        QFETCH(QSize, size);
        const QImage img = Fixture::solid(size.width(), size.height(), QColor(90, 120, 150));
        QCOMPARE(Img::scaleTo(img, 2400).size(), size);
        QCOMPARE(Img::scaleTo(img, 1).size(), QSize(1, 1));
        // Reducing only: the 1 x 1 picture stays 1 wide, the 5 x 5 one becomes 3.
        QCOMPARE(Img::normalize(img, 3).size().width(), std::min(3, size.width()));
        QCOMPARE(Img::fromBytes(Img::jpeg(img, 90), 0).size(), size);
        QCOMPARE(QImage::fromData(Img::thumb(img)).size(), size);
        QCOMPARE(Img::rot90(img, 1).size(), size);
        QCOMPARE(Img::rotateDeg(img, 10).size(), size);

        const Img::Detected d = Img::detectQuad(img);
        // The flattened page is at least 16 x 16, however small the source or the quad found in
        // it.
        QCOMPARE(Img::warpQuad(img, d.quad, false).size(), QSize(16, 16));
        QCOMPARE(Img::warpQuad(img, Img::flatQuad(size.width(), size.height(), 0), true).size(), QSize(16, 16));
        QCOMPARE(Img::estimateSkew(img), 0.0);
        const auto e = Img::autoEnhance(img);
        // No result is allowed here, but a result that holds a null image is not.
        QVERIFY(!e || !e->isNull());

        const Img::BG bg = Img::buildBG(img);
        // The cell stays 6 even where it is larger than the picture, and the grid still has one
        // cell each way, so it is never empty.
        QCOMPARE(bg.cell, 6);
        QCOMPARE(bg.gw, 1);
        QCOMPARE(bg.gh, 1);
        Img::Params p;
        p.cleanColor = p.cleanPencil = true;
        for (const char* mode : {"orig", "scan", "bw", "gray"}) {
            // Each mode gets a new cache, so no result kept from the mode before can hide a
            // failure.
            Img::Cache cache;
            QCOMPARE(Img::applyFilter(img, mode, p, cache).size(), size);
        }
    }
};

VEMRA_TEST_GUI_MAIN(TestImageIo)
#include "test_imageio.moc"
