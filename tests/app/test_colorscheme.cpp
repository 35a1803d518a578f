/*
 * Checks that ColorScheme::systemDark() and Theme::init() follow the colour scheme a settings
 * portal reports. initTestCase() starts a private dbus-daemon, points DBUS_SESSION_BUS_ADDRESS at
 * it and registers a FakePortal that answers from portalThread. Each scheme() row stores a value
 * in the portal and then compares the detected scheme, the theme's flag and its background colour.
 * cleanupTestCase() takes the connection down before the thread and the portal object.
 */
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <atomic>

#include "app/colorscheme.h"
#include "app/theme.h"
#include "tests/support/testmain.h"

namespace {

// Stands in for the desktop's settings portal on a private session bus.
class FakePortal : public QDBusVirtualObject
{
public:
    // Atomic because the test thread writes it while handleMessage() reads it on portalThread.
    std::atomic<int> scheme{0}; // negative: answer with an error

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& msg, const QDBusConnection& bus) override
    {
        if (msg.interface() != QLatin1String("org.freedesktop.portal.Settings") ||
            msg.member() != QLatin1String("Read"))
            return false;
        const QVariantList args = msg.arguments();
        if (scheme < 0 || args.size() != 2 || args[0] != QStringLiteral("org.freedesktop.appearance") ||
            args[1] != QStringLiteral("color-scheme")) {
            bus.send(msg.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                          QStringLiteral("no such setting")));
            // An error reply also counts as handled; returning false would leave QtDBus to answer
            // the call itself.
            return true;
        }
        // The portal wraps the value in a second variant.
        const QDBusVariant inner(QVariant::fromValue(uint(scheme.load())));
        bus.send(msg.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(inner)))));
        return true;
    }
};

} // namespace

class TestColorScheme : public QObject
{
    Q_OBJECT

    QProcess daemon;
    QThread portalThread;
    FakePortal* portal = nullptr;

private slots:
    void initTestCase()
    {
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (exe.isEmpty())
            QSKIP("dbus-daemon is not installed");
        const QString socket = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")) + QStringLiteral("/bus");
        daemon.start(exe, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                           QStringLiteral("--address=unix:path=") + socket, QStringLiteral("--print-address=1")});
        QVERIFY(daemon.waitForStarted());
        QTRY_VERIFY(daemon.canReadLine());
        // The daemon may append its GUID to the address it was given, so the printed form is the
        // one used.
        const QByteArray address = daemon.readLine().trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);

        QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLatin1(address), QStringLiteral("portal"));
        QVERIFY(bus.isConnected());
        portal = new FakePortal;
        // QtDBus delivers calls in the object's own thread, so the portal can answer even while
        // the test thread is blocked waiting for a reply.
        portal->moveToThread(&portalThread);
        portalThread.start();
        // The object goes up before the service name, so a caller that sees the name also finds
        // the object.
        QVERIFY(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), portal));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }

    void cleanupTestCase()
    {
        // Still null when initTestCase() skipped or failed before creating the portal.
        if (!portal)
            return;
        // Order matters: disconnecting stops new calls, and the portal may be deleted from this
        // thread only once its own thread has finished.
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        portalThread.quit();
        portalThread.wait();
        delete portal;
        daemon.terminate();
        daemon.waitForFinished();
    }

    void scheme_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("dark");
        QTest::newRow("prefers dark") << 1 << true;
        QTest::newRow("prefers light") << 2 << false;
        // Without a preference the start-up palette decides: offscreen's is light.
        QTest::newRow("no preference") << 0 << false;
        QTest::newRow("unknown value") << 7 << false;
        // The negative value makes handleMessage() send its NotFound error, which must end in the
        // light theme, as no preference does.
        QTest::newRow("error reply") << -1 << false;
    }
    void scheme()
    {
        QFETCH(int, value);
        QFETCH(bool, dark);
        portal->scheme = value;
        QCOMPARE(ColorScheme::systemDark(), dark);
        Theme::init();
        QCOMPARE(Theme::dark(), dark);
        QCOMPARE(Theme::P().bg, dark ? QColor(0x0f1220) : QColor(0xf5f6fa));
    }
};

VEMRA_TEST_WIDGETS_MAIN(TestColorScheme)
#include "test_colorscheme.moc"
