// The sign-in window's frame and conventions: language button and menu, footer links,
// the Google-button rule, page switching, message lines, the login checks that never
// reach the network, and the exact requests the pages send. The flows against the real
// service are in test_authflows.
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

#include <functional>

#include "account/authwindow.h"
#include "app/i18n.h"
#include "app/theme.h"
#include "data/store.h"
#include "buildconfig.h"
#include "tests/account/loopback.h"
#include "tests/support/child.h"
#include "tests/support/fakehttp.h"
#include "tests/support/popups.h"
#include "tests/support/storefixture.h"
#include "tests/support/testmain.h"

namespace {

// Runs AuthWindow against FakeHttp, whose handler a test sets to choose the answers, and reads
// back the requests that arrived. Building a window sends a configuration request at once, so
// tests call settle() before they count requests or act on the result. init() empties the request
// list, the handler and the opened addresses and returns to Korean, which the expected texts rely
// on. Store's configuration is not reset there; tests that depend on it clear it themselves.
FakeHttp::Reply json(int status, const QJsonObject& body)
{
    FakeHttp::Reply r;
    r.status = status;
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return r;
}

// A body that is empty or no JSON object gives an empty object, so comparing with {} does not show
// that something was sent.
QJsonObject bodyOf(const FakeHttp::Request& r)
{
    return QJsonDocument::fromJson(r.body).object();
}

// Joins the names of all pages showing, so two at once give "loginPage,forgotPage" and fail a
// comparison with one name, and none gives an empty string. It asks isHidden(), which works in a
// window that was never shown.
QString visiblePage(AuthWindow& w)
{
    QString seen;
    for (const char* n : {"loginPage", "registerPage", "forgotPage", "googleSignupPage", "verifyPage"}) {
        if (!child<QWidget>(&w, n)->isHidden())
            seen += (seen.isEmpty() ? QString() : QStringLiteral(",")) + QLatin1String(n);
    }
    return seen;
}

// Picks the entry with this text from the menu that is about to open; closes it in any case.
void pickFromMenu(const QString& text)
{
    // Has to be called before the click that opens the menu. The text is captured by value because
    // the lambda runs after this function has returned.
    whenMenuOpen([text](QMenu* m) {
        for (QAction* a : m->actions()) {
            if (a->text() == text)
                a->trigger();
        }
        m->close();
    });
}

} // namespace

class TestAuthWindow : public QObject
{
    Q_OBJECT

    FakeHttp* srv = nullptr;
    // Filled by openUrl in place of a browser being started, and emptied before each test.
    QList<QUrl> opened;

public slots:
    // Called by name through the URL handler, so it must be a slot; being public keeps QtTest from
    // running it as a test.
    void openUrl(const QUrl& url) { opened << url; }

private:
    // Waits for the configuration request of a new window to be answered: the
    // server has it, and the client has handled the reply (replies go once handled).
    void settle(int requests)
    {
        // The number is the total since init(), not the new ones: a second window in the same test
        // settles at 2.
        QTRY_COMPARE(srv->requests.size(), requests);
        QTRY_VERIFY(Api::I().nam.findChildren<QNetworkReply*>().isEmpty());
    }

private slots:
    void initTestCase()
    {
        // The test object is the parent and deletes the server; the pointer itself owns nothing.
        srv = new FakeHttp(this);
        // Set before the first window is built, so its requests already go to the fake.
        qputenv("VEMRA_API_BASE", srv->base().toUtf8());
        memoryKeyring();
        Theme::apply(false);
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
    }
    void init()
    {
        srv->requests.clear();
        // Drops the last test's handler, whose captured references point to variables that no
        // longer exist.
        srv->handler = {};
        opened.clear();
        // Store, Api and the language are shared by the whole run, and other tests here leave the
        // language at French or Arabic.
        I18n::setLang(QStringLiteral("ko"));
    }
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }

    void frame_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("tip");
        QTest::newRow("ko") << "ko" << "한국어" << "언어 · Language";
        QTest::newRow("en alone") << "en" << "English" << "언어"; // no table: the source text
        QTest::newRow("de") << "de" << "Deutsch" << "언어 · Language";
    }
    void frame()
    {
        QFETCH(QString, lang);
        QFETCH(QString, caption);
        QFETCH(QString, tip);
        // Before the window is built, since caption and tip are checked as they stand after
        // construction.
        I18n::setLang(lang);
        AuthWindow w;
        QCOMPARE(w.objectName(), QStringLiteral("page"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Vemra"));
        QCOMPARE(w.size(), QSize(980, 760));
        auto* b = child<QPushButton>(&w, "langBtn");
        QCOMPARE(b->text(), caption);
        QCOMPARE(b->toolTip(), tip);
        // No page shows before the caller picks one.
        QCOMPARE(visiblePage(w), QString());

        // The links take the language at the moment they are clicked.
        I18n::setLang(QStringLiteral("fr"));
        child<QPushButton>(&w, "termsLink")->click();
        child<QPushButton>(&w, "privacyLink")->click();
        QCOMPARE(opened.size(), 2);
        // The window was built in another language, yet the address says "fr": the language is
        // read at the click.
        QCOMPARE(opened[0].toString(), srv->base() + QStringLiteral("terms.php?lang=fr"));
        QCOMPARE(opened[1].toString(), srv->base() + QStringLiteral("privacy.php?lang=fr"));
    }

    void languageMenu()
    {
        AuthWindow w;
        w.show();
        QSignalSpy changed(&w, &AuthWindow::langChanged);
        auto* b = child<QPushButton>(&w, "langBtn");

        pickFromMenu(QStringLiteral("한국어"));
        b->click();
        // Choosing the language already in use must not emit langChanged; the wait gives a stray
        // signal time to arrive.
        QTest::qWait(20);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(I18n::code(), QStringLiteral("ko"));

        pickFromMenu(QStringLiteral("العربية"));
        b->click();
        QTRY_COMPARE(changed.size(), 1);
        QCOMPARE(I18n::code(), QStringLiteral("ar"));
        // The choice is written to the settings as well, so it outlasts the window.
        QCOMPARE(QSettings().value(QStringLiteral("lang")).toString(), QStringLiteral("ar"));
    }

    void googleButtons_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("config");
        QTest::addColumn<bool>("login");
        QTest::addColumn<bool>("reg");
        // The rule behind the rows: with no configuration both buttons show. Once one is loaded,
        // both need a client id that is text, and the registration button also needs
        // allow_register not to be false; leaving it out counts as allowed.
        QTest::newRow("never loaded") << 500 << QJsonObject() << true << true;
        QTest::newRow("client id") << 200 << QJsonObject{{"google_client_id", "abc"}} << true << true;
        QTest::newRow("register closed") << 200 << QJsonObject{{"google_client_id", "abc"}, {"allow_register", false}}
                                         << true << false;
        QTest::newRow("no client id") << 200 << QJsonObject{{"allow_register", true}} << false << false;
        QTest::newRow("client id not text") << 200 << QJsonObject{{"google_client_id", 7}} << false << false;
    }
    void googleButtons()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, config);
        QFETCH(bool, login);
        QFETCH(bool, reg);
        // Store outlives the rows, and a failed load keeps what it holds, so without this the
        // "never loaded" row would see the configuration of an earlier test.
        Store::I().config = {};
        srv->handler = [&](const FakeHttp::Request&) { return json(status, config); };
        AuthWindow w;
        // Visible until the configuration has answered.
        QVERIFY(!child<QPushButton>(&w, "loginGoogle")->isHidden());
        QVERIFY(!child<QPushButton>(&w, "regGoogle")->isHidden());
        // The handler has run and the reply is dealt with, so the buttons have their final state.
        settle(1);
        QCOMPARE(srv->requests[0].query(QStringLiteral("a")), QStringLiteral("config"));
        QCOMPARE(!child<QPushButton>(&w, "loginGoogle")->isHidden(), login);
        QCOMPARE(!child<QPushButton>(&w, "regGoogle")->isHidden(), reg);
    }

    // A failed configuration keeps the one held; the keep-me-logged-in figure is read
    // when a window is built, from what an earlier window loaded.
    void configCarriesOver()
    {
        Store::I().config = {};
        srv->handler = [](const FakeHttp::Request&) {
            return json(200, {{"google_client_id", ""}, {"remember_days", 14}});
        };
        {
            AuthWindow first;
            // Nothing is loaded yet, so the label falls back to 30 days.
            QCOMPARE(child<QCheckBox>(&first, "remember")->text(), QStringLiteral("로그인 상태 유지 (30일)"));
            QVERIFY(child<QCheckBox>(&first, "remember")->isChecked());
            settle(1);
            // The text is not updated when the answer comes.
            QCOMPARE(child<QCheckBox>(&first, "remember")->text(), QStringLiteral("로그인 상태 유지 (30일)"));
        }
        srv->handler = [](const FakeHttp::Request&) { return json(503, {}); };
        AuthWindow second;
        // The 14 comes from the first window's answer, held in Store. This window's own request
        // has not been answered at this point.
        QCOMPARE(child<QCheckBox>(&second, "remember")->text(), QStringLiteral("로그인 상태 유지 (14일)"));
        settle(2);
        // The 503 did not clear the configuration: its empty client id still hides the button.
        QVERIFY(child<QPushButton>(&second, "loginGoogle")->isHidden());
    }

    void pagesAndMessages()
    {
        AuthWindow w;
        settle(1);
        // The second argument picks the class of the line, "msgerr" for true and "msgok" for
        // false; with an empty text the line is hidden and the argument makes no difference.
        w.showLogin(QStringLiteral("로그인이 필요해요"), true);
        QCOMPARE(visiblePage(w), QStringLiteral("loginPage"));
        auto* loginMsg = child<QLabel>(&w, "loginMsg");
        QVERIFY(!loginMsg->isHidden());
        QCOMPARE(loginMsg->property("cls").toString(), QStringLiteral("msgerr"));
        QCOMPARE(loginMsg->text(), QStringLiteral("로그인이 필요해요"));
        w.showLogin(QStringLiteral("안내"), false);
        QCOMPARE(loginMsg->property("cls").toString(), QStringLiteral("msgok"));
        w.showLogin(QString(), true);
        QVERIFY(loginMsg->isHidden());

        // Typed values survive page changes; every message line hides on a switch.
        child<QLineEdit>(&w, "loginUser")->setText(QStringLiteral(" kim "));
        // Puts a message on the login page first, so that its hiding on the switch to the forgot
        // page can be seen.
        w.showLogin(QStringLiteral("x"), true);
        child<QPushButton>(&w, "forgotLink")->click();
        QCOMPARE(visiblePage(w), QStringLiteral("forgotPage"));
        QVERIFY(loginMsg->isHidden());
        // The name is carried over exactly as typed; trimming happens when a request is built.
        QCOMPARE(child<QLineEdit>(&w, "forgotUser")->text(), QStringLiteral(" kim "));
        QVERIFY(!child<QWidget>(&w, "forgotForm")->isHidden());
        QVERIFY(child<QWidget>(&w, "forgotDone")->isHidden());
        child<QPushButton>(&w, "forgotBack")->click();
        child<QPushButton>(&w, "signupLink")->click();
        QCOMPARE(visiblePage(w), QStringLiteral("registerPage"));
        child<QPushButton>(&w, "regLoginLink")->click();
        QCOMPARE(visiblePage(w), QStringLiteral("loginPage"));
        QCOMPARE(child<QLineEdit>(&w, "loginUser")->text(), QStringLiteral(" kim "));

        // The verification page keeps its own message when it is shown again.
        w.showVerify(QStringLiteral("보냈어요"));
        auto* verifyMsg = child<QLabel>(&w, "verifyMsg");
        QVERIFY(!verifyMsg->isHidden());
        QCOMPARE(verifyMsg->property("cls").toString(), QStringLiteral("msgok"));
        w.showVerify(QString());
        QVERIFY(verifyMsg->isHidden());
    }

    void loginChecks_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("pass");
        QTest::addColumn<bool>("sent");
        QTest::newRow("both empty") << "" << "" << false;
        // The user name is trimmed before the test for empty, the password is not. Three spaces
        // are therefore no name, but they are a password and go to the service.
        QTest::newRow("user of spaces") << "   " << "secret" << false;
        QTest::newRow("no password") << "kim" << "" << false;
        QTest::newRow("password of spaces") << "kim" << "   " << true;
    }
    void loginChecks()
    {
        QFETCH(QString, user);
        QFETCH(QString, pass);
        QFETCH(bool, sent);
        srv->handler = [](const FakeHttp::Request& r) {
            return r.query(QStringLiteral("a")) == QLatin1String("login") ? json(401, {{"error", "틀렸어요"}})
                                                                          : json(200, {});
        };
        AuthWindow w;
        settle(1);
        w.showLogin(QString(), true);
        child<QLineEdit>(&w, "loginUser")->setText(user);
        child<QLineEdit>(&w, "loginPass")->setText(pass);
        auto* button = child<QPushButton>(&w, "loginBtn");
        button->click();
        auto* msg = child<QLabel>(&w, "loginMsg");
        if (!sent) {
            QTest::qWait(50);
            // The single request is the configuration's; the check failed in the window and
            // nothing was sent.
            QCOMPARE(srv->requests.size(), 1);
            QCOMPARE(msg->text(), QStringLiteral("아이디와 비밀번호를 입력하세요."));
            QVERIFY(!msg->isHidden());
            return;
        }
        // Checked before events are processed again, so the answer cannot have been handled yet.
        QVERIFY(!button->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("처리 중…"));
        QTRY_VERIFY(button->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("로그인"));
        QCOMPARE(msg->text(), QStringLiteral("틀렸어요"));
        QCOMPARE(child<QLineEdit>(&w, "loginPass")->text(), pass);
        // A 401 to a login is an ordinary failure.
        QCOMPARE(Store::I().user.id, 0);
    }

    // Names and addresses go trimmed, passwords exactly as typed, every field present.
    void requestBodies()
    {
        // Keeps the last body for each action, so every form can be compared after its button is
        // enabled again.
        QMap<QString, QJsonObject> sent;
        srv->handler = [&](const FakeHttp::Request& r) {
            sent.insert(r.query(QStringLiteral("a")), bodyOf(r));
            // Refusing everything keeps the window from changing its session or page, and the
            // forms can be sent one after another.
            return json(400, {{"error", "no"}});
        };
        AuthWindow w;
        settle(1);
        auto wait = [](QPushButton* b) { QTRY_VERIFY(b->isEnabled()); };
        const QString device = Api::I().device();

        child<QLineEdit>(&w, "loginUser")->setText(QStringLiteral(" \tkim  "));
        child<QLineEdit>(&w, "loginPass")->setText(QStringLiteral(" p w "));
        child<QCheckBox>(&w, "remember")->setChecked(false);
        child<QLineEdit>(&w, "loginPass")->returnPressed(); // Return sends like the button
        wait(child<QPushButton>(&w, "loginBtn"));
        QCOMPARE(sent.value("login"), (QJsonObject{{"username", "kim"}, {"password", " p w "}, {"remember", false},
                                                   {"device", device}}));

        child<QLineEdit>(&w, "regUser")->setText(QStringLiteral("  lee "));
        child<QLineEdit>(&w, "regEmail")->setText(QStringLiteral(" lee@example.com "));
        child<QLineEdit>(&w, "regPass")->setText(QStringLiteral(" a "));
        child<QLineEdit>(&w, "regPass2")->setText(QStringLiteral("b "));
        child<QPushButton>(&w, "regBtn")->click();
        wait(child<QPushButton>(&w, "regBtn"));
        // The passwords differ and the consent is missing, and still the form goes out: those
        // checks are the service's, whose text "no" then shows in regMsg.
        QCOMPARE(sent.value("register"),
                 (QJsonObject{{"username", "lee"}, {"email", "lee@example.com"}, {"password", " a "},
                              {"password2", "b "}, {"agree", false}, {"device", device}}));
        QCOMPARE(child<QLabel>(&w, "regMsg")->text(), QStringLiteral("no"));

        child<QLineEdit>(&w, "forgotUser")->setText(QStringLiteral("   "));
        child<QLineEdit>(&w, "forgotUser")->returnPressed();
        wait(child<QPushButton>(&w, "forgotBtn"));
        // Unlike the login, a blank name here is sent, as an empty string after trimming.
        QCOMPARE(sent.value("forgot"), (QJsonObject{{"username", ""}}));

        child<QLineEdit>(&w, "verifyEmail")->setText(QStringLiteral(" new@example.com\n"));
        child<QPushButton>(&w, "saveEmailBtn")->click();
        wait(child<QPushButton>(&w, "saveEmailBtn"));
        QCOMPARE(sent.value("verify_email"), (QJsonObject{{"email", "new@example.com"}}));

        child<QPushButton>(&w, "resendBtn")->click();
        wait(child<QPushButton>(&w, "resendBtn"));
        // Needed beside the comparison below, because value() also gives an empty object for an
        // action that was not requested.
        QVERIFY(sent.contains("verify_resend"));
        QCOMPARE(sent.value("verify_resend"), QJsonObject());
    }

    // The Google route with this fake in the service's and Google's place: the token
    // request carries none of the client's headers, and the ID token kept for the
    // sign-up survives a refused attempt.
    void googleRequests()
    {
        QList<FakeHttp::Request> seen;
        srv->handler = [&](const FakeHttp::Request& r) {
            seen << r;
            const QString a = r.query(QStringLiteral("a"));
            // Tested by path first, since the token request goes to the place of Google and has no
            // "a" parameter.
            if (r.target.startsWith("/oauth/token"))
                return json(200, {{"id_token", "idt"}});
            if (a == QLatin1String("google_nonce"))
                return json(200, {{"nonce", "n 1&"}});
            if (a == QLatin1String("google"))
                return json(200, {{"signup", QJsonObject{{"email", "s@example.com"}, {"username", "sug"}}}});
            if (a == QLatin1String("google_signup"))
                return json(409, {{"error", "taken"}});
            return json(200, {});
        };
        // A token in place while nobody is signed in, so that an authorization header leaking into
        // the token request would be noticed.
        Api::I().token = QStringLiteral("bearer-secret");
        AuthWindow w;
        settle(1);
        w.showLogin(QString(), true);
        child<QPushButton>(&w, "loginGoogle")->click();
        QTRY_COMPARE(opened.size(), 1);
        // The blank and the "&" in the nonce come back whole only if it was encoded in the
        // address.
        QCOMPARE(QUrlQuery(opened[0]).queryItemValue(QStringLiteral("nonce"), QUrl::FullyDecoded), QStringLiteral("n 1&"));
        QCOMPARE(opened[0].toString(QUrl::RemoveQuery), srv->base() + QStringLiteral("oauth/authorize"));
        // Kept for the token request, which has to repeat the same redirect address.
        const QString redirect = QUrlQuery(opened[0]).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
        // The code arrives encoded and means "a/b c". The app decodes it and encodes it again for
        // the token request, so form[0] must show the same a%2Fb%20c.
        QVERIFY(successPage(page(ask(listenerPort(opened[0]), "/?code=a%2Fb%20c&state=" + stateOf(opened[0])))));
        QTRY_COMPARE(visiblePage(w), QStringLiteral("googleSignupPage"));

        // Points into seen, so it is used before the sign-up attempts below append to the list.
        const FakeHttp::Request* tokenReq = nullptr;
        for (const auto& r : seen) {
            if (r.target == "/oauth/token")
                tokenReq = &r;
        }
        QVERIFY(tokenReq);
        QCOMPARE(tokenReq->method, QByteArray("POST"));
        QCOMPARE(tokenReq->headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
        QVERIFY(!tokenReq->headers.contains("authorization"));
        // Qt's own defaults may go along, not the client's language and agent.
        QVERIFY(tokenReq->headers.value("accept-language") != QByteArray("ko"));
        QVERIFY(!tokenReq->headers.value("user-agent").startsWith("VemraApp"));
        const QList<QByteArray> form = tokenReq->body.split('&');
        // Six parts come out only if an "&" inside a value was encoded; the order of the fields is
        // checked too.
        QCOMPARE(form.size(), 6);
        QCOMPARE(form[0], QByteArray("code=a%2Fb%20c"));
        QCOMPARE(form[1], "client_id=" + QUrl::toPercentEncoding(QStringLiteral(VEMRA_GOOGLE_CLIENT_ID)));
        QCOMPARE(form[2], "client_secret=" + QUrl::toPercentEncoding(QStringLiteral(VEMRA_GOOGLE_CLIENT_SECRET)));
        QCOMPARE(form[3], "redirect_uri=" + QUrl::toPercentEncoding(redirect));
        QCOMPARE(form[4], QByteArray("grant_type=authorization_code"));
        QVERIFY(form[5].startsWith("code_verifier="));
        // "code_verifier=" is 14 characters long, followed by a verifier of 64.
        QCOMPARE(form[5].size(), 14 + 64);
        // The last request so far is the one that hands the ID token to the service.
        QCOMPARE(bodyOf(seen.last()), (QJsonObject{{"id_token", "idt"}, {"device", Api::I().device()}}));

        child<QLineEdit>(&w, "gsUser")->setText(QStringLiteral(" sug2 "));
        // The second round is the point: after a 409 the same ID token must go out again, without
        // another visit to the browser.
        for (int i = 0; i < 2; ++i) {
            child<QPushButton>(&w, "gsBtn")->click();
            QTRY_VERIFY(child<QPushButton>(&w, "gsBtn")->isEnabled());
            QCOMPARE(bodyOf(seen.last()), (QJsonObject{{"id_token", "idt"}, {"username", "sug2"}, {"agree", false},
                                                       {"device", Api::I().device()}}));
            QCOMPARE(child<QLabel>(&w, "gsMsg")->text(), QStringLiteral("taken"));
        }
        // Api is shared with the other tests, which expect no token.
        Api::I().token.clear();
    }
};

// Supplies main() for this test program; the moc file follows because the class is defined in this
// .cpp.
VEMRA_TEST_WIDGETS_MAIN(TestAuthWindow)
#include "test_authwindow.moc"
