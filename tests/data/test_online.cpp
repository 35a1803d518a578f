// The client and the session against the real local web service.
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "data/store.h"
#include "data/tokenvault.h"
#include "tests/support/diskscan.h"
#include "tests/support/localserver.h"
#include "tests/support/testmain.h"

namespace {

// Turns a callback request into a blocking call. qWaitFor keeps the event loop running so that the
// reply can arrive, and the optional tells "not answered yet" from an answer with default values.
// After 30 seconds it warns and returns a default ApiResult, so callers must check the result
// before they use it.
ApiResult wait(const std::function<void(Api::Callback)>& send)
{
    std::optional<ApiResult> out;
    send([&](const ApiResult& r) { out = r; });
    if (!QTest::qWaitFor([&] { return out.has_value(); }, 30000))
        qWarning("no answer from the service");
    return out.value_or(ApiResult());
}

// Posts the login directly through Api, without a Store. It sets up no session by itself: the
// returned json has to be handed to Store::signedIn for that.
ApiResult login(const QString& name, const QString& password, bool remember)
{
    return wait([&](Api::Callback cb) {
        Api::I().post(QStringLiteral("login"),
                      {{"username", name}, {"password", password}, {"remember", remember}, {"device", Api::I().device()}},
                      cb);
    });
}

QString appData()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

} // namespace

class TestOnline : public QObject
{
    Q_OBJECT

    LocalServer srv;

private slots:
    void initTestCase()
    {
        // The service has to run first, because its base address is read in the next line.
        QVERIFY2(srv.start(), qPrintable(srv.error()));
        qputenv("VEMRA_API_BASE", srv.base().toUtf8());
        // The vault is installed once for all tests and takes over the secret store passed to it.
        // It outlives the single Store objects, which lets wholeSession load a remembered token
        // again in the same process.
        Api::I().setVault(std::make_unique<PadVault>(std::make_unique<MemorySecretStore>()));
    }

    void init()
    {
        // Api and QSettings are shared by the whole process, so accounts, token and cached user
        // are reset before each test. Otherwise a test could start signed in as the user of the
        // one before.
        QVERIFY(srv.reset());
        Api::I().setToken(QString(), false);
        QSettings().remove(QStringLiteral("auth/user"));
    }

    // Sign in, open the session, edit, start again from state.json, log out.
    void wholeSession()
    {
        QVERIFY(!srv.createUser(QStringLiteral("mina"), QStringLiteral("password1"), QStringLiteral("mina@example.com")).token.isEmpty());
        // Creating the account is not part of what is measured. With an empty log, the login below
        // becomes entry 0.
        QVERIFY(srv.clearRequests());

        const ApiResult in = login(QStringLiteral("mina"), QStringLiteral("password1"), true);
        QVERIFY2(in.ok, qPrintable(in.error));
        {
            // The inner block destroys this Store before the second one opens the same notebook,
            // as closing the app would.
            Store a;
            QVERIFY(a.signedIn(in.json));
            const QString token = Api::I().token;
            QVERIFY(!token.isEmpty());
            QVERIFY(a.user.verified);

            // This request is expected as entry 1 of the log, so it must stay ahead of
            // openSession, which may send its own.
            const ApiResult me = wait([&](Api::Callback cb) { a.refreshMe(cb); });
            QVERIFY2(me.ok, qPrintable(me.error));
            QCOMPARE(me.json.value("user").toObject().value("name").toString(), QStringLiteral("mina"));

            a.openSession();
            Item it;
            it.id = uid();
            it.title = QStringLiteral("삼각함수 그래프");
            it.subject = QStringLiteral("수학");
            a.lastSubject = it.subject;
            // The bytes start with the JPEG marker ff d8 ff.
            a.saveItem(it, true, {{QStringLiteral("img"), QByteArray("\xff\xd8\xff\xe0photo")}});
            // Item and photo travel as one queued operation, not two.
            QCOMPARE(a.queue.size(), 1);
            // Sent, and the state written after it.
            QTRY_VERIFY_WITH_TIMEOUT(a.queue.isEmpty() && !a.inflight && !a.busy && !a.unsaved(), 20000);
            QCOMPARE(a.syncState, Store::Idle);
            QCOMPARE(a.serverKinds.value(it.id), QSet<QString>{QStringLiteral("img")});
            // Asks the service directly, so the check doesn't rest on the Store's own view of what
            // was sent.
            const QJsonArray listed = srv.fetch(QStringLiteral("list"), token).json.value("items").toArray();
            QCOMPARE(listed.size(), 1);
            QCOMPARE(listed[0].toObject().value("title").toString(), it.title);

            // What went over the wire.
            const QList<LocalServer::Request> log = srv.requests();
            // Guards the two index accesses below.
            QVERIFY(log.size() >= 2);
            QCOMPARE(log[0].action, QStringLiteral("login"));
            QCOMPARE(log[0].headers.value("user-agent"), QStringLiteral("VemraApp/1.0.0 (Linux; Qt)"));
            QCOMPARE(log[0].headers.value("accept-language"), QStringLiteral("ko"));
            // init cleared the token, so the login has none to send.
            QVERIFY(!log[0].headers.contains("authorization"));
            QCOMPARE(log[1].action, QStringLiteral("me"));
            // The log shows the token masked, so this proves that the header was sent and its
            // form, not its value.
            QCOMPARE(log[1].headers.value("authorization"), QStringLiteral("Bearer ***"));

            // Remembered, yet nowhere on disk in clear: not in the settings, the notebook or the service's files.
            const QStringList hits = filesHolding(QDir::homePath() + QStringLiteral("/.."), token.toUtf8());
            QVERIFY2(hits.isEmpty(), qPrintable(hits.join(QLatin1Char(' '))));
        }

        // The next start: the remembered token and the cached user, the notebook from state.json.
        Api::I().token.clear();
        // The line above emptied just the member in memory, so whatever comes back here was read
        // from the saved copy.
        Api::I().loadToken();
        QVERIFY(!Api::I().token.isEmpty());
        Store b;
        const User cached = b.cachedUser();
        QCOMPARE(cached.name, QStringLiteral("mina"));
        // The data folder is named after the user's id, so the user has to be set before
        // openSession can find state.json.
        b.applyUser(cached);
        b.openSession();
        // There is no wait since openSession, so these values come from the saved state and not
        // from a reply of the service.
        QCOMPARE(b.items.size(), 1);
        QCOMPARE(b.items[0].title, QStringLiteral("삼각함수 그래프"));
        QCOMPARE(b.lastSubject, QStringLiteral("수학"));
        QVERIFY(b.queue.isEmpty());
        QCOMPARE(b.serverKinds.value(b.items[0].id), QSet<QString>{QStringLiteral("img")});
        // The photo's meta entry has to survive the restart too, or the app would fetch a photo it
        // already has.
        QVERIFY(b.blobFresh(b.items[0], QStringLiteral("img")));
        // Shows that the restored token is not merely present but still accepted.
        const ApiResult me = wait([&](Api::Callback cb) { b.refreshMe(cb); });
        QVERIFY2(me.ok, qPrintable(me.error));

        // Token and folder are copied now because logout clears the one and removes the other, and
        // both are needed for the checks after it.
        const QString token = Api::I().token;
        const QString dir = b.dataDir();
        bool done = false;
        b.logout([&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        QCOMPARE(b.user.id, 0);
        QVERIFY(!QFileInfo::exists(dir));
        QVERIFY(!QSettings().contains(QStringLiteral("auth/token")));
        QVERIFY(!QSettings().contains(QStringLiteral("auth/user")));
        // The copied token must be refused, which shows that logout reached the service and didn't
        // just clean up locally.
        QCOMPARE(srv.fetch(QStringLiteral("me"), token).status, 401); // ended on the service too
    }

    // A token the service no longer accepts ends the session at the next upload; the
    // unsent change stays in state.json for the next sign-in.
    void refusedToken()
    {
        const LocalServer::Account acc = srv.createUser(QStringLiteral("jun"), QStringLiteral("password1"), QStringLiteral("jun@example.com"));
        QVERIFY(!acc.token.isEmpty());
        Store s;
        // Signed in without remembering: the token works from memory and must not appear in the
        // settings.
        QVERIFY(s.signedIn(login(QStringLiteral("jun"), QStringLiteral("password1"), false).json));
        QVERIFY(!QSettings().contains(QStringLiteral("auth/token")));
        s.openSession();
        // Lets the first pull finish while the token is still good. Otherwise the pull could be
        // the request that gets refused, and the log check for put_item below would fail.
        QTRY_VERIFY_WITH_TIMEOUT(!s.busy && s.lastPull != 0, 20000);
        // Goes past the Store, which therefore still believes its session is valid.
        QCOMPARE(srv.call(QStringLiteral("logout"), {}, Api::I().token).status, 200); // ended elsewhere

        // Set up before saveItem so that the signal can't be missed.
        QSignalSpy needLogin(&s, &Store::needLogin);
        Item it;
        it.id = uid();
        it.title = QStringLiteral("보내지 못한 오답");
        s.saveItem(it, true);
        // Waits for exactly one signal; a second one seen by then would fail the comparison.
        QTRY_COMPARE_WITH_TIMEOUT(needLogin.size(), 1, 20000);
        QCOMPARE(srv.requests().last().action, QStringLiteral("put_item"));
        QCOMPARE(srv.requests().last().status, 401);
        // The session is gone from memory: no user, no items, no token. The file on disk is what
        // holds the change now.
        QCOMPARE(s.user.id, 0);
        QVERIFY(s.items.isEmpty());
        QVERIFY(Api::I().token.isEmpty());
        // The path uses the account's id from the service, because the Store's own user id is
        // already 0 here.
        QFile f(appData() + QStringLiteral("/u%1/state.json").arg(acc.id));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonObject state = QJsonDocument::fromJson(f.readAll()).object();
        // Both halves are needed to send the change later: the queued operation with its id, and
        // the item it refers to.
        QCOMPARE(state.value("queue").toArray().size(), 1);
        QCOMPARE(state.value("queue").toArray().first().toObject().value("id").toString(), it.id);
        QCOMPARE(state.value("items").toArray().first().toObject().value("title").toString(), it.title);
    }

    // The upload and download forms as the service reads them, with an id that must be encoded.
    void photoRoundTrip()
    {
        const LocalServer::Account acc = srv.createUser(QStringLiteral("sora"), QStringLiteral("password1"), QStringLiteral("sora@example.com"));
        // No login and no Store here: the token is set by hand so that Api is tested alone.
        Api::I().token = acc.token;
        QTemporaryDir dir;
        // A hex escape runs on as long as hex digits follow; "q" is none, so \xe0 ends where it
        // should. That makes 4 marker bytes and 14 letters, 18 in all.
        const QByteArray jpeg("\xff\xd8\xff\xe0question-photo");
        QFile f(dir.filePath(QStringLiteral("img")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(jpeg);
        // Closing flushes the bytes to disk before the upload reads the file by its path.
        f.close();
        // Space, plus sign and Hangul all need encoding in a query. A bare "+" would commonly be
        // read as a space, and the service would look for another id.
        const QString id = QStringLiteral("문제 1+2");
        Item it;
        it.id = id;
        it.updated = nowMs();
        // "sol" names a file that was never created, as when a cached photo vanishes before the
        // upload.
        const Api::Files files = {
            {QStringLiteral("img"), {f.fileName(), QStringLiteral("image/jpeg")}},
            {QStringLiteral("sol"), {dir.filePath(QStringLiteral("gone")), QStringLiteral("image/png")}},
        };
        // Makes the upload entry 0 of the log.
        QVERIFY(srv.clearRequests());
        const ApiResult up = wait([&](Api::Callback cb) { Api::I().putItem(it.toMeta(), files, {}, cb); });
        QVERIFY2(up.ok, qPrintable(up.error));
        const QByteArray etag = up.json.value("etags").toObject().value("img").toString().toUtf8();
        QVERIFY(!etag.isEmpty());
        const LocalServer::Request sent = srv.requests().value(0);
        QCOMPARE(sent.parts.size(), 3); // meta, del, img; the vanished photo is left out
        // Searched by name, so the order of the parts in the request doesn't matter.
        const auto img = std::find_if(sent.parts.begin(), sent.parts.end(),
                                      [](const LocalServer::Part& p) { return p.name == QLatin1String("img"); });
        QVERIFY(img != sent.parts.end());
        QCOMPARE(img->filename, QStringLiteral("img"));
        QCOMPARE(img->contentType, QStringLiteral("image/jpeg"));
        QCOMPARE(img->size, jpeg.size());

        const ApiResult got = wait([&](Api::Callback cb) { Api::I().blob(id, QStringLiteral("img"), {}, cb); });
        QVERIFY2(got.ok, qPrintable(got.error));
        QCOMPARE(got.body, jpeg);
        // The tag given at upload must equal the one sent with the download, or a photo just
        // uploaded would be fetched again.
        QCOMPARE(got.etag, etag);
        // With the known tag the service answers 304. That counts as ok with an empty body, so a
        // caller must keep its own copy and not overwrite it with nothing.
        const ApiResult same = wait([&](Api::Callback cb) { Api::I().blob(id, QStringLiteral("img"), etag, cb); });
        QCOMPARE(same.status, 304);
        QVERIFY(same.ok && same.body.isEmpty());
        // The service decoded the id back to the exact text, so the encoding holds in both
        // directions.
        QCOMPARE(srv.requests().last().query.value("id"), id);

        const ApiResult none = wait([&](Api::Callback cb) { Api::I().blob(id, QStringLiteral("sol"), {}, cb); });
        QCOMPARE(none.status, 404);
        // The service did answer, so net stays false: a missing photo can be told from a broken
        // connection, and there is an error text to show.
        QVERIFY(!none.ok && !none.net && !none.error.isEmpty());
    }
};

VEMRA_TEST_MAIN(TestOnline)
#include "test_online.moc"
