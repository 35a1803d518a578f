#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

// One running copy per user. A later start hands "show" to the running copy over a
// local socket that only this user can reach, and ends. The socket is only the
// messenger: a lock file in the user's data folder decides which copy owns the
// notebook, so a socket file is removed only by the copy that holds the lock.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the running copy from now on; false when another copy
    // runs (it was asked to show itself) and this process should end.
    bool claim();
    // Whether the channel is open (listening can fail; the program then runs without it).
    bool listening() const;

    static QString serverName();
    static QString lockPath();

signals:
    // A later start asked the running copy to come forward.
    void showRequested();

private:
    // Connects within 300 ms and hands over "show"; false when nobody answered.
    static bool tellRunning(const QString& name);
    void listen(const QString& name);

    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};
