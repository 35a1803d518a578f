/*
 * Takes Store through the life of a session against a local scripted HTTP server: sign-in, account
 * refresh, refused token, logout and answers that come too late. A sign-in reply sets the user and
 * token, load() then brings in that user's notebook from disk, and a logout or a dropped session
 * clears them from memory. The Api singleton, the settings and the app data folder outlive each
 * Store, so they are reset before every test. Several tests read state.json directly to tell what
 * was saved from what is merely in memory.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>

#include "data/store.h"
#include "data/tokenvault.h"
#include "tests/support/fakehttp.h"
#include "tests/support/testmain.h"

namespace {

QJsonObject userJson(qint64 id, bool verified = true)
{
    return QJsonObject{{"id", id}, {"name", QStringLiteral("user%1").arg(id)}, {"email", "u@example.com"},
                       {"created", "2024-01-01 10:00:00"}, {"verified", verified}, {"google", false}};
}

QString appData()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// Reads what is on disk, not what the store holds. A missing or unparsable file gives an empty
// object, so a check on one of its values fails instead of crashing.
QJsonObject stateOf(qint64 id)
{
    QFile f(appData() + QStringLiteral("/u%1/state.json").arg(id));
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
}

FakeHttp::Reply json(int status, const QJsonObject& body)
{
    FakeHttp::Reply r;
    r.status = status;
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return r;
}

} // namespace

class TestSession : public QObject
{
    Q_OBJECT

    FakeHttp* srv = nullptr;
    // Not owned: the vault handed to Api owns the store, and this pointer is good only while that
    // vault exists.
    MemorySecretStore* keyring = nullptr;

    // A signed-in user 5 with an open session holding one item and one queued change.
    void openFive(Store& s)
    {
        // The order matters: signedIn() sets the user whose folder load() reads, and the item and
        // queue are set after load(), which fills them from disk. persistNow() then puts them in
        // state.json, where later checks and sign-ins find them.
        QVERIFY(s.signedIn(QJsonObject{{"token", "tok-5"}, {"user", userJson(5)}}));
        s.load();
        Item it;
        it.id = QStringLiteral("i1");
        s.items = {it};
        s.queue = {{QStringLiteral("item"), QStringLiteral("i1"), {QStringLiteral("img")}}};
        s.persistNow();
    }

private slots:
    void initTestCase()
    {
        srv = new FakeHttp(this);
        qputenv("VEMRA_API_BASE", srv->base().toUtf8());
        auto store = std::make_unique<MemorySecretStore>();
        // Taken before the move below, which leaves the unique_ptr null.
        keyring = store.get();
        Api::I().setVault(std::make_unique<PadVault>(std::move(store)));
    }

    void init()
    {
        srv->requests.clear();
        // Some handlers capture locals of their test by reference, so none may stay installed once
        // that test has returned.
        srv->handler = {};
        Api::I().setToken(QString(), false);
        QSettings().remove(QStringLiteral("auth/user"));
        QDir(appData()).removeRecursively();
    }

    // Only a literal false turns remembering off; a missing value or the number 0 counts as true.
    // A session needs a token and a user with a nonzero id, and a "signup" object prevents it even
    // when both are present.
    void signedIn_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<bool>("session");
        QTest::addColumn<bool>("remembered");
        const QJsonObject u = userJson(21);
        QTest::newRow("remember missing") << QJsonObject{{"token", "t"}, {"user", u}} << true << true;
        QTest::newRow("remember true") << QJsonObject{{"token", "t"}, {"remember", true}, {"user", u}} << true << true;
        QTest::newRow("remember false") << QJsonObject{{"token", "t"}, {"remember", false}, {"user", u}} << true << false;
        QTest::newRow("remember not a boolean") << QJsonObject{{"token", "t"}, {"remember", 0}, {"user", u}} << true << true;
        QTest::newRow("no token") << QJsonObject{{"user", u}} << false << false;
        QTest::newRow("user id 0") << QJsonObject{{"token", "t"}, {"user", userJson(0)}} << false << false;
        QTest::newRow("no user") << QJsonObject{{"token", "t"}} << false << false;
        QTest::newRow("google sign-up") << QJsonObject{{"token", "t"}, {"user", u}, {"signup", QJsonObject{{"email", "x"}}}} << false << false;
    }
    void signedIn()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(bool, session);
        QFETCH(bool, remembered);
        Store s;
        QCOMPARE(s.signedIn(reply), session);
        // Id 0 stands for nobody signed in, here and in the cached user.
        QCOMPARE(s.user.id, session ? 21 : 0);
        QCOMPARE(Api::I().token, session ? QStringLiteral("t") : QString());
        QCOMPARE(QSettings().contains(QStringLiteral("auth/token")), remembered);
        // The cached user follows every sign-in, remembered or not.
        QCOMPARE(s.cachedUser().id, session ? 21 : 0);
    }

    // Nothing stored, text that is not JSON and JSON that is not an object all read as no user.
    // The last step compares the whole JSON form, so a field lost on the way through the settings
    // would show.
    void cachedUser()
    {
        Store s;
        QCOMPARE(s.cachedUser().id, 0);
        QSettings().setValue(QStringLiteral("auth/user"), QByteArray("not json"));
        QCOMPARE(s.cachedUser().id, 0);
        QSettings().setValue(QStringLiteral("auth/user"), QByteArray("[1]"));
        QCOMPARE(s.cachedUser().id, 0);
        User u = User::fromJson(userJson(33, false));
        s.applyUser(u);
        QCOMPARE(s.cachedUser().toJson(), u.toJson());
    }

    void loadConfig()
    {
        Store s;
        srv->handler = [](const FakeHttp::Request&) { return json(200, {{"allow_register", false}}); };
        int done = 0;
        s.loadConfig([&] { ++done; });
        QTRY_COMPARE(done, 1);
        QCOMPARE(s.config.value("allow_register"), QJsonValue(false));

        // The callback must run after a failure too, or a caller waiting for it would hang, and
        // the config from the earlier good answer stays in place.
        srv->handler = [](const FakeHttp::Request&) { return json(500, {{"error", "x"}}); };
        s.loadConfig([&] { ++done; });
        QTRY_COMPARE(done, 2);
        QCOMPARE(s.config.value("allow_register"), QJsonValue(false));
    }

    // Every row starts as user 5, unverified. A failed answer or one without a user id changes
    // nothing, while an answer naming user 6 ends the session, so that one account's notebook is
    // never shown under another.
    void refreshMe_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("userAfter");
        QTest::addColumn<bool>("verifiedAfter");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("now verified") << 200 << QJsonObject{{"user", userJson(5, true)}} << true << qint64(5) << true << false;
        QTest::newRow("server error") << 500 << QJsonObject{{"error", "x"}} << false << qint64(5) << false << false;
        QTest::newRow("no user id") << 200 << QJsonObject{{"user", QJsonObject{}}} << false << qint64(5) << false << false;
        QTest::newRow("another user") << 200 << QJsonObject{{"user", userJson(6, true)}} << false << qint64(0) << false << true;
    }
    void refreshMe()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, reply);
        Store s;
        QVERIFY(s.signedIn(QJsonObject{{"token", "tok-5"}, {"user", userJson(5, false)}}));
        s.load();
        QSignalSpy login(&s, &Store::needLogin);
        srv->handler = [&](const FakeHttp::Request&) { return json(status, reply); };
        // Empty until the callback runs, which keeps "no answer yet" apart from an answer with ok
        // false.
        std::optional<ApiResult> got;
        s.refreshMe([&](const ApiResult& r) { got = r; });
        QTRY_VERIFY(got.has_value());
        // QTEST compares with the named column of the current row, so these columns need no
        // QFETCH.
        QTEST(got->ok, "ok");
        // Covers the two rows with status 200 that are still failures: they too must carry a
        // message.
        QVERIFY(got->ok || !got->error.isEmpty());
        QTEST(s.user.id, "userAfter");
        QTEST(s.user.verified, "verifiedAfter");
        QFETCH(bool, dropped);
        QCOMPARE(login.size(), dropped ? 1 : 0);
        QCOMPARE(Api::I().token.isEmpty(), dropped);
        if (!dropped)
            QCOMPARE(s.cachedUser().verified, s.user.verified);
    }

    // A refused token ends the session; the notebook and its unsent queue stay on disk
    // for the next sign-in of the same user.
    void unauthorizedKeepsState()
    {
        Store s;
        openFive(s);
        QVERIFY(QSettings().contains(QStringLiteral("auth/token")));
        QSignalSpy login(&s, &Store::needLogin);
        QSignalSpy sync(&s, &Store::syncChanged);
        s.lastSubject = QStringLiteral("물리");
        // Unlike persistNow(), this leaves the write pending, so the new subject is still unsaved
        // when the 401 arrives.
        s.persist();
        srv->handler = [](const FakeHttp::Request&) { return json(401, {{"error", "세션 만료"}}); };
        std::optional<ApiResult> got;
        s.refreshMe([&](const ApiResult& r) { got = r; });
        QTRY_VERIFY(got.has_value());

        QCOMPARE(login.size(), 1);
        QVERIFY(sync.size() >= 1);
        QCOMPARE(s.user.id, 0);
        QVERIFY(s.items.isEmpty() && s.queue.isEmpty());
        QVERIFY(Api::I().token.isEmpty());
        QVERIFY(!QSettings().contains(QStringLiteral("auth/token")));
        // The token must leave both the settings and the secret store.
        QVERIFY(keyring->entries.isEmpty());
        QVERIFY(!s.saveTimer.isActive() && !s.pollTimer.isActive());
        QCOMPARE(s.cachedUser().id, 5); // kept; without a token the next start asks to log in
        const QJsonObject state = stateOf(5);
        // The queue in memory was found empty above, yet the one on disk still has its entry: the
        // state has to be written before memory is cleared, or the unsent change would be lost.
        QCOMPARE(state.value("queue").toArray().size(), 1);
        QCOMPARE(state.value("lastSubject").toString(), QStringLiteral("물리")); // the pending save was flushed
    }

    void logout_data()
    {
        QTest::addColumn<int>("status"); // 0: the connection drops
        QTest::newRow("ok") << 200;
        QTest::newRow("offline") << 0;
        QTest::newRow("token already refused") << 401;
    }
    // The three answers must all lead to the same local result: a user who is offline or whose
    // token has expired is still logged out, with the callback run once.
    void logout()
    {
        QFETCH(int, status);
        Store s;
        openFive(s);
        // "u55" begins with "u5", so a removal that matched by prefix would take another user's
        // folder along. The nested "blobs" folder makes sure the removal is recursive.
        QDir().mkpath(appData() + QStringLiteral("/u55"));
        QDir().mkpath(appData() + QStringLiteral("/u5/blobs"));
        srv->handler = [&](const FakeHttp::Request&) {
            FakeHttp::Reply r = json(status, {});
            r.drop = status == 0;
            return r;
        };
        int done = 0;
        s.logout([&] { ++done; });
        QTRY_COMPARE(done, 1);

        QVERIFY(!srv->requests.isEmpty()); // the network layer may retry a dropped connection
        QCOMPARE(srv->requests[0].query("a"), QStringLiteral("logout"));
        // The request must still carry the old token, although the token is gone once the logout
        // is done.
        QCOMPARE(srv->requests[0].headers.value("authorization"), QByteArray("Bearer tok-5"));
        QCOMPARE(srv->requests[0].body, QByteArray("{}"));
        QCOMPARE(s.user.id, 0);
        QVERIFY(s.items.isEmpty());
        QVERIFY(Api::I().token.isEmpty());
        QVERIFY(!QSettings().contains(QStringLiteral("auth/token")));
        // Here logout differs from a refused token, which keeps the cached user and the notebook
        // folder for the next sign-in.
        QVERIFY(!QSettings().contains(QStringLiteral("auth/user")));
        QVERIFY(!QFileInfo::exists(appData() + QStringLiteral("/u5")));
        QVERIFY(QFileInfo::exists(appData() + QStringLiteral("/u55")));
    }

    // Reply handlers compare this value with the one taken at sending.
    void sessionGeneration()
    {
        Store s;
        QVERIFY(s.signedIn(QJsonObject{{"token", "t"}, {"user", userJson(5)}}));
        const quint64 five = s.session();
        // The value follows the account, not the call: applying user 5 again keeps it, so answers
        // on their way stay valid, while user 6 or the end of the session changes it. Values are
        // only compared for equality.
        s.applyUser(User::fromJson(userJson(5, false))); // the same account, fields refreshed
        QCOMPARE(s.session(), five);
        s.applyUser(User::fromJson(userJson(6)));
        const quint64 six = s.session();
        QVERIFY(six != five);
        s.dropSession();
        QVERIFY(s.session() != six && s.session() != five);
    }

    // A logout answer that arrives after a new session began (the token was refused
    // meanwhile and someone signed in) leaves that session, its token and its files
    // alone; a folder of another user is still removed.
    void lateLogoutAnswer_data()
    {
        QTest::addColumn<qint64>("next");
        QTest::newRow("same user again") << qint64(5);
        QTest::newRow("another user") << qint64(6);
    }
    void lateLogoutAnswer()
    {
        QFETCH(qint64, next);
        Store s;
        openFive(s);
        int done = 0;
        s.logout([&] { ++done; });
        // The logout is already sent, but its answer is handled only when QTRY_COMPARE below runs
        // the event loop, by which time the new session is in place.
        s.dropSession(); // before the answer arrives
        QVERIFY(s.signedIn(QJsonObject{{"token", "tok-new"}, {"user", userJson(next)}}));
        s.load();
        QTRY_COMPARE(done, 1);

        QCOMPARE(s.user.id, next);
        QVERIFY(s.loaded());
        QCOMPARE(Api::I().token, QStringLiteral("tok-new"));
        QCOMPARE(s.cachedUser().id, next);
        // User 5 gets back the one item that openFive() saved, and user 6 starts empty.
        QCOMPARE(s.items.size(), next == 5 ? 1 : 0);
        // The late answer removes folder u5 only if user 6 is now signed in; for user 5 it is the
        // live notebook.
        QCOMPARE(QFileInfo::exists(appData() + QStringLiteral("/u5/state.json")), next == 5);
        // A save after the late answer must still reach the disk, which shows that the new session
        // can go on writing to its folder.
        s.lastSubject = QStringLiteral("화학");
        s.persistNow();
        QCOMPARE(stateOf(next).value("lastSubject").toString(), QStringLiteral("화학"));
    }

    // With nobody signed in the user id is 0, which would name the folder "u0". Logout must remove
    // no folder at all, yet still run its callback.
    void logoutSignedOut()
    {
        QDir().mkpath(appData() + QStringLiteral("/u0"));
        QDir().mkpath(appData() + QStringLiteral("/u7"));
        Store s;
        int done = 0;
        s.logout([&] { ++done; });
        QTRY_COMPARE(done, 1);
        QVERIFY(QFileInfo::exists(appData() + QStringLiteral("/u0")));
        QVERIFY(QFileInfo::exists(appData() + QStringLiteral("/u7")));
    }
};

VEMRA_TEST_MAIN(TestSession)
#include "test_session.moc"
