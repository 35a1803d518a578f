#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

#include "imaging/imaging.h"
#include "imaging/ocr.h"

// What the capture tests share: photos, the fake recognition helper, modal dialogs
// and toasts.
namespace fkit {

// A white page of that size as JPEG bytes.
inline QByteArray pageJpeg(int w = 1000, int h = 200)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return Img::jpeg(img, 90);
}

// A helper reading that the engine takes in one pass on a 1000 x 200 page: a tag,
// then twenty Hangul syllables.
inline QByteArray reading(const QString& tag)
{
    QString t = tag;
    for (int i = 0; i < 20; ++i)
        t += QChar(0xAC00 + i);
    return QStringLiteral(R"({"lines":[[{"t":"%1","x":10,"y":10,"w":640,"h":32}]]})").arg(t).toUtf8();
}

// The fake helper of this build with the given replies, one per request; requests()
// counts what it was asked.
class FakeHelper
{
public:
    void use(const QList<QByteArray>& replies, const QStringList& extra = {})
    {
        ++runs;
        const QString r = dir.filePath(QStringLiteral("replies%1").arg(runs));
        QFile f(r);
        if (f.open(QIODevice::WriteOnly)) {
            for (const QByteArray& l : replies)
                f.write(l + '\n');
        }
        logFile = dir.filePath(QStringLiteral("log%1").arg(runs));
        Ocr::I()->shutdown();
        Ocr::I()->setHelper(QStringLiteral(FAKE_OCR), QStringList{"--replies", r, "--log", logFile} + extra);
    }

    int requests() const
    {
        QFile f(logFile);
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        return int(f.readAll().count("\nreq "));
    }

private:
    QTemporaryDir dir;
    QString logFile;
    int runs = 0;
};

// Watches for the next modal dialog other than `except` (every 10 ms, for up to 10 s)
// and runs f on it once it shows; the watch ends with the returned object.
class ModalWatch
{
public:
    ModalWatch(std::function<void(QDialog*)> f, QWidget* except)
        : t(new QTimer(qApp))
    {
        auto tries = std::make_shared<int>(0);
        QTimer* timer = t;
        QObject::connect(timer, &QTimer::timeout, qApp, [timer, f, tries, except] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (d && d->isVisible() && d != except) {
                timer->stop();
                f(d);
                return;
            }
            if (++*tries > 1000)
                timer->stop();
        });
        t->start(10);
    }
    ~ModalWatch() { delete t.data(); }
    ModalWatch(const ModalWatch&) = delete;
    ModalWatch& operator=(const ModalWatch&) = delete;

private:
    QPointer<QTimer> t;
};

[[nodiscard]] inline std::unique_ptr<ModalWatch> onModal(std::function<void(QDialog*)> f, QWidget* except = nullptr)
{
    return std::make_unique<ModalWatch>(std::move(f), except);
}

// The button of a dialog that shows this text.
inline QAbstractButton* button(QWidget* d, const QString& text)
{
    for (QAbstractButton* b : d->findChildren<QAbstractButton*>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// Types text as key events; QTest::keyClicks takes Latin-1 only.
inline void typeText(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// The toast label on a window, if one was shown.
inline QLabel* toastLabel(QWidget* win)
{
    for (QLabel* l : win->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (l->testAttribute(Qt::WA_TransparentForMouseEvents))
            return l;
    }
    return nullptr;
}

inline QString toastText(QWidget* win)
{
    QLabel* l = toastLabel(win);
    return l ? l->text() : QString();
}

// Forgets the last message, so that the next check sees only new ones.
inline void clearToast(QWidget* win)
{
    if (QLabel* l = toastLabel(win))
        l->clear();
}

} // namespace fkit
