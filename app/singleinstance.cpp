#include "app/singleinstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

namespace {

const QString NAME = QStringLiteral("vemra-manager-single");

// How long a later start keeps knocking when the lock says a copy runs but its channel
// does not answer yet (it may be between taking the lock and listening).
constexpr int KNOCK_MS = 1500;

} // namespace

SingleInstance::SingleInstance(QObject* parent)
    : QObject(parent)
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName()
{
#ifdef Q_OS_WIN
    // Pipe names are machine-wide: the user's name keeps each user's channel apart.
    return NAME + QLatin1Char('-') + qEnvironmentVariable("USERNAME");
#else
    // The runtime folder belongs to this user alone (mode 0700, checked by Qt).
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return dir.isEmpty() ? NAME : dir + QLatin1Char('/') + NAME;
#endif
}

QString SingleInstance::lockPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/vemra.lock");
}

bool SingleInstance::tellRunning(const QString& name)
{
    QLocalSocket s;
    s.connectToServer(name, QIODevice::ReadWrite);
    if (!s.waitForConnected(300))
        return false;
    s.write("show", 4);
    s.flush();
    s.waitForBytesWritten(300);
    return true;
}

bool SingleInstance::claim()
{
    const QString name = serverName();
    if (tellRunning(name))
        return false;

    QDir().mkpath(QFileInfo(lockPath()).absolutePath());
    m_lock = std::make_unique<QLockFile>(lockPath());
    // A lock is stale only when its process is gone; never because it is old, or a
    // copy that has run for a while would lose its notebook to the next start.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() == QLockFile::LockFailedError) {
            // Another copy owns the notebook. Its socket file is its own, stale or not.
            const QDeadlineTimer until(KNOCK_MS);
            while (!until.hasExpired()) {
                if (tellRunning(name))
                    break;
                QThread::msleep(100);
            }
            m_lock.reset();
            return false;
        }
        // No lock can be made here (no writable data folder): run without the guard,
        // and leave any socket file alone, since nothing says whose it is.
        m_lock.reset();
        listen(name);
        return true;
    }
    // Holding the lock, any socket file left at the name is a dead copy's.
    QLocalServer::removeServer(name);
    listen(name);
    return true;
}

void SingleInstance::listen(const QString& name)
{
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        delete server; // the program runs on without the channel
        return;
    }
    m_server = server;
    connect(server, &QLocalServer::newConnection, this, [this] {
        // The message is never read: any knock means "come forward".
        while (QLocalSocket* c = m_server->nextPendingConnection())
            c->deleteLater();
        emit showRequested();
    });
}

bool SingleInstance::listening() const
{
    return m_server != nullptr;
}
