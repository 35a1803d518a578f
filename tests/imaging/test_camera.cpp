/*
 * Checks how a camera input and format are chosen and how a shot ends. The choosing takes plain
 * lists of sizes or input names and gives back an index, so tables of made-up lists cover it
 * without any device. The frame test offers hand-made images to the object that keeps the first
 * good one. The last test makes the real call over a shown window, and it runs only where the
 * machine lists no video input.
 */
#include <QApplication>
#include <QCameraDevice>
#include <QDialog>
#include <QLabel>
#include <QMediaDevices>
#include <QTimer>

#include "app/theme.h"
#include "imaging/camera.h"
#include "imaging/camerapick.h"
#include "tests/support/testmain.h"

class TestCamera : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Theme::apply(false); }

    void largestFormat_data()
    {
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::addColumn<qsizetype>("index");
        QTest::newRow("none listed") << QList<QSize>{} << qsizetype(-1);
        QTest::newRow("one") << QList<QSize>{{640, 480}} << qsizetype(0);
        QTest::newRow("largest in the middle") << QList<QSize>{{640, 480}, {1920, 1080}, {1280, 720}} << qsizetype(1);
        QTest::newRow("area, not width") << QList<QSize>{{1280, 720}, {1000, 1000}} << qsizetype(1);
        // Both 640 x 480 and 480 x 640 have 307200 pixels, so a later format must be strictly
        // larger to replace an earlier one.
        QTest::newRow("equal areas: the earlier") << QList<QSize>{{320, 240}, {640, 480}, {480, 640}} << qsizetype(1);
        // 65536 x 65536 is 2^32, which wraps to 0 in 32 bits and would lose to 1920 x 1080.
        QTest::newRow("sides whose product leaves 32 bits")
            << QList<QSize>{{1920, 1080}, {65536, 65536}} << qsizetype(1);
    }
    void largestFormat()
    {
        QFETCH(QList<QSize>, sizes);
        QFETCH(qsizetype, index);
        QCOMPARE(CameraPick::largest(sizes), index);
    }

    // The switch button starts at the default input (or the first) and visits every
    // input once before it comes back.
    void inputCycle_data()
    {
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QString>("preferred");
        QTest::addColumn<QStringList>("visits");
        QTest::newRow("default in the middle") << QStringList{"a", "b", "c"} << "b" << QStringList{"b", "c", "a", "b"};
        QTest::newRow("default missing") << QStringList{"a", "b"} << "x" << QStringList{"a", "b", "a"};
        // Stepping goes by index, not by name: from 1 it runs 2, 0, 1. Looking the name up again
        // at each step would find index 1 every time and never reach a.
        QTest::newRow("default listed twice") << QStringList{"a", "b", "b"} << "b" << QStringList{"b", "b", "a", "b"};
        QTest::newRow("single input") << QStringList{"a"} << "a" << QStringList{"a", "a"};
    }
    void inputCycle()
    {
        QFETCH(QStringList, inputs);
        QFETCH(QString, preferred);
        QFETCH(QStringList, visits);
        qsizetype i = CameraPick::start(inputs, preferred);
        QStringList seen{inputs[i]};
        // As many steps as there are inputs give one entry more than inputs, and the last must
        // equal the first.
        for (qsizetype n = 0; n < inputs.size(); ++n) {
            i = CameraPick::next(i, inputs.size());
            seen.append(inputs[i]);
        }
        QCOMPARE(seen, visits);
    }

    // Without a camera the call says so over the parent and returns at once, with no dialog.
    // Two presses in quick succession deliver two frames before the dialog closes: the
    // first is the one taken.
    void firstFrameWins()
    {
        QImage a(4, 3, QImage::Format_RGB32), b(4, 3, QImage::Format_RGB32);
        a.fill(Qt::red);
        b.fill(Qt::blue);
        CameraPick::FirstFrame shot;
        QVERIFY(!shot.offer(QImage())); // a failed frame ends nothing
        QVERIFY(shot.offer(a));
        QVERIFY(!shot.offer(b));
        QCOMPARE(shot.image, a);
    }

    void noCamera()
    {
        if (!QMediaDevices::videoInputs().isEmpty())
            QSKIP("this machine has a camera");
        QWidget win;
        win.resize(600, 400);
        win.show();
        QVERIFY(QTest::qWaitForWindowExposed(&win));

        // A dialog would block the call: close it, and remember that it came.
        bool opened = false;
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, this, [&] {
            if (QWidget* m = QApplication::activeModalWidget()) {
                opened = true;
                m->close();
            }
        });
        // A zero timer fires as soon as an event loop runs. A modal dialog opened by the call
        // below would run its own loop, and the guard would close it there so that the call can
        // return.
        guard.start(0);

        const QImage shot = Camera::shoot(&win);
        QVERIFY(shot.isNull());
        QVERIFY(!opened);
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<QDialog*>(w));

        QLabel* message = nullptr;
        // The message has to be a visible direct child of the window; labels nested deeper don't
        // count.
        for (QLabel* l : win.findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            if (l->isVisible())
                message = l;
        QVERIFY(message);
        QCOMPARE(message->text(), QString("카메라를 찾을 수 없어요"));
    }
};

VEMRA_TEST_WIDGETS_MAIN(TestCamera)
#include "test_camera.moc"
