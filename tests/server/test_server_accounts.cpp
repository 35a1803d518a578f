// Accounts through real HTTP: registration rules, sign-in and sessions, verification and
// password reset through the outbox, and the account actions.
#include <QJsonArray>
#include <QUrlQuery>

#include "tests/support/localserver.h"
#include "tests/support/testmain.h"

namespace {

// Builds a complete registration body, so a test can spoil one field and leave the rest valid.
// Consent goes in as a JSON boolean, and the device text holds a non-ASCII dot, which sends UTF-8
// through each registration made with it.
QJsonObject reg(const QString& name, const QString& email, const QString& pw, const QString& pw2, bool agree)
{
    return {{"username", name}, {"email", email},  {"password", pw},
            {"password2", pw2}, {"agree", agree}, {"device", "Linux PC · test (host)"}};
}

// The token query value of a mail link, and the path it points to below the base.
QString linkPath(const LocalServer& srv, const QString& link)
{
    // The base ends in a slash, so base + "verify.php?t=abc" becomes "verify.php?t=abc", the
    // relative form that get() is given here. A link that does not begin with the base yields a
    // null string instead of a path, so a mail pointing at another host cannot pass as a local
    // one.
    return link.startsWith(srv.base()) ? link.mid(srv.base().size()) : QString();
}

} // namespace

// Runs all its tests against one server process state held in srv, which is started once and reset
// before each test. That is why tests can reuse names such as "ned" and count mails from zero.
// Sessions, mails and the clock are reached through srv, so within a test the order of calls
// matters: a clock step affects whatever was issued before it.
class TestServerAccounts : public QObject
{
    Q_OBJECT

    LocalServer srv;

private slots:
    // Qt Test calls this once before the first test; when it fails, the tests are not run, so a
    // server that did not start shows up as one message from srv.error().
    void initTestCase() { QVERIFY2(srv.start(), qPrintable(srv.error())); }
    // Runs before each test function and also before each data row, so the eight refusal rows
    // below do not see each other's accounts.
    void init() { QVERIFY(srv.reset()); }

    void configNamesTheSettingsTheClientReads()
    {
        // Fetched without a token: the client needs these settings before anyone has signed in.
        const auto r = srv.fetch("config");
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json.value("google_client_id").toString(), QStringLiteral("vemra-local-client"));
        // The fallback is the opposite of the expected value, so a missing key or one of another
        // type fails instead of passing by default. Many checks below use the same trick.
        QCOMPARE(r.json.value("allow_register").toBool(false), true);
        QCOMPARE(r.json.value("remember_days").toInt(), 30);
    }

    // Each row spoils one thing in an otherwise valid body, so the status can be put down to that
    // one rule. 400 marks input that is wrong in itself, 409 a valid name that clashes with a
    // stored account.
    void registerRefusesWhatTheClientDoesNotCheck_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("short password") << reg("alice", "a@example.com", "short", "short", true) << 400;
        QTest::newRow("passwords differ") << reg("alice", "a@example.com", "password1", "password2", true) << 400;
        QTest::newRow("no consent") << reg("alice", "a@example.com", "password1", "password1", false) << 400;
        QTest::newRow("bad email") << reg("alice", "not-an-address", "password1", "password1", true) << 400;
        // Two characters are refused, while other tests register "fay" and "gus"; the shortest
        // accepted name therefore has three.
        QTest::newRow("name too short") << reg("al", "a@example.com", "password1", "password1", true) << 400;
        QTest::newRow("name with space") << reg("al ice", "a@example.com", "password1", "password1", true) << 400;
        // The address differs from the one bob has, so the clash can come from the name alone, and
        // it has to be found without regard to case.
        QTest::newRow("name taken, other case") << reg("BOB", "b@example.com", "password1", "password1", true) << 409;
        QJsonObject agreeAsText = reg("alice", "a@example.com", "password1", "password1", true);
        // insert() replaces the boolean under the same key. The JSON string "true" must not count
        // as consent; the server has to check the type and not just the content.
        agreeAsText.insert("agree", "true");
        QTest::newRow("agree as text") << agreeAsText << 400;
    }
    void registerRefusesWhatTheClientDoesNotCheck()
    {
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        // Created for each row because init() has emptied the server, though just the "name taken"
        // row needs it. createUser() puts nothing in the outbox, which the mail count of zero at
        // the end relies on.
        QVERIFY(!srv.createUser("bob", "password1", "bob@example.com").token.isEmpty());
        const auto r = srv.call("register", body);
        QCOMPARE(r.status, status);
        QVERIFY(!r.json.value("error").toString().isEmpty());
        // A refusal must neither open a session nor send mail, so both are checked besides the
        // status.
        QVERIFY(!r.json.contains("token"));
        QCOMPARE(srv.mails().size(), 0);
    }

    void registerSignsInUnverifiedAndMailsALink()
    {
        // Name and address carry spaces that are to be trimmed; the password carries one that is
        // to be kept, which the two logins at the end tell apart.
        const auto r = srv.call("register", reg("  alice ", " alice@example.com ", "pass word ", "pass word ", true));
        QCOMPARE(r.status, 200);
        const QString token = r.json.value("token").toString();
        // A base64url character holds 6 bits: 256 / 6 is 42.7, rounded up to 43, with no padding
        // characters.
        QCOMPARE(token.size(), 43); // 256 bits in base64url
        // The request did not mention "remember", so this pins the default for a new registration.
        QCOMPARE(r.json.value("remember").toBool(false), true);
        QCOMPARE(r.json.value("verify_sent").toBool(), true);
        const QJsonObject user = r.json.value("user").toObject();
        QCOMPARE(user.value("name").toString(), QStringLiteral("alice"));
        QCOMPARE(user.value("email").toString(), QStringLiteral("alice@example.com"));
        QCOMPARE(user.value("verified").toBool(true), false);
        QCOMPARE(user.value("google").toBool(true), false);
        QVERIFY(user.value("id").toInteger() > 0);
        QVERIFY(!user.value("created").toString().isEmpty());

        const auto mails = srv.mails();
        QCOMPARE(mails.size(), 1);
        QCOMPARE(mails[0].to, QStringLiteral("alice@example.com"));
        QCOMPARE(mails[0].kind, QStringLiteral("verify"));
        // The link must be absolute and begin with the base, because linkPath() strips exactly
        // that prefix in the tests that open it.
        QVERIFY(mails[0].link.startsWith(srv.base() + "verify.php?t="));
        QVERIFY(mails[0].expiry > mails[0].sent);

        // The password was kept as typed, spaces included.
        QCOMPARE(srv.call("login", {{"username", "alice"}, {"password", "pass word"}}).status, 401);
        QCOMPARE(srv.call("login", {{"username", "alice"}, {"password", "pass word "}}).status, 200);
    }

    void loginLogoutAndTheSessionItCarries()
    {
        srv.createUser("carol", "password1", "carol@example.com");
        const auto bad = srv.call("login", {{"username", "carol"}, {"password", "password2"}});
        QCOMPARE(bad.status, 401);
        QVERIFY(!bad.json.value("error").toString().isEmpty());
        // An unknown name and a wrong password must give the same status and the same error text;
        // otherwise the answer would reveal which names have accounts.
        const auto unknown = srv.call("login", {{"username", "nobody"}, {"password", "password1"}});
        QCOMPARE(unknown.status, 401);
        QCOMPARE(unknown.json.value("error"), bad.json.value("error"));

        // The leading space and the capital test that login trims the name and ignores its case.
        // The later "me" answer shows the stored spelling "carol", not what was typed here.
        const auto once = srv.call("login", {{"username", " Carol"}, {"password", "password1"}, {"remember", false}});
        QCOMPARE(once.status, 200);
        QCOMPARE(once.json.value("remember").toBool(true), false);
        const QString token = once.json.value("token").toString();
        QCOMPARE(srv.fetch("me", token).json.value("user").toObject().value("name").toString(), QStringLiteral("carol"));

        // A session that is not remembered ends within a day; a remembered one lasts the
        // remember days.
        const QString kept = srv.call("login", {{"username", "carol"}, {"password", "password1"}})
                                 .json.value("token").toString();
        // The clock is moved in milliseconds, here 25 hours: one hour past the day that the first
        // session gets, and well within the 30 days of the second, whose login left "remember"
        // out.
        QVERIFY(srv.advanceClock(25LL * 3600 * 1000));
        QCOMPARE(srv.fetch("me", token).status, 401);
        QCOMPARE(srv.fetch("me", kept).status, 200);
        // 25 hours and 29 days make 30 days and 1 hour since the login. The session was used at
        // hour 25; had that use renewed it for 30 days, it would still be alive now, so the term
        // counts from the login.
        QVERIFY(srv.advanceClock(29LL * 24 * 3600 * 1000));
        QCOMPARE(srv.fetch("me", kept).status, 401);

        // Both earlier sessions have expired by now, so logout needs a fresh one to show that it
        // is the logout which ends it.
        const QString t2 = srv.call("login", {{"username", "carol"}, {"password", "password1"}})
                               .json.value("token").toString();
        QCOMPARE(srv.call("logout", {}, t2).status, 200);
        QCOMPARE(srv.fetch("me", t2).status, 401);
        // Logging out a session that is already gone is no error.
        QCOMPARE(srv.call("logout", {}, t2).status, 200);
        // Even with no token at all logout succeeds, so a client can call it without first
        // checking whether it still has a session.
        QCOMPARE(srv.call("logout", {}).status, 200);
    }

    void meAnswersUserAndStats()
    {
        // The last argument creates the account unverified. Such a session may still read "me", in
        // contrast to "list", which answers it with 403.
        const auto a = srv.createUser("dave", "password1", "dave@example.com", false);
        const auto r = srv.fetch("me", a.token);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json.value("user").toObject().value("verified").toBool(true), false);
        const QJsonObject stats = r.json.value("stats").toObject();
        // With -1 as the fallback, a missing counter cannot pass for a real zero.
        QCOMPARE(stats.value("items").toInt(-1), 0);
        QCOMPARE(stats.value("folders").toInt(-1), 0);
        QCOMPARE(stats.value("bytes").toInt(-1), 0);
        QCOMPARE(stats.value("quota_mb").toInt(), 500);
        QCOMPARE(srv.fetch("me").status, 401);
        QCOMPARE(srv.fetch("me", "not-a-token").status, 401);
    }

    void errorsSpeakTheRequestsLanguage()
    {
        // The token is invalid in both calls, so they fail alike and differ in the header alone.
        // With no language given, the text is Korean. Both texts are compared whole, so a change
        // of wording on the server must be repeated here.
        const auto ko = srv.fetch("me", "x");
        const auto en = srv.fetch("me", "x", {}, {{"Accept-Language", "en"}});
        QCOMPARE(ko.status, 401);
        QCOMPARE(en.status, 401);
        QCOMPARE(ko.json.value("error").toString(), QStringLiteral("로그인이 필요해요."));
        QCOMPARE(en.json.value("error").toString(), QStringLiteral("Please log in."));
    }

    void verificationThroughTheOutboxLink()
    {
        const auto r = srv.call("register", reg("erin", "erin@example.com", "password1", "password1", true));
        const QString token = r.json.value("token").toString();
        // The session is valid but the address is not yet proven, hence 403 and not 401. The
        // "verify" flag in the body lets a client tell this case from other refusals and ask for
        // verification instead of a new login.
        QCOMPARE(srv.fetch("list", token).status, 403);
        QCOMPARE(srv.fetch("list", token).json.value("verify"), QJsonValue(true));

        // value(0) gives a default-constructed mail when the outbox is empty, so a missing mail
        // ends in a failed comparison and not in an out-of-range access.
        const QString link = srv.mails().value(0).link;
        // Opened without a session token: the token in the link is the whole proof, so the link
        // works in a browser that is not signed in. The answer is a page for a person, not JSON.
        const auto page = srv.get(linkPath(srv, link));
        QCOMPARE(page.status, 200);
        QVERIFY(page.header("content-type").startsWith("text/html"));
        // The session from the registration picks up the new state at once; no second login is
        // needed before "list" opens up.
        QCOMPARE(srv.fetch("me", token).json.value("user").toObject().value("verified").toBool(), true);
        QCOMPARE(srv.fetch("list", token).status, 200);
        // Single use.
        QCOMPARE(srv.get(linkPath(srv, link)).status, 400);
        // A token that never existed gets the same status as one already used.
        QCOMPARE(srv.get("verify.php?t=made-up").status, 400);
    }

    void verificationLinkExpires()
    {
        const auto r = srv.call("register", reg("fay", "fay@example.com", "password1", "password1", true));
        // 25 hours is past the life of a verification link, so the page answers 400 and the
        // account stays unverified. The session is still good, since registration opens a
        // remembered one.
        QVERIFY(srv.advanceClock(25LL * 3600 * 1000));
        QCOMPARE(srv.get(linkPath(srv, srv.mails().value(0).link)).status, 400);
        QCOMPARE(srv.fetch("me", r.json.value("token").toString()).json.value("user").toObject().value("verified").toBool(),
                 false);
    }

    void resendIsRateLimitedAndVerifiedAccountsSaySo()
    {
        const auto r = srv.call("register", reg("gus", "gus@example.com", "password1", "password1", true));
        const QString token = r.json.value("token").toString();
        // The registration has just sent a mail, and that one already starts the wait, so the very
        // first resend is refused.
        const auto soon = srv.call("verify_resend", {}, token);
        QCOMPARE(soon.status, 429);
        QVERIFY(!soon.json.value("error").toString().isEmpty());
        // 61 seconds step over the wait by a second, with no real waiting in the test.
        QVERIFY(srv.advanceClock(61 * 1000));
        const auto again = srv.call("verify_resend", {}, token);
        QCOMPARE(again.status, 200);
        QCOMPARE(again.json.value("verified").toBool(true), false);
        QVERIFY(!again.json.value("message").toString().isEmpty());
        // One mail from the registration and one from the accepted resend; the refused call in
        // between added none.
        QCOMPARE(srv.mails().size(), 2);

        // Sets the state on the server directly, so the link is not opened and no mail is
        // involved.
        QVERIFY(srv.markVerified("gus"));
        // The clock has not moved since the last mail, yet the answer is 200 and not 429: the
        // check for a verified account has to come before the rate limit. Nothing is sent, so the
        // count stays at 2.
        const auto done = srv.call("verify_resend", {}, token);
        QCOMPARE(done.status, 200);
        QCOMPARE(done.json.value("verified").toBool(), true);
        QCOMPARE(srv.mails().size(), 2);
    }

    void verifyEmailChangesTheAddressOfAnUnverifiedAccount()
    {
        const auto r = srv.call("register", reg("hal", "typo@exmaple.com", "password1", "password1", true));
        const QString token = r.json.value("token").toString();
        const QString oldLink = srv.mails().value(0).link;
        QVERIFY(srv.advanceClock(61 * 1000)); // past the wait between mails
        // An unverified account takes the new address at once, trimmed, and without asking for the
        // password. A verified one goes through account_email, where the change waits for the
        // link.
        const auto changed = srv.call("verify_email", {{"email", " hal@example.com "}}, token);
        QCOMPARE(changed.status, 200);
        QCOMPARE(changed.json.value("user").toObject().value("email").toString(), QStringLiteral("hal@example.com"));
        QVERIFY(!changed.json.value("message").toString().isEmpty());
        QCOMPARE(srv.mails().size(), 2);
        // The outbox lists mails in the order they were sent: index 0 is the registration mail,
        // index 1 the one to the corrected address.
        QCOMPARE(srv.mails().value(1).to, QStringLiteral("hal@example.com"));

        // The link sent to the mistyped address no longer proves anything.
        QCOMPARE(srv.get(linkPath(srv, oldLink)).status, 400);
        QCOMPARE(srv.get(linkPath(srv, srv.mails().value(1).link)).status, 200);
        // The link has just verified the account, so this route is closed now although the session
        // is valid; the call after it has no session at all and gets 401.
        QCOMPARE(srv.call("verify_email", {{"email", "other@example.com"}}, token).status, 400);
        QCOMPARE(srv.call("verify_email", {{"email", "x@example.com"}}).status, 401);
    }

    void forgotAnswersAlikeAndTheResetFlowWorks()
    {
        const auto a = srv.createUser("ivy", "password1", "ivy@example.com");
        // The "username" field takes a name or an address; the call after it uses an address that
        // no account has.
        const auto byName = srv.call("forgot", {{"username", "ivy"}});
        const auto nobody = srv.call("forgot", {{"username", "nobody@example.com"}});
        QCOMPARE(byName.status, 200);
        QCOMPARE(nobody.status, 200);
        // The raw bodies are compared, so not even a stray field or a different text may show
        // whether the account exists. The difference is visible in the outbox alone, which holds
        // one mail for two requests.
        QCOMPARE(byName.body, nobody.body);
        QCOMPARE(byName.json.value("minutes").toInt(), 60);
        QCOMPARE(srv.mails().size(), 1);
        const auto mail = srv.mails().value(0);
        QCOMPARE(mail.kind, QStringLiteral("reset"));
        QCOMPARE(mail.to, QStringLiteral("ivy@example.com"));
        // Both times are in milliseconds; 3600000 is the 60 minutes promised in the answer. A
        // deviation of less than a second is accepted.
        QVERIFY(qAbs(mail.expiry - mail.sent - 3600000) < 1000);

        const QString path = linkPath(srv, mail.link);
        QVERIFY(path.startsWith("reset.php?t="));
        const QString t = QUrlQuery(QUrl(mail.link)).queryItemValue("t");
        // Showing the form must not use up the token, since the submissions below still need it.
        const auto form = srv.get(path);
        QCOMPARE(form.status, 200);
        QVERIFY(form.body.contains("name=\"password\""));

        // Posts the form the way a browser would, with the token in the body. It reuses the same
        // token each time, so the calls depend on their order: the refused ones first, then the
        // one that spends it.
        auto submit = [&](const QString& pw, const QString& pw2) {
            QUrlQuery q;
            q.addQueryItem("t", t);
            q.addQueryItem("password", pw);
            q.addQueryItem("password2", pw2);
            return srv.post("reset.php", q.toString(QUrl::FullyEncoded).toUtf8(), "application/x-www-form-urlencoded");
        };
        // Too short and not matching: both are refused but leave the token valid, so a user can
        // correct a typing mistake without asking for another mail.
        QCOMPARE(submit("short", "short").status, 400);
        QCOMPARE(submit("newpassword1", "newpassword2").status, 400);
        QCOMPARE(submit("newpassword1", "newpassword1").status, 200);
        // The link is spent, the old password and every session are gone.
        QCOMPARE(submit("newpassword3", "newpassword3").status, 400);
        // This session was opened before the reset and belongs to the same account; a forgotten
        // password may be a stolen one, so it must not outlive the change.
        QCOMPARE(srv.fetch("me", a.token).status, 401);
        QCOMPARE(srv.call("login", {{"username", "ivy"}, {"password", "password1"}}).status, 401);
        QCOMPARE(srv.call("login", {{"username", "ivy"}, {"password", "newpassword1"}}).status, 200);
    }

    void resetLinkExpiresAfterAnHour()
    {
        srv.createUser("jay", "password1", "jay@example.com");
        QCOMPARE(srv.call("forgot", {{"username", "jay@example.com"}}).status, 200);
        // One minute past the 60. The form page itself is refused already, before a password can
        // be typed.
        QVERIFY(srv.advanceClock(61LL * 60 * 1000));
        QCOMPARE(srv.get(linkPath(srv, srv.mails().value(0).link)).status, 400);
    }

    void passwordChangeKeepsOnlyThisSession()
    {
        const auto a = srv.createUser("kim", "password1", "kim@example.com");
        // A second session of the same account, as from another device; it is the one that must
        // end.
        const QString other = srv.call("login", {{"username", "kim"}, {"password", "password1"}})
                                  .json.value("token").toString();
        // A wrong current password gives 400 and not 401, because 401 would tell the client that
        // its session is gone.
        QCOMPARE(srv.call("account_password", {{"current", "wrong-one"}, {"new", "password2"}, {"new2", "password2"}},
                          a.token)
                     .status,
                 400);
        QCOMPARE(srv.call("account_password", {{"current", "password1"}, {"new", "pw2"}, {"new2", "pw2"}}, a.token)
                     .status,
                 400);
        const auto ok = srv.call("account_password",
                                 {{"current", "password1"}, {"new", "password2"}, {"new2", "password2"}}, a.token);
        QCOMPARE(ok.status, 200);
        QVERIFY(!ok.json.value("message").toString().isEmpty());
        // The caller goes on with the same token; the change does not hand out a new one to switch
        // to.
        QCOMPARE(srv.fetch("me", a.token).status, 200);
        QCOMPARE(srv.fetch("me", other).status, 401);
        QCOMPARE(srv.call("login", {{"username", "kim"}, {"password", "password2"}}).status, 200);
    }

    // Wrong passwords are throttled by user name: after five, even the right one waits,
    // with a delay that grows; a success clears the count. Other names are not held up.
    void wrongPasswordsAreThrottled()
    {
        srv.createUser("max", "password1", "max@example.com");
        srv.createUser("ned", "password1", "ned@example.com");
        auto login = [this](const QString& name, const QString& pw) {
            return srv.call("login", {{"username", name}, {"password", pw}});
        };
        // Each of the five failures still gets 401; the fifth starts the delay, which is met by
        // the next try.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(login("max", "wrong").status, 401);
        // The password is right, so 429 shows that the delay is checked first. The wait of one
        // second is given both in the text and in the Retry-After header.
        const auto held = login("max", "password1");
        QCOMPARE(held.status, 429);
        QVERIFY(held.json.value("error").toString().contains("1"));
        QCOMPARE(held.header("retry-after"), QByteArray("1"));
        QCOMPARE(login(" MAX ", "password1").status, 429); // the same account
        QCOMPARE(login("ned", "password1").status, 200);

        // 1.1 seconds step past the first delay. The next wrong password is let through to the
        // check, fails, and raises the delay to two seconds.
        QVERIFY(srv.advanceClock(1100));
        QCOMPARE(login("max", "wrong").status, 401);
        QCOMPARE(login("max", "password1").status, 429); // now two seconds
        // Measured from the last failure, this makes 1.1 seconds, still under 2; the next step
        // makes 2.1 and the login passes. The two held tries in between neither count as failures
        // nor restart the delay, or the last one would still be held.
        QVERIFY(srv.advanceClock(1100));
        QCOMPARE(login("max", "password1").status, 429);
        QVERIFY(srv.advanceClock(1000));
        QCOMPARE(login("max", "password1").status, 200);
        // One wrong password after a success costs nothing: the next try passes with no clock
        // step. Had the old count been kept, this would have been the seventh failure.
        QCOMPARE(login("max", "wrong").status, 401); // counted afresh
        QCOMPARE(login("max", "password1").status, 200);
    }

    // A password changed in the program ends every reset link asked for before.
    void passwordChangeEndsResetLinks()
    {
        const auto a = srv.createUser("oli", "password1", "oli@example.com");
        QCOMPARE(srv.call("forgot", {{"username", "oli"}}).status, 200);
        const QString link = linkPath(srv, srv.mails().value(0).link);
        // Shows that the link works before the change and that looking at the form does not spend
        // it, so the 400 below can come from the password change alone.
        QCOMPARE(srv.get(link).status, 200);
        QCOMPARE(srv.call("account_password", {{"current", "password1"}, {"new", "password2"}, {"new2", "password2"}},
                          a.token)
                     .status,
                 200);
        QCOMPARE(srv.get(link).status, 400);
    }

    // Mails to a new address count against the account as the resend does: a new
    // address each time does not get more of them.
    void newAddressesShareTheMailLimit()
    {
        const auto r = srv.call("register", reg("pia", "pia@example.com", "password1", "password1", true));
        const QString token = r.json.value("token").toString();
        // The registration mail has started the wait, so a new address is held back just as a
        // resend would be.
        QCOMPARE(srv.call("verify_email", {{"email", "pia2@example.com"}}, token).status, 429);
        QVERIFY(srv.advanceClock(61 * 1000));
        QCOMPARE(srv.call("verify_email", {{"email", "pia2@example.com"}}, token).status, 200);
        // The accepted change a moment ago sent a mail and started the wait again.
        QCOMPARE(srv.call("verify_email", {{"email", "pia3@example.com"}}, token).status, 429);

        // Registration was bypassed here, so no earlier mail counts against this account and its
        // first change goes through at once.
        const auto b = srv.createUser("quin", "password1", "quin@example.com");
        QCOMPARE(srv.call("account_email", {{"email", "q1@example.com"}, {"current", "password1"}}, b.token).status, 200);
        QCOMPARE(srv.call("account_email", {{"email", "q2@example.com"}, {"current", "password1"}}, b.token).status, 429);
        // The registration, pia2 and q1 make three; the three refused calls sent nothing.
        QCOMPARE(srv.mails().size(), 3);
    }

    void accountEmailChangesOnlyWhenTheLinkIsOpened()
    {
        const auto a = srv.createUser("lee", "password1", "lee@example.com");
        QCOMPARE(srv.call("account_email", {{"email", "new@example.com"}, {"current", "nope"}}, a.token).status, 400);
        // The password is right here; the refusal is for an address the account already has.
        QCOMPARE(srv.call("account_email", {{"email", "lee@example.com"}, {"current", "password1"}}, a.token).status,
                 400);
        const auto r = srv.call("account_email", {{"email", "new@example.com"}, {"current", "password1"}}, a.token);
        QCOMPARE(r.status, 200);
        QVERIFY(!r.json.value("message").toString().isEmpty());
        // The request alone changes nothing: the old address stays in force until the new one is
        // proven, so a mistyped address cannot cut the owner off from password mails.
        QCOMPARE(srv.fetch("me", a.token).json.value("user").toObject().value("email").toString(),
                 QStringLiteral("lee@example.com"));
        // This is the first mail in the outbox, so the two refused requests sent none. It goes to
        // the new address, which is the one to be proven.
        const auto mail = srv.mails().value(0);
        QCOMPARE(mail.kind, QStringLiteral("email"));
        QCOMPARE(mail.to, QStringLiteral("new@example.com"));
        QCOMPARE(srv.get(linkPath(srv, mail.link)).status, 200);
        const QJsonObject user = srv.fetch("me", a.token).json.value("user").toObject();
        QCOMPARE(user.value("email").toString(), QStringLiteral("new@example.com"));
        QCOMPARE(user.value("verified").toBool(), true);
    }

    void accountDeleteNeedsNameAndPasswordAndRemovesEverything()
    {
        const auto a = srv.createUser("mia", "password1", "mia@example.com");
        const auto b = srv.createUser("ned", "password1", "ned@example.com");
        // Both accounts use the folder id "f1". Ids belong to an account, so the deletion must not
        // catch the folder of the other one.
        QCOMPARE(srv.call("put_folder", {{"id", "f1"}, {"name", "x"}}, a.token).status, 200);
        QCOMPARE(srv.call("put_folder", {{"id", "f1"}, {"name", "y"}}, b.token).status, 200);

        // The confirmation must match the name exactly, case included, although login accepts "
        // Carol" for "carol". Deleting is meant to take a deliberate step.
        QCOMPARE(srv.call("account_delete", {{"confirm", "MIA"}, {"current", "password1"}}, a.token).status, 400);
        QCOMPARE(srv.call("account_delete", {{"confirm", "mia"}, {"current", "password2"}}, a.token).status, 400);
        QCOMPARE(srv.call("account_delete", {{"confirm", "mia"}, {"current", "password1"}}, a.token).status, 200);
        QCOMPARE(srv.fetch("me", a.token).status, 401);
        QCOMPARE(srv.call("login", {{"username", "mia"}, {"password", "password1"}}).status, 401);
        // The name is free again and the new account starts empty; others keep theirs.
        const auto again = srv.createUser("mia", "password1", "mia@example.com");
        // The new account has the same name and address as the deleted one; a folder left behind
        // under either of them would show up here.
        QCOMPARE(srv.fetch("list", again.token).json.value("folders").toArray().size(), 0);
        QCOMPARE(srv.fetch("list", b.token).json.value("folders").toArray().size(), 1);
    }
};

// The class has Q_OBJECT in a .cpp file, so the moc output is included below it, where the class
// is already defined; without it the build lacks the code for its slots.
VEMRA_TEST_MAIN(TestServerAccounts)
#include "test_server_accounts.moc"
