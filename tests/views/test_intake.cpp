#include <QClipboard>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include <memory>

#include "app/i18n.h"
#include "app/theme.h"
#include "tests/support/testmain.h"
#include "tests/views/viewkit.h"

namespace {

QImage halfClear()
{
    QImage img(40, 30, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 20; ++x)
            img.setPixel(x, y, qRgb(200, 0, 0));
    return img;
}

QList<QUrl> urls(const QStringList& paths)
{
    QList<QUrl> out;
    for (const QString& p : paths)
        out << QUrl::fromLocalFile(p);
    return out;
}

// A drop from outside the program: enter, then drop, on the window.
bool dropOnWindow(MainWindow& w, QMimeData* mime)
{
    QDragEnterEvent enter(QPoint(600, 400), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(600, 400), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drop);
    return true;
}

// A pasted or dropped picture goes in on white, with the JPEG of that same picture.
void checkSource(const Flows::Source& s)
{
    QCOMPARE(s.img.size(), QSize(40, 30));
    QCOMPARE(s.img.hasAlphaChannel(), false);
    QCOMPARE(QColor(s.img.pixel(35, 5)), QColor(Qt::white));
    QCOMPARE(QColor(s.img.pixel(5, 5)), QColor(200, 0, 0));
    const QImage back = QImage::fromData(s.bytes, "JPEG");
    QCOMPARE(back.size(), QSize(40, 30));
    QVERIFY(qAbs(qRed(back.pixel(35, 5)) - 255) < 8);
}

} // namespace

class TestIntake : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        startViewTest(10);
    }

    void drops()
    {
        FlowLog log;
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        auto* files = new QMimeData;
        files->setUrls(urls({"/tmp/a.png", "/tmp/b.jpg", "/tmp/c.err"}) << QUrl(QStringLiteral("https://example.com/x.png")));
        QVERIFY(dropOnWindow(w, files));
        QVERIFY(log.importAny.isEmpty()); // after the drop, from the event loop
        QTRY_COMPARE(log.importAny.size(), 1);
        QCOMPARE(log.importAny[0], QList<QString>({"/tmp/a.png", "/tmp/b.jpg", "/tmp/c.err"}));

        auto* picture = new QMimeData;
        picture->setImageData(halfClear());
        QVERIFY(dropOnWindow(w, picture));
        QTRY_COMPARE(log.importSources.size(), 1);
        QCOMPARE(log.importSources[0].size(), 1);
        checkSource(log.importSources[0][0]);

        // Web links without a picture are taken on entry but import nothing; the
        // program's own cards and folders are not taken by the window at all.
        auto* link = new QMimeData;
        link->setUrls({QUrl(QStringLiteral("https://example.com/x.png"))});
        QVERIFY(dropOnWindow(w, link));
        auto* cards = new QMimeData;
        cards->setData(QString::fromLatin1(ITEMS_MIME), "a,b");
        QVERIFY(!dropOnWindow(w, cards));

        // Nothing comes in while a modal dialog is open.
        QDialog modal(&w);
        modal.setModal(true);
        modal.show();
        QTRY_VERIFY(QApplication::activeModalWidget());
        auto* more = new QMimeData;
        more->setUrls(urls({"/tmp/d.png"}));
        dropOnWindow(w, more);
        modal.close();
        QTest::qWait(20);
        QCOMPARE(log.importAny.size(), 1);
        QCOMPARE(log.importSources.size(), 1);
        for (QMimeData* m : {files, picture, link, cards, more})
            delete m;
    }

    void paste()
    {
        FlowLog log;
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QClipboard* cb = QGuiApplication::clipboard();

        // Copied files come first, even when the clipboard also holds a picture.
        auto* files = new QMimeData;
        files->setUrls(urls({"/tmp/p.png", "/tmp/q.err"}));
        files->setImageData(halfClear());
        cb->setMimeData(files);
        w.paste();
        QCOMPARE(log.importAny, QList<QList<QString>>({{"/tmp/p.png", "/tmp/q.err"}}));
        QVERIFY(log.importSources.isEmpty());

        cb->setImage(halfClear());
        w.paste();
        QCOMPARE(log.importSources.size(), 1);
        checkSource(log.importSources[0][0]);

        cb->setText(QStringLiteral("그냥 글자"));
        w.paste();
        QCOMPARE(log.importAny.size(), 1);
        QCOMPARE(log.importSources.size(), 1);
        const auto toastShown = [&w] {
            const QList<QLabel*> labels = w.findChildren<QLabel*>();
            return std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
                return l->isVisible() && l->text() == QStringLiteral("클립보드에 이미지가 없어요");
            });
        };
        QTRY_VERIFY(toastShown());

        // The paste key imports from the window, but text pasted into the search field
        // stays a paste into the field.
        cb->setImage(halfClear());
        w.activateWindow();
        QTest::keySequence(&w, QKeySequence::Paste);
        QCOMPARE(log.importSources.size(), 2);
        cb->setText(QStringLiteral("함수"));
        w.search->setFocus();
        QTRY_VERIFY(w.search->hasFocus());
        QTest::keySequence(w.search, QKeySequence::Paste);
        QCOMPARE(w.search->text(), QStringLiteral("함수"));
        QCOMPARE(log.importSources.size(), 2);
        QCOMPARE(log.importAny.size(), 1);
    }

    void camera()
    {
        FlowLog log;
        MainWindow w;
        w.camera(); // cancelled: a null picture
        QVERIFY(log.importSources.isEmpty());
        log.shot = halfClear().convertToFormat(QImage::Format_RGB32);
        w.camera();
        QCOMPARE(log.importSources.size(), 1);
        QCOMPARE(log.importSources[0][0].img, log.shot); // as shot, not normalised again
        QVERIFY(QImage::fromData(log.importSources[0][0].bytes, "JPEG").size() == QSize(40, 30));
    }

    // The file dialog starts where the last choice was made and passes every chosen
    // path, pictures and backups together, to one import.
    void fileDialog()
    {
        FlowLog log;
        const QString dir = QDir::tempPath() + QStringLiteral("/pick");
        QDir().mkpath(dir);
        for (const char* name : {"one.png", "two.err"})
            writeBytes(dir + QLatin1Char('/') + QLatin1String(name), "x");
        QSettings().remove(QStringLiteral("lastDir"));
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));

        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QString started;
        // Answers the file dialog from inside its own loop, on the first pass that
        // finds it up: the names go into its name field and it is accepted at once,
        // so the folder's listing (read on a thread, and slower on some builds than
        // others) never gets to change the answer. No names cancel it.
        auto answer = [&](const QStringList& names) {
            auto* look = new QTimer(&w);
            look->setInterval(0);
            QObject::connect(look, &QTimer::timeout, &w, [&, names, look] {
                auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                if (!d || !d->isVisible())
                    return;
                look->stop();
                look->deleteLater();
                started = d->directory().absolutePath();
                if (names.isEmpty()) {
                    d->reject();
                    return;
                }
                d->setDirectory(dir);
                auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                QVERIFY(edit);
                QStringList quoted;
                for (const QString& n : names)
                    quoted << QLatin1Char('"') + n + QLatin1Char('"');
                edit->setText(quoted.join(QLatin1Char(' ')));
                QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
                if (d->isVisible())
                    d->reject(); // refused the names: fail below rather than hang
            });
            look->start();
        };
        answer({"one.png", "two.err"});
        w.addPhotos();
        QCOMPARE(started, QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
        QCOMPARE(log.importAny.size(), 1);
        QCOMPARE(log.importAny[0], QList<QString>({dir + "/one.png", dir + "/two.err"}));
        QCOMPARE(QSettings().value(QStringLiteral("lastDir")).toString(), dir);

        answer({});
        w.addPhotos();
        QCOMPARE(started, dir);
        QCOMPARE(log.importAny.size(), 1);
    }
};

VEMRA_TEST_WIDGETS_MAIN(TestIntake)
#include "test_intake.moc"
