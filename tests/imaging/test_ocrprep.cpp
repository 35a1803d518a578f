#include <QPainter>

#include "imaging/ocrprep.h"
#include "tests/support/testmain.h"

namespace {

// A page of the given paper colour with five thin lines of "print", one at y 121.
QImage page(QColor paper, QColor ink)
{
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(paper);
    QPainter p(&img);
    for (int k = 0; k < 5; ++k)
        p.fillRect(QRect(0, 120 + 12 * k, 400, 4), ink);
    return img;
}

int grey(const QImage& img, int x, int y)
{
    return img.constScanLine(y)[x];
}

} // namespace

class TestOcrPrep : public QObject
{
    Q_OBJECT

private slots:
    void scale_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<double>("scale");
        QTest::newRow("large photo reduced") << 4000 << 3000 << 0.65;
        QTest::newRow("small photo enlarged") << 800 << 600 << 2.0;
        QTest::newRow("enlargement capped") << 500 << 200 << 2.5;
        QTest::newRow("just below 1000") << 999 << 10 << 1600.0 / 999;
        QTest::newRow("1000 never enlarged") << 1000 << 10 << 1.0;
        QTest::newRow("tall") << 10 << 5200 << 0.5;
    }
    void scale()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(double, scale);
        QCOMPARE(Img::ocrScale(w, h), scale);
    }

    void sizeAndFormat()
    {
        const QImage one = Img::ocrPrep(page(Qt::white, Qt::black).copy(0, 0, 1, 1), 0.1);
        QCOMPARE(one.size(), QSize(1, 1));
        const QImage half = Img::ocrPrep(page(Qt::white, Qt::black), 0.5);
        QCOMPARE(half.size(), QSize(200, 150));
        QCOMPARE(half.format(), QImage::Format_Grayscale8);
        QCOMPARE(Img::ocrPrep(page(Qt::white, Qt::black), 2.5).size(), QSize(1000, 750));
    }

    // Light writing on a dark ground is inverted; dark print stays dark however much
    // of the frame a darker desk fills.
    void darkPages_data()
    {
        QTest::addColumn<QImage>("img");
        QTest::addColumn<QPoint>("ink");
        QTest::addColumn<QPoint>("paper");
        QTest::newRow("chalk on a green board") << page(QColor(30, 80, 40), QColor(240, 240, 240)) << QPoint(200, 121)
                                                << QPoint(200, 20);
        QTest::newRow("dark-mode screen") << page(QColor(32, 33, 36), QColor(200, 200, 200)) << QPoint(200, 121)
                                          << QPoint(200, 20);

        // A white sheet covering a fifth of a dark desk: the frame's mean grey is far
        // below the old limit of 110.
        QImage desk(900, 670, QImage::Format_RGB32);
        desk.fill(QColor(70, 55, 40));
        QPainter(&desk).drawImage(250, 180, page(Qt::white, Qt::black));
        QTest::newRow("white sheet on a dark desk") << desk << QPoint(450, 301) << QPoint(450, 200);

        // Uneven light over the sheet does not change the answer.
        QImage dim = desk.copy();
        {
            QPainter p(&dim);
            QLinearGradient g(0, 0, 900, 0);
            g.setColorAt(0, QColor(0, 0, 0, 0));
            g.setColorAt(1, QColor(0, 0, 0, 120));
            p.fillRect(dim.rect(), g);
        }
        QTest::newRow("sheet on a desk, dimmed on one side") << dim << QPoint(600, 301) << QPoint(600, 200);

        // A small sheet with one short line of print on a lighter wood with its grain:
        // the sheet's long bright edges outweigh the little print, but they are no
        // strokes.
        QImage wood(1200, 900, QImage::Format_RGB32);
        wood.fill(QColor(132, 104, 74));
        {
            QPainter p(&wood);
            p.setPen(QPen(QColor(106, 83, 59), 2));
            for (int y = 7; y < 900; y += 23)
                p.drawLine(0, y, 1200, y + 9);
            p.fillRect(QRect(420, 260, 520, 330), Qt::white);
            p.fillRect(QRect(470, 330, 160, 5), QColor(20, 20, 20));
        }
        QTest::newRow("small sheet on a light wood") << wood << QPoint(550, 332) << QPoint(700, 450);
    }
    void darkPages()
    {
        QFETCH(QImage, img);
        QFETCH(QPoint, ink);
        QFETCH(QPoint, paper);
        const QImage out = Img::ocrPrep(img, 1);
        QVERIFY2(grey(out, ink.x(), ink.y()) < 60, qPrintable(QString::number(grey(out, ink.x(), ink.y()))));
        QVERIFY2(grey(out, paper.x(), paper.y()) > 200, qPrintable(QString::number(grey(out, paper.x(), paper.y()))));
    }

    // Red pen turns into paper; black print, and a red too dark to be pen, stay dark.
    void redPenIsDropped()
    {
        QImage img = page(Qt::white, Qt::black);
        QPainter p(&img);
        p.fillRect(QRect(100, 0, 20, 300), QColor(220, 30, 30));
        p.fillRect(QRect(300, 0, 20, 300), QColor(80, 0, 0));
        p.end();
        const QImage out = Img::ocrPrep(img, 1);
        QCOMPARE(grey(out, 110, 40), 255);
        QVERIFY(grey(out, 50, 121) < 40);
        QVERIFY(grey(out, 310, 40) < 60);
    }

    // Grey print is stretched to black; print that differs from the paper by less
    // than 40 levels is left as it is.
    void levels()
    {
        const QImage stretched = Img::ocrPrep(page(Qt::white, QColor(90, 90, 90)), 1);
        QCOMPARE(grey(stretched, 200, 121), 0);
        QCOMPARE(grey(stretched, 200, 20), 255);
        const QImage faint = Img::ocrPrep(page(Qt::white, QColor(230, 230, 230)), 1);
        QVERIFY(grey(faint, 200, 121) > 200);
        QVERIFY(grey(faint, 200, 121) < 255);
    }
};

VEMRA_TEST_GUI_MAIN(TestOcrPrep)
#include "test_ocrprep.moc"
