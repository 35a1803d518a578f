// The sign-in window against the real local service: login, registration with the
// verification link from the outbox, password reset, the verification page, Google
// sign-in with the test in the browser's place, and answers that come too late.
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>

#include <memory>

#include "account/authwindow.h"
#include "account/google.h"
#include "app/theme.h"
#include "data/store.h"
#include "data/tokenvault.h"
#include "tests/account/loopback.h"
#include "tests/support/heldkeyring.h"
#include "tests/support/localserver.h"
#include "tests/support/storefixture.h"
#include "tests/support/testmain.h"

namespace {

// Drives a real AuthWindow through the object names of its controls, then checks the texts on
// screen together with the state left in Store, Api and QSettings. A typical test prepares
// accounts or canned answers on the shared LocalServer, builds a Win, fills in fields and calls
// send, which comes back once the button is enabled again. Store, Api and the settings outlive a
// test, so init() resets the server and drops the session beforehand. Addresses meant for the
// browser land in opened through openUrl; the Google tests read the listener's port and the state
// from them and then play the browser's part.
const QString PW = QStringLiteral("password1");

// The controls of one window, by the names it gives them.
struct Win
{
    // Must stay declared before signedIn: members are initialised in declaration order, and the
    // spy's initialiser already uses w.get().
    std::unique_ptr<AuthWindow> w = std::make_unique<AuthWindow>();
    // Counts over the whole life of this Win and is not cleared between steps, so a test with two
    // sign-in attempts compares the running total, for example 0 after a refusal and 1 after the
    // success that follows.
    QSignalSpy signedIn{w.get(), &AuthWindow::signedIn};

    // The default type is enough for visibility, focus and property checks; a caller names the
    // real class when it needs its members, such as click() or setChecked().
    template <class T = QWidget>
    T* c(const char* name) const
    {
        // The search matches both name and class, so a child of the right name but another type
        // gives null as well. That ends the run through qFatal, with the name in the message,
        // before a null pointer can be used.
        T* x = w->findChild<T*>(QLatin1String(name));
        if (!x)
            qFatal("no child %s", name);
        return x;
    }
    // setText needs neither focus nor a visible page, so a test can fill in a form that is not the
    // one showing.
    void type(const char* name, const QString& text) { c<QLineEdit>(name)->setText(text); }
    // Reads a label or a line edit by the same call. A hidden label gives the marker "<hidden>",
    // so one comparison tells a message line that is not showing from one that shows an empty
    // text.
    QString text(const char* name) const
    {
        if (auto* l = w->findChild<QLabel*>(QLatin1String(name)))
            return l->isHidden() ? QStringLiteral("<hidden>") : l->text();
        return c<QLineEdit>(name)->text();
    }
    // The class property is what separates an error line ("msgerr") from a neutral or good one
    // ("msgok"). A label on which it was never set gives an empty string.
    QString cls(const char* name) const { return c<QLabel>(name)->property("cls").toString(); }
    // Asks isHidden() and not isVisible(): many tests never show the window, and isVisible() is
    // false for a child of an unshown window even when its page is the current one.
    bool shows(const char* page) const { return !c(page)->isHidden(); }
    // Clicks a button that sends a request and waits for its answer.
    bool send(const char* button)
    {
        auto* b = c<QPushButton>(button);
        b->click();
        // The button is disabled while its request runs, so enabled again stands for answered.
        // Work that the answer sets off afterwards, such as a following "me" request, may still be
        // under way; tests of that use QTRY checks. False means 10 seconds went by.
        return QTest::qWaitFor([b] { return b->isEnabled(); }, 10000);
    }
    // Works repeatedly on the same window, since it first goes back to the login page with an
    // empty message, which hides the line of the attempt before. It does not say whether the login
    // succeeded; callers look at signedIn and the messages.
    void login(const QString& user, const QString& pass, bool remember = true)
    {
        w->showLogin(QString(), true);
        type("loginUser", user);
        type("loginPass", pass);
        // Set on each call, so the outcome does not depend on the box's starting state or on an
        // earlier login in the same window.
        c<QCheckBox>("remember")->setChecked(remember);
        // A QVERIFY in this helper could not end the calling test, so a timeout leaves a warning
        // in the log and the caller's own checks fail.
        if (!send("loginBtn"))
            qWarning("login unanswered");
    }
};

// The toasts showing over a window.
QStringList toastsOn(QWidget* w)
{
    QStringList out;
    // A toast is told from the window's other labels by being its direct child and letting mouse
    // events through. Because isVisible() is also asked, the window has to be shown first;
    // otherwise the list is empty whatever was said.
    for (QLabel* l : w->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (l->testAttribute(Qt::WA_TransparentForMouseEvents) && l->isVisible())
            out << l->text();
    }
    return out;
}

} // namespace

// QtTest runs the private slots in declaration order, with init() before each data row as well.
// The server and the opened list are shared by all of them, so nothing may rely on what an earlier
// test left there.
class TestAuthFlows : public QObject
{
    Q_OBJECT

    LocalServer srv;
    // In order of opening, so opened[1] belongs to the second Google sign-in of the running test.
    QList<QUrl> opened;

    LocalServer::Mail lastMail(const QString& kind)
    {
        // Searched from the back, which gives the newest mail of the kind when the list holds
        // several in order of sending. With no match an empty Mail comes back, and the caller's
        // comparison of the recipient then fails.
        const QList<LocalServer::Mail> all = srv.mails();
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if (it->kind == kind)
                return *it;
        }
        return {};
    }
    // Opens a mailed link as the user's browser would; the status of the page.
    int follow(const QString& link) { return srv.get(link.mid(srv.base().size())).status; }
    // Replaces the service's answer to the next request of this action with a 200 and the given
    // JSON. The count of 1 uses it up: in resetAnswers the first "forgot" gets the canned answer
    // and the second one reaches the real service.
    static void answerWith(LocalServer& s, const QString& action, const QJsonObject& json)
    {
        LocalServer::Fault f = LocalServer::Fault::withStatus(200);
        f.json = json;
        QVERIFY(s.inject(action, 1, f));
    }

public slots:
    // A slot, so that the desktop services can call it, and a public one, because QtTest would run
    // a private slot as a test.
    void openUrl(const QUrl& url) { opened << url; }

private slots:
    void initTestCase()
    {
        // When this fails QtTest runs none of the tests, and the server's own error text says why.
        QVERIFY2(useLocalService(srv, this), qPrintable(srv.error()));
        Theme::apply(false);
    }
    // The handler leads to this object, so it is taken out before the object is destroyed.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }
    void init()
    {
        // Both sides have to start empty: the server loses the accounts, mails and faults of the
        // last test, and the client loses its session. A user name such as "alice" can then be
        // created again by another test.
        QVERIFY(srv.reset());
        Store::I().dropSession();
        // The user is also kept in the settings, which would carry the last test's user into the
        // next one.
        QSettings().remove(QStringLiteral("auth/user"));
        opened.clear();
    }

    void login_data()
    {
        // The same login both ways; the rows differ in whether the token also reaches the
        // settings.
        QTest::addColumn<bool>("remember");
        QTest::newRow("remembered") << true;
        QTest::newRow("this run only") << false;
    }
    void login()
    {
        QFETCH(bool, remember);
        const auto alice = srv.createUser(QStringLiteral("alice"), PW, QStringLiteral("alice@example.com"));
        Win w;
        // The blanks around the name are there to be trimmed: the account is "alice", and the
        // login has to find it.
        w.login(QStringLiteral("  alice "), PW, remember);
        QCOMPARE(w.signedIn.size(), 1);
        // A successful login empties the password field; a refused one leaves it, as loginRefused
        // checks.
        QCOMPARE(w.text("loginPass"), QString());
        QCOMPARE(Store::I().user.id, alice.id);
        // In both rows the token is held in memory, so the session works at once. The settings get
        // "auth/token" in the remembered row alone.
        QVERIFY(!Api::I().token.isEmpty());
        QCOMPARE(QSettings().contains(QStringLiteral("auth/token")), remember);
    }

    // A sign-in that asked to be remembered but cannot be (no keyring, or it refuses)
    // says so once; it never falls back to plain text. A keyring that first asks the
    // user to create or unlock it is waited for: nothing is said while it asks, and a
    // refusal is told only to the session that asked.
    void rememberAndTheKeyring_data()
    {
        QTest::addColumn<QString>("keyring"); // "answers", "none", "agrees late", "refuses late"
        QTest::addColumn<bool>("remember");
        QTest::addColumn<bool>("signOutFirst");
        // told expects exactly one toast at the end, kept expects "auth/token" in the settings.
        // They are never both true here: a kept sign-in has nothing to tell.
        QTest::addColumn<bool>("told");
        QTest::addColumn<bool>("kept");
        QTest::newRow("keyring answers") << "answers" << true << false << false << true;
        QTest::newRow("no keyring, remember") << "none" << true << false << true << false;
        // Nothing was to be saved, so the absent keyring is no news to the user: no toast and no
        // token in the settings.
        QTest::newRow("no keyring, this run only") << "none" << false << false << false << false;
        QTest::newRow("keyring asks, then agrees") << "agrees late" << true << false << false << true;
        QTest::newRow("keyring asks, then refuses") << "refuses late" << true << false << true << false;
        // The session that asked is gone when the keyring refuses, so the refusal must not appear
        // as a toast over the window.
        QTest::newRow("signed out before the refusal") << "refuses late" << true << true << false << false;
    }
    void rememberAndTheKeyring()
    {
        QFETCH(QString, keyring);
        QFETCH(bool, remember);
        QFETCH(bool, signOutFirst);
        QFETCH(bool, told);
        QFETCH(bool, kept);
        std::unique_ptr<SecretStore> store;
        HeldKeyring* held = nullptr;
        // The two "late" rows get a keyring that holds its answer until the test gives it. The
        // others answer at once, "none" with answers set to false.
        if (keyring.endsWith(QLatin1String("late"))) {
            auto h = std::make_unique<HeldKeyring>();
            // Taken before the move, since the keyring then belongs to the vault and the vault to
            // Api. The pointer is good for as long as that vault stays installed, which is until
            // the guard below runs.
            held = h.get();
            store = std::move(h);
        } else {
            auto m = std::make_unique<MemorySecretStore>();
            m->answers = keyring == QLatin1String("answers");
            store = std::move(m);
        }
        Api::I().setVault(std::make_unique<PadVault>(std::move(store)));
        // A failed QCOMPARE returns from the function in the middle, so the usual keyring is put
        // back by a guard on every way out. It is declared before the window and therefore runs
        // after the window is destroyed.
        const auto restore = qScopeGuard([] { memoryKeyring(); });
        srv.createUser(QStringLiteral("amy"), PW, QStringLiteral("amy@example.com"));
        Win w;
        // Needed for toastsOn, which counts visible labels only.
        w.w->show();
        w.login(QStringLiteral("amy"), PW, remember);
        QCOMPARE(w.signedIn.size(), 1);
        if (held) {
            // The login is already complete while the keyring still asks: signedIn has come, one
            // request waits, and neither a toast nor a stored token may exist yet.
            QCOMPARE(held->waiting(), 1);
            QTest::qWait(20);
            QVERIFY(toastsOn(w.w.get()).isEmpty());
            QVERIFY(!QSettings().contains(QStringLiteral("auth/token")));
            if (signOutFirst)
                Store::I().dropSession();
            // True stands for agreement, so "agrees late" passes true and "refuses late" false.
            // From here both late and immediate rows go through the same final checks.
            QVERIFY(held->answer(keyring == QLatin1String("agrees late")));
        }
        // Gives the toast time to appear, and in the rows that expect none, time to show up
        // wrongly.
        QTest::qWait(20);
        const QStringList toasts = toastsOn(w.w.get());
        // The exact count matters: a refusal told twice would fail as well as one not told at all.
        QCOMPARE(toasts.size(), told ? 1 : 0);
        if (told)
            QVERIFY(toasts.first().contains(QStringLiteral("로그인 상태를 저장할 수 없어요")));
        QCOMPARE(QSettings().contains(QStringLiteral("auth/token")), kept);
    }

    // Keyboard only: Tab reaches the login button with a visible ring; Space sends, and
    // while the request runs a second Space triggers nothing else (the next control
    // would be the Google button, which opens the browser); then the focus comes back.
    void keyboardThroughTheLoginPage()
    {
        srv.createUser(QStringLiteral("kay"), PW, QStringLiteral("kay@example.com"));
        Win w;
        w.w->show();
        w.w->activateWindow();
        // Without an active window focusWidget() is null, and the key events below would have
        // nowhere to go.
        QVERIFY(QTest::qWaitForWindowActive(w.w.get()));
        w.w->showLogin(QString(), true);
        QCOMPARE(QApplication::focusWidget(), w.c("loginUser"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("kay"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.c("loginPass"));
        // A wrong password keeps the window on the login page after the answer, so the message and
        // the return of the focus can be checked there.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("wrong-one"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.c("remember"));
        // The ring is drawn from the "kbfocus" property, which is set when the focus came by
        // keyboard and has to leave the old control when the focus moves on.
        QVERIFY(w.c("remember")->property("kbfocus").toBool());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        auto* button = w.c<QPushButton>("loginBtn");
        QCOMPARE(QApplication::focusWidget(), button);
        QVERIFY(button->property("kbfocus").toBool());
        QVERIFY(!w.c("remember")->property("kbfocus").toBool());
        QDir().mkpath(QStringLiteral("test-artifacts"));
        // The picture is for looking at; no check depends on it.
        w.w->grab().save(QStringLiteral("test-artifacts/signin-focus-ring.png"));

        // Holds the answer back for 600 ms, long enough for the second Space to fall inside the
        // running request.
        QVERIFY(srv.inject(QStringLiteral("login"), 1, LocalServer::Fault::delay(600)));
        QTest::keyClick(button, Qt::Key_Space);
        QVERIFY(!button->isEnabled());
        // A disabled widget cannot keep the focus, and by default Qt would pass it to the next
        // control in the tab order. The holder may also be null, in which case the key goes to the
        // window itself.
        QWidget* holder = QApplication::focusWidget();
        QVERIFY(holder != w.c("loginGoogle"));
        QTest::keyClick(holder ? holder : w.w.get(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 10000);
        QVERIFY(opened.isEmpty()); // no Google sign-in started
        QCOMPARE(w.text("loginMsg"), QStringLiteral("아이디 또는 비밀번호가 맞지 않아요."));
        // Once the button is enabled it has the focus again and the ring with it, so a keyboard
        // user can go on from the same place.
        QCOMPARE(QApplication::focusWidget(), button);
        QVERIFY(button->property("kbfocus").toBool());

        // The mouse gives no ring.
        QTest::mouseClick(w.c<QPushButton>("loginGoogle"), Qt::LeftButton);
        QVERIFY(!w.c("loginGoogle")->property("kbfocus").toBool());
        QVERIFY(!button->property("kbfocus").toBool());

        // Links get the ring too.
        button->setFocus(Qt::TabFocusReason);
        // Two steps from the login button: the first Tab goes to the control after it, the second
        // to the forgot link.
        QTest::keyClick(button, Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.c("forgotLink"));
        QVERIFY(w.c("forgotLink")->property("kbfocus").toBool());
        w.w->grab().save(QStringLiteral("test-artifacts/signin-focus-link.png"));
    }

    // Another page takes the typing at once in its first field.
    void pagesFocusTheirFirstField()
    {
        Win w;
        w.w->show();
        w.w->activateWindow();
        // As in the keyboard test, the focus can be asked for only once the window is active.
        QVERIFY(QTest::qWaitForWindowActive(w.w.get()));
        w.w->showLogin(QString(), true);
        w.c<QPushButton>("signupLink")->click();
        QCOMPARE(QApplication::focusWidget(), w.c("regUser"));
        // The keys go to whatever holds the focus, not to a named field, so the text in regUser
        // proves that typing arrives without a click.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("lou"));
        QCOMPARE(w.text("regUser"), QStringLiteral("lou"));
        w.w->showLogin(QString(), true);
        w.c<QPushButton>("forgotLink")->click();
        QCOMPARE(QApplication::focusWidget(), w.c("forgotUser"));
    }

    // An error line at the top of a card scrolled down (a low window) comes into view.
    void errorLineScrollsIntoView()
    {
        Win w;
        // At a height of 420 the registration card does not fit, which gives the scroll area
        // something to scroll.
        w.w->resize(980, 420);
        w.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.w.get()));
        w.c<QPushButton>("signupLink")->click();
        auto* scroll = w.w->findChild<QScrollArea*>();
        // The range is worked out when the layout runs, so it may still be 0 right after the page
        // change.
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
        // At the very bottom the message line at the top of the card is out of sight, the position
        // a user is in when pressing the button below a long form.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        auto* msg = w.c<QLabel>("regMsg");
        // Before the refusal the line may be hidden or merely scrolled away; either counts as not
        // seen.
        QVERIFY(msg->visibleRegion().isEmpty() || !msg->isVisible());
        // The form is sent empty, which brings a refusal and so the error line.
        QVERIFY(w.send("regBtn"));
        QVERIFY(msg->isVisible());
        QTRY_VERIFY(!msg->visibleRegion().isEmpty());
        // A non-empty visible region would be satisfied by a few pixels. The label's rectangle in
        // viewport coordinates has to lie wholly inside the viewport.
        const QRect inView(msg->mapTo(scroll->viewport(), QPoint(0, 0)), msg->size());
        QVERIFY(scroll->viewport()->rect().contains(inView));
    }

    void loginRefused()
    {
        srv.createUser(QStringLiteral("alice"), PW, QStringLiteral("alice@example.com"));
        Win w;
        w.login(QStringLiteral("alice"), QStringLiteral(" password1")); // spaces are part of it
        QCOMPARE(w.signedIn.size(), 0);
        QCOMPARE(w.text("loginMsg"), QStringLiteral("아이디 또는 비밀번호가 맞지 않아요."));
        QCOMPARE(w.cls("loginMsg"), QStringLiteral("msgerr"));
        // After a refusal the password stays as typed, so a slip can be corrected without starting
        // over.
        QCOMPARE(w.text("loginPass"), QStringLiteral(" password1"));
        QCOMPARE(w.c<QPushButton>("loginBtn")->text(), QStringLiteral("로그인"));
        // User id 0 means nobody is signed in; the tests use it in this sense throughout.
        QCOMPARE(Store::I().user.id, 0);
    }

    void unverifiedLogin()
    {
        // The last argument makes an account whose address is not verified. The service accepts
        // its password, but the window goes to the verification page and signedIn is not emitted.
        srv.createUser(QStringLiteral("bob"), PW, QStringLiteral("bob@example.com"), false);
        Win w;
        w.login(QStringLiteral("bob"), PW);
        QCOMPARE(w.signedIn.size(), 0);
        QVERIFY(w.shows("verifyPage"));
        QVERIFY(!w.shows("loginPage"));
        QCOMPARE(w.text("verifyInfo"), QStringLiteral("bob@example.com 으로 보낸 메일의 링크를 누르면 인증이 끝나요. "
                                                      "Vemra를 쓰려면 이메일 인증이 필요해요."));
        QCOMPARE(w.c<QPushButton>("changeEmail")->text(), QStringLiteral("이메일 주소 바꾸기"));
        // Coming here by login sends no message along, so the line is hidden. After a registration
        // the same page does show one.
        QCOMPARE(w.text("verifyMsg"), QStringLiteral("<hidden>"));
    }

    // A new user registers, is not verified yet, opens the mailed link and gets in.
    void registerAndVerify()
    {
        Win w;
        w.c<QPushButton>("signupLink")->click();
        // Name and address get blanks to be trimmed, the password gets blanks that must survive.
        // The end of the test logs in with and without them to tell the two rules apart.
        w.type("regUser", QStringLiteral("  newbie "));
        w.type("regEmail", QStringLiteral(" newbie@example.com  "));
        w.type("regPass", QStringLiteral(" two words "));
        w.type("regPass2", QStringLiteral(" two words "));
        w.c<QCheckBox>("regAgree")->setChecked(true);
        QVERIFY(w.send("regBtn"));
        QCOMPARE(w.c<QPushButton>("regBtn")->text(), QStringLiteral("동의하고 가입하기"));
        QVERIFY(w.shows("verifyPage"));
        QCOMPARE(w.text("verifyMsg"), QStringLiteral("인증 메일을 보냈어요. 메일함을 확인하세요."));
        QCOMPARE(w.cls("verifyMsg"), QStringLiteral("msgok"));
        // Success empties both password fields but leaves the name as it was typed, blanks
        // included. The trimmed form is in Store, which has it from the account.
        QCOMPARE(w.text("regPass"), QString());
        QCOMPARE(w.text("regPass2"), QString());
        QCOMPARE(w.text("regUser"), QStringLiteral("  newbie "));
        QCOMPARE(Store::I().user.name, QStringLiteral("newbie"));
        QCOMPARE(Store::I().user.email, QStringLiteral("newbie@example.com"));
        QCOMPARE(w.signedIn.size(), 0);

        // Asks the service again before the link was opened: the registration has a session, yet
        // the user is still unverified and signedIn stays at 0.
        QVERIFY(w.send("refreshBtn"));
        QCOMPARE(w.text("verifyMsg"), QStringLiteral("아직 인증되지 않았어요. 메일의 링크를 눌러 주세요."));
        QCOMPARE(w.cls("verifyMsg"), QStringLiteral("msgerr"));
        QCOMPARE(w.signedIn.size(), 0);

        const LocalServer::Mail mail = lastMail(QStringLiteral("verify"));
        QCOMPARE(mail.to, QStringLiteral("newbie@example.com"));
        // Requesting the link is what verifies the address on the service. The window learns of it
        // only through the next refresh.
        QCOMPARE(follow(mail.link), 200);
        QVERIFY(w.send("refreshBtn"));
        QCOMPARE(w.signedIn.size(), 1);
        QVERIFY(Store::I().user.verified);

        // The password went as typed, spaces and all.
        Store::I().dropSession();
        // A fresh Win starts its signedIn count at 0, apart from the sign-in counted above.
        Win again;
        again.login(QStringLiteral("newbie"), QStringLiteral("two words"));
        QCOMPARE(again.signedIn.size(), 0);
        again.login(QStringLiteral("newbie"), QStringLiteral(" two words "));
        QCOMPARE(again.signedIn.size(), 1);
    }

    void registerRefused_data()
    {
        QTest::addColumn<QString>("pass2");
        QTest::addColumn<bool>("agree");
        QTest::addColumn<QString>("error");
        // Each row breaks one rule and keeps the other, so the expected text can come from that
        // rule alone. The window sends such a form as it is, and the refusal is the service's
        // answer.
        QTest::newRow("passwords differ") << "password2" << true << "두 비밀번호가 같지 않아요.";
        QTest::newRow("no consent") << PW << false << "이용약관과 개인정보 처리방침에 동의해 주세요.";
    }
    void registerRefused()
    {
        QFETCH(QString, pass2);
        QFETCH(bool, agree);
        QFETCH(QString, error);
        Win w;
        w.c<QPushButton>("signupLink")->click();
        w.type("regUser", QStringLiteral("carol"));
        w.type("regEmail", QStringLiteral("carol@example.com"));
        w.type("regPass", PW);
        w.type("regPass2", pass2);
        w.c<QCheckBox>("regAgree")->setChecked(agree);
        QVERIFY(w.send("regBtn"));
        QVERIFY(w.shows("registerPage"));
        QCOMPARE(w.text("regMsg"), error);
        QCOMPARE(w.cls("regMsg"), QStringLiteral("msgerr"));
        // A refused registration leaves both passwords in place, in contrast to a successful one.
        QCOMPARE(w.text("regPass"), PW);
        QCOMPARE(w.text("regPass2"), pass2);
        QCOMPARE(Store::I().user.id, 0);
    }

    void registerMailNotSent()
    {
        const QJsonObject user{{"id", 77}, {"name", "dan"}, {"email", "dan@example.com"}, {"verified", false}};
        // The account was made but its mail did not go out. The answer is canned, so the form can
        // be sent empty.
        answerWith(srv, QStringLiteral("register"), {{"token", "tok"}, {"user", user}, {"verify_sent", false}});
        Win w;
        w.c<QPushButton>("signupLink")->click();
        QVERIFY(w.send("regBtn"));
        QVERIFY(w.shows("verifyPage"));
        QCOMPARE(w.text("verifyMsg"), QStringLiteral("인증 메일을 보내지 못했어요. 잠시 뒤 아래에서 다시 보내 주세요."));
        // Not an error line: the account exists and the user is on the right page, from which the
        // mail can be sent again.
        QCOMPARE(w.cls("verifyMsg"), QStringLiteral("msgok"));
        QCOMPARE(w.signedIn.size(), 0);
    }

    // The reset link from the outbox sets a new password, with which the login works.
    void resetPassword()
    {
        srv.createUser(QStringLiteral("erin"), PW, QStringLiteral("erin@example.com"));
        Win w;
        w.w->showLogin(QString(), true);
        // The name typed on the login page is taken over by the forgot page, so the request below
        // can be sent without typing it again.
        w.type("loginUser", QStringLiteral(" erin "));
        w.c<QPushButton>("forgotLink")->click();
        QVERIFY(w.shows("forgotPage"));
        QVERIFY(w.send("forgotBtn"));
        // Form and result share one page; an accepted request swaps the first for the second.
        QVERIFY(w.c("forgotForm")->isHidden());
        QVERIFY(!w.c("forgotDone")->isHidden());
        QCOMPARE(w.text("forgotDoneText"),
                 QStringLiteral("입력한 정보와 일치하는 계정이 있으면, 가입한 이메일로 비밀번호 재설정 링크를 보냈어요. "
                                "메일함(스팸함 포함)을 확인하세요.\n\n링크는 60분 동안 유효해요. 메일의 링크에서 새 "
                                "비밀번호를 정한 뒤 앱에서 로그인하세요."));

        const LocalServer::Mail mail = lastMail(QStringLiteral("reset"));
        QCOMPARE(mail.to, QStringLiteral("erin@example.com"));
        // The mailed link carries the token in its "t" parameter.
        const QString token = QUrlQuery(QUrl(mail.link)).queryItemValue(QStringLiteral("t"));
        // The window has no field for the new password, so the test posts the form of the
        // service's page directly. The token is percent-encoded, since a raw "&" or "+" in it
        // would change meaning in a form body.
        const auto set = srv.post(QStringLiteral("reset.php"),
                                  "t=" + QUrl::toPercentEncoding(token) + "&password=newsecret9&password2=newsecret9",
                                  "application/x-www-form-urlencoded");
        QCOMPARE(set.status, 200);

        w.c<QPushButton>("forgotDoneBtn")->click();
        QVERIFY(w.shows("loginPage"));
        // First the old password, which must no longer work, then the new one; the running count
        // goes from 0 to 1.
        w.login(QStringLiteral("erin"), PW);
        QCOMPARE(w.signedIn.size(), 0);
        w.login(QStringLiteral("erin"), QStringLiteral("newsecret9"));
        QCOMPARE(w.signedIn.size(), 1);
    }

    void resetAnswers_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("validity");
        // The minutes count only when they are a JSON number: 15 is shown as 15, while a missing
        // value and the text "15" both fall back to 60.
        QTest::newRow("minutes given") << QJsonObject{{"minutes", 15}} << "링크는 15분 동안 유효해요.";
        QTest::newRow("no minutes") << QJsonObject{{"message", "ok"}} << "링크는 60분 동안 유효해요.";
        QTest::newRow("minutes as text") << QJsonObject{{"minutes", "15"}} << "링크는 60분 동안 유효해요.";
    }
    void resetAnswers()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, validity);
        answerWith(srv, QStringLiteral("forgot"), answer);
        Win w;
        w.c<QPushButton>("forgotLink")->click();
        QVERIFY(w.send("forgotBtn"));
        QVERIFY(w.text("forgotDoneText").contains(validity));

        // Back through the forgot link the form shows again; a refusal keeps it.
        w.c<QPushButton>("forgotBack")->click();
        w.c<QPushButton>("forgotLink")->click();
        QVERIFY(!w.c("forgotForm")->isHidden());
        // The canned answer was used up by the first press, so this request meets the real rules
        // of the service.
        QVERIFY(w.send("forgotBtn")); // empty: the service refuses
        QCOMPARE(w.text("forgotMsg"), QStringLiteral("아이디 또는 이메일을 입력하세요."));
        QVERIFY(!w.c("forgotForm")->isHidden());
    }

    void changeAddress()
    {
        srv.createUser(QStringLiteral("fay"), PW, QStringLiteral("fay@example.com"), false);
        Win w;
        w.login(QStringLiteral("fay"), PW);
        QVERIFY(w.shows("verifyPage"));

        // Opening and closing the box puts the current address in, both times.
        w.c<QPushButton>("changeEmail")->click();
        QVERIFY(!w.c("emailBox")->isHidden());
        QCOMPARE(w.text("verifyEmail"), QStringLiteral("fay@example.com"));
        // Closing the box throws away what was typed: "typo" is gone and the address in use stands
        // there again.
        w.type("verifyEmail", QStringLiteral("typo"));
        w.c<QPushButton>("changeEmail")->click();
        QVERIFY(w.c("emailBox")->isHidden());
        QCOMPARE(w.text("verifyEmail"), QStringLiteral("fay@example.com"));
        w.c<QPushButton>("changeEmail")->click();

        // A refused address leaves the box open with the error line, so the entry can be corrected
        // in place.
        w.type("verifyEmail", QStringLiteral("not an address"));
        QVERIFY(w.send("saveEmailBtn"));
        QCOMPARE(w.text("verifyMsg"), QStringLiteral("이메일 주소를 확인해 주세요."));
        QCOMPARE(w.cls("verifyMsg"), QStringLiteral("msgerr"));
        QVERIFY(!w.c("emailBox")->isHidden());

        // An accepted one is trimmed, closes the box, replaces the address in Store and in the
        // page's text, and causes a new verification mail to it.
        w.type("verifyEmail", QStringLiteral("  fay.new@example.com "));
        QVERIFY(w.send("saveEmailBtn"));
        QVERIFY(w.c("emailBox")->isHidden());
        QCOMPARE(Store::I().user.email, QStringLiteral("fay.new@example.com"));
        QVERIFY(w.text("verifyInfo").startsWith(QStringLiteral("fay.new@example.com 으로 보낸")));
        QCOMPARE(w.text("verifyMsg"), QStringLiteral("인증 메일을 보냈어요. 메일함을 확인하세요."));
        QCOMPARE(w.cls("verifyMsg"), QStringLiteral("msgok"));
        QCOMPARE(lastMail(QStringLiteral("verify")).to, QStringLiteral("fay.new@example.com"));

        // A user without an address is asked for one.
        User none = Store::I().user;
        // Changes a copy and applies it through Store, because showVerify builds its text from the
        // user held there. With no address the sentence about the mail drops out and the button
        // asks for an address.
        none.email.clear();
        Store::I().applyUser(none);
        w.w->showVerify(QString());
        QCOMPARE(w.text("verifyInfo"), QStringLiteral("Vemra를 쓰려면 이메일 인증이 필요해요."));
        QCOMPARE(w.c<QPushButton>("changeEmail")->text(), QStringLiteral("이메일 입력"));
        QVERIFY(w.c("emailBox")->isHidden()); // showVerify leaves the box alone
    }

    // An ok answer to the address change that carries no user keeps the one we have
    // (never user 0 under a live token) and asks the server for it again.
    void addressAnswerWithoutUser()
    {
        const LocalServer::Account jo = srv.createUser(QStringLiteral("jo"), PW, QStringLiteral("jo@example.com"), false);
        Win w;
        w.login(QStringLiteral("jo"), PW);
        QVERIFY(w.shows("verifyPage"));
        // Empties the service's request log after the login, so a "me" found later was caused by
        // the address change.
        QVERIFY(srv.clearRequests());
        answerWith(srv, QStringLiteral("verify_email"), {{"message", "보냈어요"}});
        w.c<QPushButton>("changeEmail")->click();
        w.type("verifyEmail", QStringLiteral("jo2@example.com"));
        QVERIFY(w.send("saveEmailBtn"));
        QCOMPARE(Store::I().user.id, jo.id);
        // The cached user is compared too: a user 0 written there would come back at the next
        // start even if the one in memory were right.
        QCOMPARE(Store::I().cachedUser().id, jo.id);
        QVERIFY(!Api::I().token.isEmpty());
        QCOMPARE(w.text("verifyMsg"), QStringLiteral("보냈어요"));
        auto askedMe = [this] {
            const QList<LocalServer::Request> all = srv.requests();
            return std::any_of(all.begin(), all.end(), [](const LocalServer::Request& r) { return r.action == QLatin1String("me"); });
        };
        // The "me" goes out after the button is enabled again, so it is waited for, and the 50 ms
        // after it let its answer be applied.
        QTRY_VERIFY(askedMe());
        QTest::qWait(50);
        QCOMPARE(Store::I().user.email, QStringLiteral("jo@example.com")); // what "me" says
        QVERIFY(w.shows("verifyPage"));
    }

    // Resending, and what an answer of "verified" leads to: the notebook opens unless the
    // following "me" says otherwise; a failed "me" does not hold the user back.
    void resend()
    {
        srv.createUser(QStringLiteral("gus"), PW, QStringLiteral("gus@example.com"), false);
        Win w;
        w.login(QStringLiteral("gus"), PW);
        QVERIFY(w.send("resendBtn"));
        QCOMPARE(w.text("verifyMsg"), QStringLiteral("인증 메일을 다시 보냈어요. 메일함을 확인하세요."));
        QCOMPARE(w.cls("verifyMsg"), QStringLiteral("msgok"));
        QVERIFY(w.send("resendBtn")); // too soon
        QCOMPARE(w.text("verifyMsg"), QStringLiteral("방금 메일을 보냈어요. 잠시 뒤 다시 시도하세요."));
        QCOMPARE(w.cls("verifyMsg"), QStringLiteral("msgerr"));

        // "verified", but the service still holds the address as unverified.
        answerWith(srv, QStringLiteral("verify_resend"), {{"verified", true}});
        QVERIFY(w.send("resendBtn"));
        // The verified answer enables the button first and "me" corrects the page afterwards,
        // hence the wait. Since "me" says unverified, no sign-in follows.
        QTRY_COMPARE(w.text("verifyMsg"), QStringLiteral("아직 인증되지 않았어요. 메일의 링크를 눌러 주세요."));
        QCOMPARE(w.signedIn.size(), 0);

        // With the address now verified, the service itself answers the resend with "verified";
        // only the "me" after it is made to fail.
        QVERIFY(srv.markVerified(QStringLiteral("gus")));
        QVERIFY(srv.inject(QStringLiteral("me"), 1, LocalServer::Fault::withStatus(503, "json", "점검 중")));
        QVERIFY(w.send("resendBtn"));
        QTRY_COMPARE(w.signedIn.size(), 1);
        // No "me" has confirmed it, so the flag was set on the user already held. The cached copy
        // has it too, and the rest of the user, such as the name, is unchanged.
        QVERIFY(Store::I().user.verified);
        QCOMPARE(Store::I().cachedUser().verified, true);
        QCOMPARE(Store::I().user.name, QStringLiteral("gus"));
    }

    // A "me" that ends the session (401) after "verified" opens nothing.
    void resendThenSessionEnds()
    {
        srv.createUser(QStringLiteral("ike"), PW, QStringLiteral("ike@example.com"), false);
        Win w;
        w.login(QStringLiteral("ike"), PW);
        answerWith(srv, QStringLiteral("verify_resend"), {{"verified", true}});
        // Unlike the 503 in resend(), a 401 means the session is over, so the user is dropped and
        // must not be let in on the strength of the earlier answer.
        QVERIFY(srv.inject(QStringLiteral("me"), 1, LocalServer::Fault::withStatus(401)));
        QVERIFY(w.send("resendBtn"));
        QTRY_COMPARE(Store::I().user.id, 0);
        // Leaves time for a signedIn that should not come.
        QTest::qWait(50);
        QCOMPARE(w.signedIn.size(), 0);
    }

    void logoutFromVerify()
    {
        srv.createUser(QStringLiteral("hal"), PW, QStringLiteral("hal@example.com"), false);
        Win w;
        w.login(QStringLiteral("hal"), PW);
        QVERIFY(w.shows("verifyPage"));
        // Plants an old message on the login page and leaves it again. After the logout the page
        // has to come up without it.
        w.w->showLogin(QStringLiteral("old"), true);
        w.w->showVerify(QString());
        w.c<QPushButton>("logoutLink")->click();
        QTRY_VERIFY(w.shows("loginPage"));
        QCOMPARE(w.text("loginMsg"), QStringLiteral("<hidden>"));
        QCOMPARE(Store::I().user.id, 0);
        QVERIFY(Api::I().token.isEmpty());
        // Logging out removes the cached user as well, so a later start does not find one.
        QVERIFY(!QSettings().contains(QStringLiteral("auth/user")));
    }

    // The window is gone before the answer: nothing happens, nothing is signed in.
    void lateAnswers_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("button");
        QTest::newRow("login") << "login" << "loginBtn";
        QTest::newRow("register") << "register" << "regBtn";
        QTest::newRow("forgot") << "forgot" << "forgotBtn";
        // No button: building the window sends the configuration request by itself.
        QTest::newRow("config") << "config" << "";
    }
    void lateAnswers()
    {
        QFETCH(QString, action);
        QFETCH(QString, button);
        srv.createUser(QStringLiteral("ivy"), PW, QStringLiteral("ivy@example.com"));
        // Comes before the window is built, because the "config" request leaves during
        // construction.
        QVERIFY(srv.inject(action, 1, LocalServer::Fault::delay(300)));
        auto w = std::make_unique<Win>();
        // Fills in the forms of every row at once, so each button has valid input and its request
        // really goes out.
        w->type("loginUser", QStringLiteral("ivy"));
        w->type("loginPass", PW);
        w->type("regUser", QStringLiteral("ivy2"));
        w->type("regEmail", QStringLiteral("ivy2@example.com"));
        w->type("regPass", PW);
        w->type("regPass2", PW);
        w->c<QCheckBox>("regAgree")->setChecked(true);
        w->type("forgotUser", QStringLiteral("ivy"));
        if (!button.isEmpty())
            w->c<QPushButton>(button.toLatin1().constData())->click();
        // Destroys the window about 300 ms before its answer arrives; the handling of the answer
        // must not touch the window or its controls after this.
        w.reset();
        // 700 ms against a delay of 300 leaves some 400 ms for the late answer to come in and do
        // harm, if it could.
        QTest::qWait(700);
        QCOMPARE(Store::I().user.id, 0);
        QVERIFY(Api::I().token.isEmpty());
    }

    // Google through the window, the test playing the browser.
    void googleSignUp()
    {
        Win w;
        w.w->showLogin(QString(), true);
        // Ticked in advance to check further down that the sign-up page clears it: consent has to
        // be given anew for each sign-up.
        w.c<QCheckBox>("gsAgree")->setChecked(true);
        w.c<QPushButton>("loginGoogle")->click();
        QTRY_COMPARE(opened.size(), 1);
        QCOMPARE(w.text("loginMsg"), QStringLiteral("<hidden>"));
        QVERIFY(successPage(page(ask(listenerPort(opened[0]), viaStandIn(srv, opened[0])))));
        QTRY_VERIFY(w.shows("googleSignupPage"));
        QCOMPARE(w.text("gsInfo"), QStringLiteral("student@example.com 으로 새 계정을 만들어요."));
        QCOMPARE(w.text("gsUser"), QStringLiteral("student"));
        QVERIFY(!w.c<QCheckBox>("gsAgree")->isChecked());
        for (const char* m : {"loginMsg", "regMsg", "forgotMsg", "gsMsg", "verifyMsg"})
            QCOMPARE(w.text(m), QStringLiteral("<hidden>"));

        QVERIFY(w.send("gsBtn")); // no consent yet: refused, the token kept for another try
        QCOMPARE(w.text("gsMsg"), QStringLiteral("이용약관과 개인정보 처리방침에 동의해 주세요."));
        w.type("gsUser", QStringLiteral("  stud "));
        w.c<QCheckBox>("gsAgree")->setChecked(true);
        // The second try works without another trip through the browser, which shows that the
        // refused one did not use up the ID token.
        QVERIFY(w.send("gsBtn"));
        QCOMPARE(w.signedIn.size(), 1);
        QCOMPARE(Store::I().user.name, QStringLiteral("stud"));
        QVERIFY(Store::I().user.google);
    }

    void googleAnswers_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("where");
        // "signup" alone decides the page, even when it is not an object; address and name are
        // then empty.
        QTest::newRow("sign-up that is no object") << QJsonObject{{"signup", 5}} << "googleSignupPage";
        QTest::newRow("refused") << QJsonObject() << "registerPage";
    }
    void googleAnswers()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, where);
        // An empty answer is this test's sign for the refused row, which needs a 401 and not a
        // canned 200.
        if (answer.isEmpty())
            QVERIFY(srv.inject(QStringLiteral("google"), 1, LocalServer::Fault::withStatus(401, "json", "만료됐어요")));
        else
            answerWith(srv, QStringLiteral("google"), answer);
        Win w;
        w.c<QPushButton>("signupLink")->click();
        w.c<QPushButton>("regGoogle")->click();
        QTRY_COMPARE(opened.size(), 1);
        QVERIFY(successPage(page(ask(listenerPort(opened[0]), viaStandIn(srv, opened[0])))));
        QTRY_VERIFY(w.shows(where.toLatin1().constData()));
        if (answer.isEmpty()) {
            // The refusal appears on the page where the sign-in was started, here the registration
            // page with its own message line.
            QTRY_COMPARE(w.text("regMsg"), QStringLiteral("만료됐어요"));
            QCOMPARE(w.cls("regMsg"), QStringLiteral("msgerr"));
        } else {
            // The leading blank is what remains of the sentence when the address in front of it is
            // empty.
            QCOMPARE(w.text("gsInfo"), QStringLiteral(" 으로 새 계정을 만들어요."));
            QCOMPARE(w.text("gsUser"), QString());
            // Cancel leads back to the login page.
            w.c<QPushButton>("gsCancel")->click();
            QVERIFY(w.shows("loginPage"));
        }
    }

    // A second press while the browser part runs ends the first sign-in on its page.
    void googleTwice()
    {
        Win w;
        w.w->showLogin(QString(), true);
        w.c<QPushButton>("loginGoogle")->click();
        QTRY_COMPARE(opened.size(), 1);
        w.c<QPushButton>("loginGoogle")->click();
        // Compared without waiting: the first sign-in is cancelled during the click itself, while
        // the second browser page opens a little later.
        QCOMPARE(w.text("loginMsg"), QStringLiteral("Google 로그인을 취소했어요."));
        QCOMPARE(w.cls("loginMsg"), QStringLiteral("msgok"));
        QTRY_COMPARE(opened.size(), 2);
        // The first listener is closed, so a browser page left over from that attempt can no
        // longer reach the app.
        QCOMPARE(ask(listenerPort(opened[0]), "/favicon.ico"), QByteArray("refused"));

        // The second goes on; the user denies it in the browser.
        QVERIFY(failurePage(page(ask(listenerPort(opened[1]), "/?error=access_denied&state=" + stateOf(opened[1])))));
        QTRY_COMPARE(w.text("loginMsg"), QStringLiteral("Google 로그인을 취소했어요."));

        // A sign-in running when the window goes ends with it.
        w.c<QPushButton>("loginGoogle")->click();
        QTRY_COMPARE(opened.size(), 3);
        // Read before the window goes, so that the port can still be tried afterwards.
        const quint16 p = listenerPort(opened[2]);
        // Destroys the window but not the Win around it; its helpers must not be used after this
        // line.
        w.w.reset();
        QCOMPARE(ask(p, "/favicon.ico"), QByteArray("refused"));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc file has to be included here, after
// the class.
VEMRA_TEST_WIDGETS_MAIN(TestAuthFlows)
#include "test_authflows.moc"
