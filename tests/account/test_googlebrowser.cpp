// Google sign-in from the sign-in window with a real headless Chromium as the system
// browser, against the local service's Google stand-in: the sign-in and the sign-up path.
// Skipped when Chromium is not installed.
#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

#include <unistd.h>

#include "account/authwindow.h"
#include "data/store.h"
#include "data/tokenvault.h"
#include "tests/account/loopback.h"
#include "tests/support/localserver.h"
#include "tests/support/testmain.h"

// Drives the sign-in window through Google sign-in with a real browser process and checks the
// outcome in the shared Store. A click on a Google button leads to openUrl, which starts Chromium
// on the requested page, while the test spins the event loop until the window reports success,
// moves on or shows an error. The server and the Store outlive a single test, so init resets both
// and cleanup ends the browser. The two tests differ in whether the account exists beforehand.
class TestGoogleBrowser : public QObject
{
    Q_OBJECT

    LocalServer srv;
    QString chromium;
    std::unique_ptr<QTemporaryDir> profile;
    // Declared after profile so that it is destroyed first: the QProcess destructor kills a
    // running Chromium before its data directory is removed.
    std::unique_ptr<QProcess> browser;
    int opened = 0;

    template <class T = QWidget>
    static T* c(AuthWindow& w, const char* name)
    {
        // The lookup goes by object name and type, so a widget of another class under that name is
        // fatal too.
        T* x = w.findChild<T*>(QLatin1String(name));
        if (!x)
            qFatal("no child %s", name);
        return x;
    }

public slots:
    // The system browser: a fresh headless Chromium for each page it is asked to open.
    void openUrl(const QUrl& url)
    {
        ++opened;
        profile = std::make_unique<QTemporaryDir>();
        QStringList args{QStringLiteral("--headless"),
                         QStringLiteral("--disable-gpu"),
                         QStringLiteral("--no-first-run"),
                         QStringLiteral("--disable-background-networking"),
                         QStringLiteral("--disable-component-update"),
                         QStringLiteral("--disable-sync"),
                         QStringLiteral("--user-data-dir=") + profile->path()};
        if (geteuid() == 0) // Chromium refuses to run its sandbox as root
            args << QStringLiteral("--no-sandbox");
        args << url.toString(QUrl::FullyEncoded);
        browser = std::make_unique<QProcess>();
        // Nothing here reads the browser's output, so it is discarded instead of piling up in
        // QProcess's buffers.
        browser->setStandardOutputFile(QProcess::nullDevice());
        browser->setStandardErrorFile(QProcess::nullDevice());
        browser->start(chromium, args);
    }

private slots:
    void initTestCase()
    {
        chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        // A skip in initTestCase skips the tests of the whole class.
        if (chromium.isEmpty())
            QSKIP("chromium is not installed");
        QVERIFY2(useLocalService(srv, this), qPrintable(srv.error()));
    }
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }
    void init()
    {
        QVERIFY(srv.reset());
        Store::I().dropSession();
        opened = 0;
    }
    void cleanup()
    {
        // Null when the test ended before a page was opened.
        if (browser) {
            browser->kill();
            browser->waitForFinished(5000);
            browser.reset();
        }
    }

    // An existing verified account with the address Google names is signed in.
    void signIn()
    {
        const auto student = srv.createUser(QStringLiteral("student"), QStringLiteral("password1"),
                                            QStringLiteral("student@example.com"));
        AuthWindow w;
        QSignalSpy signedIn(&w, &AuthWindow::signedIn);
        w.show();
        w.showLogin(QString(), true);
        c<QPushButton>(w, "loginGoogle")->click();
        // Also stops at an error message, so a refused sign-in fails at once instead of after 60
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(signedIn.size() == 1 || !c<QLabel>(w, "loginMsg")->isHidden(), 60000);
        // Compared before the signal count so that a failure prints the message the window showed.
        QCOMPARE(c<QLabel>(w, "loginMsg")->text(), QString());
        QCOMPARE(signedIn.size(), 1);
        QCOMPARE(opened, 1);
        QCOMPARE(Store::I().user.id, student.id);
    }

    // Nobody has the address yet: the Google sign-up page proposes a name.
    void signUp()
    {
        AuthWindow w;
        QSignalSpy signedIn(&w, &AuthWindow::signedIn);
        w.show();
        w.showLogin(QString(), true);
        c<QPushButton>(w, "signupLink")->click();
        c<QPushButton>(w, "regGoogle")->click();
        auto* page = c(w, "googleSignupPage");
        // No account was created in this test, so the expected way on is this page, not signedIn;
        // an error in regMsg ends the wait early.
        QTRY_VERIFY_WITH_TIMEOUT(!page->isHidden() || !c<QLabel>(w, "regMsg")->isHidden(), 60000);
        QCOMPARE(c<QLabel>(w, "regMsg")->text(), QString());
        QCOMPARE(c<QLabel>(w, "gsInfo")->text(), QStringLiteral("student@example.com 으로 새 계정을 만들어요."));
        QCOMPARE(c<QLineEdit>(w, "gsUser")->text(), QStringLiteral("student"));

        c<QCheckBox>(w, "gsAgree")->setChecked(true);
        c<QPushButton>(w, "gsBtn")->click();
        QTRY_COMPARE_WITH_TIMEOUT(signedIn.size(), 1, 10000);
        // The proposed name was left unedited in gsUser, so the new account must carry it.
        QCOMPARE(Store::I().user.name, QStringLiteral("student"));
        QCOMPARE(Store::I().user.email, QStringLiteral("student@example.com"));
        QVERIFY(Store::I().user.google);
    }
};

VEMRA_TEST_WIDGETS_MAIN(TestGoogleBrowser)
#include "test_googlebrowser.moc"
