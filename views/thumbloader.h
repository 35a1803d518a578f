#pragma once

#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QThreadPool>

// Card photos are read off the GUI thread: a card whose thumbnail is not in the shared
// thumbnail cache asks for it and is painted again once it is there, so scrolling onto
// new photos never waits for the files.
class ThumbLoader : public QObject
{
    Q_OBJECT

public:
    enum State { Ready, Loading, Failed };

    static ThumbLoader& I();

    // The thumbnail as PixCache::get gives it, or a null one while it is being read
    // (Loading) or when the file cannot be read (Failed).
    QPixmap get(const QString& path, int w, int h, State* state = nullptr);
    // Waits until every requested thumbnail has arrived (for benchmarks and tests).
    void waitIdle();

signals:
    // A requested thumbnail is now in the cache.
    void ready(const QString& path);

private:
    explicit ThumbLoader(QObject* parent);

    QThreadPool m_pool;
    QSet<QString> m_pending; // path|w|h|stamp
    QSet<QString> m_failed;
};
