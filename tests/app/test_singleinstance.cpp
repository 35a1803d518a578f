#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QSignalSpy>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/singleinstance.h"
#include "tests/support/testmain.h"

namespace {

// A socket file nobody listens on, as a crashed or hung copy leaves it.
bool deadSocket(const QString& path)
{
    const QByteArray p = QFile::encodeName(path);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (p.size() >= qsizetype(sizeof addr.sun_path))
        return false;
    memcpy(addr.sun_path, p.constData(), p.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

ino_t inode(const QString& path)
{
    struct stat st{};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        QFile::remove(SingleInstance::serverName());
        QFile::remove(SingleInstance::lockPath());
    }

    void channelIsPerUser()
    {
        const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
        QCOMPARE(QFileInfo(SingleInstance::serverName()).absolutePath(), QFileInfo(runtime).absoluteFilePath());

        SingleInstance first;
        QVERIFY(first.claim());
        QVERIFY(first.listening());
        struct stat st{};
        QCOMPARE(::stat(QFile::encodeName(SingleInstance::serverName()).constData(), &st), 0);
        QVERIFY(S_ISSOCK(st.st_mode));
        QCOMPARE(st.st_mode & (S_IRWXG | S_IRWXO), 0u);
        QVERIFY(QFileInfo::exists(SingleInstance::lockPath()));
    }

    // A later start knocks, the running copy is told once and the later one must end.
    void laterStartIsSentHome()
    {
        SingleInstance first;
        QVERIFY(first.claim());
        QSignalSpy shown(&first, &SingleInstance::showRequested);

        SingleInstance second;
        QVERIFY(!second.claim());
        QVERIFY(!second.listening());
        QVERIFY(shown.wait(2000));
        QTest::qWait(50);
        QCOMPARE(shown.size(), 1);

        // The first copy keeps its channel for the next knock.
        QLocalSocket knock;
        knock.connectToServer(SingleInstance::serverName());
        QVERIFY(knock.waitForConnected(1000));
        QVERIFY(shown.wait(2000));
    }

    void staleSocket_data()
    {
        QTest::addColumn<bool>("lockHeld");
        QTest::newRow("copy still running") << true;
        QTest::newRow("copy gone") << false;
    }

    // The lock alone says whether a socket file that does not answer may go.
    void staleSocket()
    {
        QFETCH(bool, lockHeld);
        QLockFile running(SingleInstance::lockPath());
        running.setStaleLockTime(0);
        if (lockHeld)
            QVERIFY(running.tryLock(0));
        QVERIFY(deadSocket(SingleInstance::serverName()));
        const ino_t before = inode(SingleInstance::serverName());

        SingleInstance later;
        QElapsedTimer t;
        t.start();
        const bool claimed = later.claim();
        QVERIFY(t.elapsed() < 5000);
        QCOMPARE(claimed, !lockHeld);
        if (lockHeld) {
            QCOMPARE(inode(SingleInstance::serverName()), before);
            QVERIFY(!later.listening());
        } else {
            QVERIFY(later.listening());
            QLocalSocket s;
            s.connectToServer(SingleInstance::serverName());
            QVERIFY(s.waitForConnected(1000));
        }
    }

    // A lock left by a copy that died is taken over; an old lock of a live copy is not.
    void lockAge()
    {
        {
            QFile f(SingleInstance::lockPath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("999999999\nvemra\n\n"); // no such process
        }
        SingleInstance revived;
        QVERIFY(revived.claim());
        QVERIFY(revived.listening());

        // An hour-old lock of the running copy (this process) still holds.
        QFile lock(SingleInstance::lockPath());
        QVERIFY(lock.open(QIODevice::ReadWrite));
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        lock.close();
        QFile::remove(SingleInstance::serverName()); // as if its channel were gone
        SingleInstance later;
        QVERIFY(!later.claim());
    }
};

VEMRA_TEST_MAIN(TestSingleInstance)
#include "test_singleinstance.moc"
