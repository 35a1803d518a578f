// The program as a newcomer meets it: the local web service and the real program on an
// X server of its own (Xvfb), a sign-in typed into the window, the main window, and a
// clean exit with a request still out. Screenshots go to <build>/test-artifacts.
#include <QGuiApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "buildconfig.h"
#include "tests/support/localserver.h"
#include "tests/support/testmain.h"

namespace {

// An Xvfb on a display it picks itself; started before the application object so that
// the test can be an X client of it.
class XServer
{
public:
    XServer()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            ::prctl(PR_SET_PDEATHSIG, SIGTERM); // never outlives a crashed test
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
                     "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        if (m_pid < 0) {
            ::close(fds[0]);
            return;
        }
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (::poll(&p, 1, 15000) > 0) {
            char c = 0;
            if (::read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        ::close(fds[0]);
        if (number.empty()) {
            stop();
            return;
        }
        m_display = QByteArray(":") + QByteArray::fromStdString(number);
        qputenv("DISPLAY", m_display);
        qputenv("QT_QPA_PLATFORM", "xcb");
    }

    ~XServer() { stop(); }

    const QByteArray& display() const { return m_display; }

private:
    void stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

    pid_t m_pid = -1;
    QByteArray m_display;
};

XServer* g_x = nullptr;

QString artifactDir()
{
    const QString dir = qEnvironmentVariable("VEMRA_BINARY_DIR") + QStringLiteral("/test-artifacts");
    QDir().mkpath(dir);
    return dir;
}

// xdotool's answer, or empty when it failed or took too long.
QByteArray xdo(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return p.exitCode() == 0 ? p.readAllStandardOutput().trimmed() : QByteArray();
}

// The visible windows titled exactly "Vemra".
QList<quint32> shownWindows()
{
    QList<quint32> out;
    for (const QByteArray& line : xdo({"search", "--onlyvisible", "--name", "^Vemra$"}).split('\n')) {
        bool ok = false;
        const quint32 id = line.toUInt(&ok);
        if (ok)
            out << id;
    }
    return out;
}

// Waits until exactly one window is shown that is not `other`; 0 when none came.
quint32 waitForWindow(quint32 other, int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        const QList<quint32> w = shownWindows();
        if (w.size() == 1 && w.first() != other)
            return w.first();
        QTest::qWait(100);
    }
    return 0;
}

// What a window manager sends when the user closes a window.
void askToClose(quint32 window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(r);
        return a;
    };
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = atom("WM_PROTOCOLS");
    ev.data.data32[0] = atom("WM_DELETE_WINDOW");
    ev.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
    xcb_flush(c);
}

// A screenshot of the whole X screen, saved as an artifact; how many distinct colours
// it has (a blank or failed grab has one or none).
int shoot(const QString& name)
{
    const QImage img = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    img.save(artifactDir() + QLatin1Char('/') + name);
    QSet<QRgb> colours;
    for (int y = 0; y < img.height(); y += 7) {
        for (int x = 0; x < img.width(); x += 7)
            colours.insert(img.pixel(x, y));
    }
    return int(colours.size());
}

int count(LocalServer& srv, const QString& action)
{
    int n = 0;
    for (const LocalServer::Request& r : srv.requests())
        n += r.action == action;
    return n;
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void signInReachesMainWindow()
    {
        if (!g_x)
            QSKIP("Xvfb is not installed");
        QVERIFY2(!g_x->display().isEmpty(), "Xvfb did not start");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),
                 "xdotool is missing (tools/deps.sh test installs it)");

        LocalServer srv;
        QVERIFY2(srv.start(), qPrintable(srv.error()));
        const LocalServer::Account student =
            srv.createUser(QStringLiteral("student"), QStringLiteral("password1"), QStringLiteral("s@example.com"));
        QVERIFY2(student.id != 0, qPrintable(srv.error()));
        QVERIFY(srv.clearRequests());

        QProcess prog;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VEMRA_API_BASE"), srv.base());
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(g_x->display()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/vemra-bus"));
        prog.setProcessEnvironment(env);
        prog.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        prog.start(qEnvironmentVariable("VEMRA_BINARY_DIR") + QStringLiteral("/app/vemra"), QStringList());
        QVERIFY(prog.waitForStarted(5000));
        auto stopProgram = qScopeGuard([&prog] {
            if (prog.state() != QProcess::NotRunning) {
                prog.kill();
                prog.waitForFinished(5000);
            }
        });

        // The sign-in window, with the focus in its user-name field.
        const quint32 auth = waitForWindow(0, 30000);
        QVERIFY2(auth != 0, "no sign-in window appeared");
        QTRY_VERIFY_WITH_TIMEOUT(count(srv, QStringLiteral("config")) >= 1, 10000);
        QTest::qWait(300);
        QVERIFY(shoot(QStringLiteral("signin-window.png")) > 2);
        const QString id = QString::number(auth);
        xdo({"windowfocus", "--sync", id});
        xdo({"type", "--delay", "20", "student"});
        xdo({"key", "Return"});
        xdo({"type", "--delay", "20", "password1"});
        xdo({"key", "Return"});

        // Signed in: the session opens (a full sync) and the main window replaces the
        // sign-in window.
        const quint32 main = waitForWindow(auth, 30000);
        QVERIFY2(main != 0, qPrintable(QStringLiteral("no main window; the service saw: ")
                                       + QString::fromUtf8(srv.log().right(600))));
        QCOMPARE(count(srv, QStringLiteral("login")), 1);
        QTRY_VERIFY_WITH_TIMEOUT(count(srv, QStringLiteral("list")) >= 1 && count(srv, QStringLiteral("me")) >= 1,
                                 10000);
        QTest::qWait(500);
        QVERIFY(shoot(QStringLiteral("main-window.png")) > 10);

        // A sync whose answer is held back is still out when the window closes: the
        // program ends at once, cleanly, and its state is on disk.
        QVERIFY(srv.inject(QStringLiteral("list"), 1, LocalServer::Fault::delay(20000)));
        xdo({"windowfocus", "--sync", QString::number(main)});
        xdo({"key", "F5"});
        QTest::qWait(300);
        QElapsedTimer t;
        t.start();
        askToClose(main);
        QVERIFY2(prog.waitForFinished(10000), "the program did not end after its window closed");
        QVERIFY(t.elapsed() < 10000);
        QCOMPARE(prog.exitStatus(), QProcess::NormalExit);
        QCOMPARE(prog.exitCode(), 0);

        const QString state = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/" VEMRA_ORG_NAME "/VemraManager/u")
                              + QString::number(student.id) + QStringLiteral("/state.json");
        QVERIFY2(QFileInfo::exists(state), qPrintable(state));
    }
};

int main(int argc, char** argv)
{
    TestSandbox sandbox;
    const bool haveX = !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty();
    std::unique_ptr<XServer> x;
    if (haveX) {
        x = std::make_unique<XServer>();
        g_x = x.get();
    }
    int code = 0;
    {
        QGuiApplication app(argc, argv);
        testAppIdentity();
        TestEndToEnd tc;
        QTEST_SET_MAIN_SOURCE_PATH
        code = QTest::qExec(&tc, argc, argv);
    }
    g_x = nullptr;
    return code;
}

#include "test_endtoend.moc"
