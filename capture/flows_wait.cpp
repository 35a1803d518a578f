// Waiting for photos that may still be on the web service only.
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <memory>

#include "capture/detail.h"
#include "capture/flows.h"
#include "data/store.h"
#include "imaging/imaging.h"
#include "views/mainwindow.h"

namespace {

// Shared by the waiting call and the store's callback, which may come after the
// wait gave up; a late callback only writes here.
struct Wait
{
    bool done = false;
    QString path;
    QEventLoop* loop = nullptr;
};

// The wait cursor for as long as a wait holds back the user's input.
class BusyCursor
{
public:
    BusyCursor()
        : on(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
    {
        if (on)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyCursor()
    {
        if (on)
            QGuiApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool on;
};

} // namespace

QString Flows::waitBlob(const QString& id, const QString& kind, int ms)
{
    Store& s = Store::I();
    const Item* it = s.item(id);
    if (!it || !it->blobs.contains(kind))
        return {};
    if (s.blobFresh(*it, kind))
        return s.blobFile(id, kind);

    const quint64 session = s.session();
    auto w = std::make_shared<Wait>();
    s.ensureBlob(id, kind, [w](const QString& path) {
        if (w->done)
            return;
        w->done = true;
        w->path = path;
        if (w->loop)
            w->loop->quit();
    });
    if (!w->done) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        w->loop = &loop;
        {
            const BusyCursor busy;
            timer.start(std::max(ms, 0));
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
        w->loop = nullptr;
    }
    // A path of a session that ended meanwhile belongs to someone else's notebook.
    if (Store::I().session() != session)
        return {};
    if (w->done)
        return w->path;
    w->done = true;
    // A stale copy is better than none.
    const QString stale = s.blobFile(id, kind);
    return !stale.isEmpty() && QFileInfo(stale).isFile() ? stale : QString();
}

QImage Flows::loadItemImage(const QString& id, const QString& kind, int n)
{
    const QString path = waitBlob(id, kind, 30000);
    return path.isEmpty() ? QImage() : Img::fromFile(path, n);
}

void Flows::openDetail(const QString& id, const QList<QString>& ids)
{
    Detail::open(MainWindow::I(), id, ids);
}
