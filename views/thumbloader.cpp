#include "views/thumbloader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>

#include "app/pixcache.h"

namespace {

// A file rewritten later gets a new stamp, so a failure is not held against it.
QString requestKey(const QString& path, int w, int h)
{
    const QFileInfo fi(path);
    // One pass of arg(): a "%2" in the path must stay text.
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(path, QString::number(w), QString::number(h), QString::number(fi.lastModified().toMSecsSinceEpoch()),
             QString::number(fi.size()));
}

} // namespace

ThumbLoader::ThumbLoader(QObject* parent)
    : QObject(parent)
{
    m_pool.setMaxThreadCount(2); // leaves the rest of the machine to imports and recognition
}

ThumbLoader& ThumbLoader::I()
{
    // A child of the application: its pool is joined before the application goes.
    static QPointer<ThumbLoader> one;
    if (!one)
        one = new ThumbLoader(QCoreApplication::instance());
    return *one;
}

QPixmap ThumbLoader::get(const QString& path, int w, int h, State* state)
{
    QPixmap pm = PixCache::peek(path, w, h);
    if (!pm.isNull() || path.isEmpty()) {
        if (state)
            *state = pm.isNull() ? Failed : Ready;
        return pm;
    }
    const QString key = requestKey(path, w, h);
    if (m_failed.contains(key)) {
        if (state)
            *state = Failed;
        return {};
    }
    if (state)
        *state = Loading;
    if (m_pending.contains(key))
        return {};
    m_pending.insert(key);
    const qreal ratio = qGuiApp->devicePixelRatio();
    m_pool.start([this, path, w, h, ratio, key] {
        const QImage img = PixCache::make(path, w, h, ratio);
        QMetaObject::invokeMethod(
            this,
            [this, path, w, h, key, img] {
                m_pending.remove(key);
                if (PixCache::put(path, w, h, img).isNull())
                    m_failed.insert(key);
                emit ready(path);
            },
            Qt::QueuedConnection);
    });
    return {};
}

void ThumbLoader::waitIdle()
{
    while (!m_pending.isEmpty()) {
        m_pool.waitForDone();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
}
