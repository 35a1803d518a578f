// The service under strain: killed mid-upload, faults injected for clients' tests, the
// request log, concurrent downloads, and what normal mode refuses to offer.
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include <sqlite3.h>
#include <sys/stat.h>

#include "tests/support/localserver.h"
#include "tests/support/testmain.h"

namespace {

// Bytes that differ by position and by seed, so mixed-up, shifted or cut photos are noticed. Seed
// 1 starts with 7, 138, 13: the third is 2 * 131 + 7 = 269, and 269 & 0xff is 13. The pattern
// repeats after 256 bytes.
QByteArray photo(int seed, int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 131 + seed * 7) & 0xff);
    return b;
}

// Lists the stored photos as "user folder/file name". Hidden files are included because unfinished
// uploads have names that start with a dot. QDir sorts by name, so two results can be compared
// directly.
QStringList photoFiles(const LocalServer& srv)
{
    QStringList out;
    const QDir root(srv.dataDir() + "/photos");
    for (const QString& user : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString& f : QDir(root.filePath(user)).entryList(QDir::Files | QDir::Hidden))
            out << user + "/" + f;
    return out;
}

// Returns the permission bits, or -1 if the path cannot be examined. No real mode equals -1, so a
// missing file fails the comparison. lstat looks at a link itself and not at its target.
int modeOf(const QString& path)
{
    struct stat st{};
    // The mask 07777 drops the file type and keeps setuid, setgid and sticky, so an unexpected
    // special bit makes the comparison fail as well.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Connections that had one answer on keep-alive and then sit idle.
std::vector<std::unique_ptr<QTcpSocket>> idleConnections(quint16 port, int n)
{
    std::vector<std::unique_ptr<QTcpSocket>> out;
    for (int i = 0; i < n; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QStringLiteral("127.0.0.1"), port);
        // Stops at the first connection that fails and returns fewer than n, which is why callers
        // check the size.
        if (!s->waitForConnected(5000))
            break;
        s->write("GET /app_api.php?a=config HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n");
        out.push_back(std::move(s));
    }
    // Runs after the connecting loop, so the sockets are open side by side before any answer is
    // awaited.
    for (auto& s : out) {
        // Text from the config answer serves as the sign that it has come. Without it the wait
        // ends once nothing arrives for 5 seconds.
        while (!s->readAll().contains("remember_days") && s->waitForReadyRead(5000)) {
        }
    }
    // The caller owns the sockets. They stay open as long as the vector lives and are closed when
    // it is destroyed.
    return out;
}

} // namespace

// Most tests share srv, which init() resets. Tests that need a first start, changed file modes or
// a final shutdown use a server of their own, so the shared one is still running for the next
// test.
class TestServerRobust : public QObject
{
    Q_OBJECT

    LocalServer srv;

private slots:
    void initTestCase() { QVERIFY2(srv.start(), qPrintable(srv.error())); }
    // Needs a running server. A test that kills srv therefore has to restart it before it ends.
    void init() { QVERIFY(srv.reset()); }

    // What was answered with 200 before the kill must be there after the restart, byte for byte,
    // while the upload cut off in the middle must leave neither a record nor a file.
    void killedMidUploadKeepsEveryAcknowledgedRecord()
    {
        const auto a = srv.createUser("alice", "password1", "alice@example.com");
        QMap<QString, QByteArray> etags;
        for (int i = 0; i < 5; ++i) {
            // Thumbs use seeds 50 to 54 and photos 0 to 4, so the contents all differ and a
            // swapped file would be noticed.
            const auto r = srv.putItem(a.token, {{"id", QString("it%1").arg(i)}, {"n", i}},
                                       {{"img", {photo(i, 20000)}}, {"thumb", {photo(i + 50, 500)}}});
            QCOMPARE(r.status, 200);
            etags.insert(QString("it%1").arg(i), r.json.value("etags").toObject().value("img").toString().toLatin1());
        }
        QCOMPARE(srv.call("put_settings", {{"goal", 3}}, a.token).status, 200);

        // A sixth upload whose body is still arriving when the process dies.
        QTcpSocket s;
        s.connectToHost("127.0.0.1", srv.port());
        QVERIFY(s.waitForConnected(5000));
        // The meta part is complete and the photo has begun, but the closing boundary is missing.
        // A server that stored the item as soon as it had read meta would show "late" in the list.
        const QByteArray head = "--XYZ\r\nContent-Disposition: form-data; name=\"meta\"\r\n\r\n{\"id\":\"late\"}\r\n"
                                "--XYZ\r\nContent-Disposition: form-data; name=\"img\"; filename=\"img\"\r\n"
                                "Content-Type: image/jpeg\r\n\r\n"
                                + photo(9, 1000);
        // Announces 200000 bytes and sends little more than 1000, so the server keeps waiting for
        // the rest. Written by hand on a raw socket because an ordinary client would complete the
        // upload.
        s.write("POST /app_api.php?a=put_item HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + a.token.toUtf8()
                + "\r\nContent-Type: multipart/form-data; boundary=XYZ\r\nContent-Length: 200000\r\n\r\n" + head);
        QVERIFY(s.waitForBytesWritten(5000));
        // The kill must not come before the server has begun with the request. A logged put_item
        // whose status is still 0 has arrived but has no answer yet. The isEmpty() check comes
        // first because last() needs an entry.
        QTRY_VERIFY_WITH_TIMEOUT(!srv.requests().isEmpty() && srv.requests().last().action == "put_item"
                                     && srv.requests().last().status == 0,
                                 5000);
        QVERIFY(srv.kill());

        QVERIFY2(srv.restart(), qPrintable(srv.error()));
        // Uses the token from before the kill, so the sign-in has to survive the restart too.
        const auto list = srv.fetch("list", a.token);
        QCOMPARE(list.status, 200);
        const QJsonArray items = list.json.value("items").toArray();
        // Five and not six: "late" was never acknowledged and must not appear.
        QCOMPARE(items.size(), 5);
        for (int i = 0; i < 5; ++i) {
            const QJsonObject it = items[i].toObject();
            QCOMPARE(it.value("id").toString(), QString("it%1").arg(i));
            QCOMPARE(it.value("blobs").toObject().keys(), (QStringList{"img", "thumb"}));
            const auto dl = srv.fetch("blob", a.token, QString("&id=it%1&k=img").arg(i));
            QCOMPARE(dl.body, photo(i, 20000));
            // Compared with the ETag from the upload's answer, so a client that remembered it can
            // still revalidate after the crash.
            QCOMPARE(dl.header("etag"), etags.value(QString("it%1").arg(i)));
        }
        QCOMPARE(list.json.value("settings").toObject().value("goal").toInt(), 3);
        for (const QString& f : photoFiles(srv))
            QVERIFY2(!f.contains("/."), qPrintable(f)); // no half-written file left behind
    }

    void restartSweepsFilesNoRecordNeeds()
    {
        const auto a = srv.createUser("bob", "password1", "bob@example.com");
        QCOMPARE(srv.putItem(a.token, {{"id", "keep"}}, {{"img", {photo(1, 3000)}}}).status, 200);
        const QStringList before = photoFiles(srv);
        QCOMPARE(before.size(), 1);
        // The part before the slash is the user's folder, so the stray files land where the
        // service keeps real photos.
        const QString dir = srv.dataDir() + "/photos/" + before[0].section('/', 0, 0);
        // What a crash between writing a file and committing its record leaves.
        for (const QString& stray : {QString(".up-0123abcd"), QString(64, 'a')}) {
            // The first name has the leading dot of an unfinished upload. The second, 64 letters
            // long, has none, so nothing but the missing record gives it away.
            QFile f(dir + "/" + stray);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The QFile is closed at the end of each round, so the content is written out before
            // the server is killed and restarted.
            f.write("partial");
        }
        QVERIFY(srv.kill());
        QVERIFY(srv.restart());
        // Equal lists show both directions: the strays are gone, and the file a record needs was
        // not swept along with them.
        QCOMPARE(photoFiles(srv), before);
        QCOMPARE(srv.fetch("blob", a.token, "&id=keep&k=img").body, photo(1, 3000));
    }

    // Equal photos of one user share one file, so deleting a record may remove the file only when
    // no other record uses it.
    void photosSharedByContentSurviveTheirTwinsDeletion()
    {
        const auto a = srv.createUser("cy", "password1", "cy@example.com");
        const QByteArray same = photo(3, 4000);
        QCOMPARE(srv.putItem(a.token, {{"id", "one"}}, {{"img", {same}}, {"orig", {same}}}).status, 200);
        QCOMPARE(srv.putItem(a.token, {{"id", "two"}}, {{"img", {same}}}).status, 200);
        // Three photos in two items, img and orig of "one" and img of "two", but a single file on
        // disk.
        QCOMPARE(photoFiles(srv).size(), 1);
        // Sends no photo and drops both of the item's own. The file must stay because "two" still
        // needs it, and deleting the emptied item afterwards must not remove it either.
        QCOMPARE(srv.putItem(a.token, {{"id", "one"}}, {}, {"img", "orig"}).status, 200);
        QCOMPARE(srv.call("del_item", {{"id", "one"}}, a.token).status, 200);
        QCOMPARE(srv.fetch("blob", a.token, "&id=two&k=img").body, same);
        QCOMPARE(srv.call("del_item", {{"id", "two"}}, a.token).status, 200);
        // With the last user of the content gone, the file goes at once and does not wait for the
        // sweep at a restart.
        QCOMPARE(photoFiles(srv).size(), 0);
    }

    // Each row pairs a fault with the answer expected from it. An empty body with a content type
    // means that the exact text is not compared.
    void injectedFaultsReplaceTheAnswer_data()
    {
        QTest::addColumn<LocalServer::Fault>("fault");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("json") << LocalServer::Fault::withStatus(503, "json", "busy") << 503
                              << QByteArray("application/json") << QByteArray("{\"error\":\"busy\"}");
        QTest::newRow("html") << LocalServer::Fault::withStatus(500, "html") << 500 << QByteArray("text/html")
                              << QByteArray();
        QTest::newRow("empty") << LocalServer::Fault::withStatus(404, "empty") << 404 << QByteArray() << QByteArray();
        // Carries its own JSON object for answers that need more than an error text. The expected
        // body is compact, with the keys in sorted order.
        LocalServer::Fault custom = LocalServer::Fault::withStatus(401);
        custom.json = QJsonObject{{"error", "x"}, {"verify", true}};
        QTest::newRow("custom json") << custom << 401 << QByteArray("application/json")
                                     << QByteArray("{\"error\":\"x\",\"verify\":true}");
    }
    void injectedFaultsReplaceTheAnswer()
    {
        QFETCH(LocalServer::Fault, fault);
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QVERIFY(srv.inject("config", 1, fault));
        const auto r = srv.fetch("config");
        QCOMPARE(r.status, status);
        // startsWith leaves room for a charset after the type. The "empty" row expects no type,
        // and an empty prefix matches any header.
        QVERIFY(r.header("content-type").startsWith(contentType));
        // Skips the exact comparison just for the html row, which has a type but no expected body.
        // The "empty" row has neither and is compared, so its body must really be empty.
        if (!body.isEmpty() || contentType.isEmpty())
            QCOMPARE(r.body, body);
        if (contentType == "text/html")
            QVERIFY(r.body.contains("<html"));
        // Only the next request was affected, and only of that action.
        QCOMPARE(srv.fetch("config").status, 200);
    }

    void delaysAndDropsForNetworkTests()
    {
        // A delay holds the real answer back without replacing it, so the status is still 200.
        QVERIFY(srv.inject("config", 1, LocalServer::Fault::delay(300)));
        QElapsedTimer t;
        t.start();
        QCOMPARE(srv.fetch("config").status, 200);
        QVERIFY(t.elapsed() >= 300);

        // Qt resends once by itself; two drops give the client a network failure.
        QVERIFY(srv.inject("config", 2, LocalServer::Fault::dropped()));
        const auto dropped = srv.fetch("config");
        // Status 0 stands for no HTTP answer at all, as opposed to an error status sent by the
        // server.
        QCOMPARE(dropped.status, 0);
        // Both drops are used up, one by the request and one by Qt's resend, so this request gets
        // through.
        QCOMPARE(srv.fetch("config").status, 200);

        // The target can be a path as well as an action name, which is needed for addresses that
        // have no action.
        QVERIFY(srv.inject("/oauth/token", 1, LocalServer::Fault::withStatus(400, "json", "invalid_grant")));
        QCOMPARE(srv.post("oauth/token", "", "application/x-www-form-urlencoded").json.value("error").toString(),
                 QStringLiteral("invalid_grant"));
        QVERIFY(srv.inject("list", 3, LocalServer::Fault::withStatus(500)));
        QVERIFY(srv.clearFaults());
        // 401 is the ordinary answer to a list request without a token. A 500 would mean that one
        // of the three faults was still waiting.
        QCOMPARE(srv.fetch("list").status, 401);
    }

    void requestLogShowsWhatWasSentButNoSecrets()
    {
        const auto a = srv.createUser("dora", "secret-password", "dora@example.com");
        // Comes after createUser so that the sign-up requests are gone and the upload is entry 0.
        QVERIFY(srv.clearRequests());
        QCOMPARE(srv.putItem(a.token, {{"id", "x"}}, {{"thumb", {photo(1, 10), "image/png"}}, {"img", {photo(2, 20)}}})
                     .status,
                 200);
        QCOMPARE(srv.fetch("blob", a.token, "&id=a%20b%C3%A9&k=img", {{"Accept-Language", "zh-TW"}}).status, 404);
        // Puts the password into a request body once more after the log was cleared, which gives
        // the check for secrets below something to find.
        QCOMPARE(srv.call("login", {{"username", "dora"}, {"password", "secret-password"}}).status, 200);

        const auto log = srv.requests();
        QCOMPARE(log.size(), 3);
        const auto& put = log[0];
        QCOMPARE(put.method, QStringLiteral("POST"));
        QCOMPARE(put.action, QStringLiteral("put_item"));
        QCOMPARE(put.status, 200);
        QCOMPARE(put.headers.value("authorization"), QStringLiteral("Bearer ***"));
        // The boundary is chosen anew by the client, so only the text before it can be compared.
        QVERIFY(put.headers.value("content-type").startsWith("multipart/form-data; boundary="));
        QStringList parts;
        for (const auto& p : put.parts)
            parts << p.name + "|" + p.filename + "|" + p.contentType;
        // Parts appear in the order sent: meta, then del even though nothing is deleted, then the
        // photos by name, although the test gave thumb first. A photo without a type went out as
        // image/jpeg.
        QCOMPARE(parts, (QStringList{"meta||", "del||", "img|img|image/jpeg", "thumb|thumb|image/png"}));
        const auto& blob = log[1];
        // rawQuery keeps the escapes exactly as sent, while query holds the decoded values: %20
        // becomes a space and the two bytes %C3%A9 become one é.
        QCOMPARE(blob.rawQuery, QStringLiteral("a=blob&id=a%20b%C3%A9&k=img"));
        QCOMPARE(blob.query.value("id"), QStringLiteral("a bé"));
        QCOMPARE(blob.headers.value("accept-language"), QStringLiteral("zh-TW"));
        QCOMPARE(blob.status, 404);

        // Neither the control log nor the service's own log holds a token or a password.
        const QByteArray raw = srv.get("_test/log").body + srv.log();
        QVERIFY(!raw.contains(a.token.toUtf8()));
        QVERIFY(!raw.contains("secret-password"));
        QVERIFY(srv.log().contains("POST /app_api.php a=put_item 200"));
    }

    void concurrentDownloadsAreCounted()
    {
        const auto a = srv.createUser("eve", "password1", "eve@example.com");
        for (int i = 0; i < 4; ++i)
            QCOMPARE(srv.putItem(a.token, {{"id", QString("p%1").arg(i)}}, {{"thumb", {photo(i, 100)}}}).status, 200);
        // Starts the counters afresh, so max can come only from the four downloads below.
        QVERIFY(srv.resetDownloads());
        // Each download is held for 400 ms. Without that the four could finish one after another
        // and never overlap.
        QVERIFY(srv.inject("blob", 4, LocalServer::Fault::delay(400)));
        // The test needs requests that run side by side, so it sends them itself; srv.fetch
        // returns only once it has its answer.
        QNetworkAccessManager nam;
        nam.setProxy(QNetworkProxy::NoProxy);
        QList<QNetworkReply*> replies;
        for (int i = 0; i < 4; ++i) {
            QNetworkRequest r(QUrl(srv.base() + QString("app_api.php?a=blob&id=p%1&k=thumb").arg(i)));
            r.setRawHeader("Authorization", "Bearer " + a.token.toUtf8());
            replies << nam.get(r);
        }
        // The requests go out while this macro runs the event loop, so it has to poll until all
        // four are under way at once.
        QTRY_COMPARE_WITH_TIMEOUT(srv.downloads().current, 4, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(replies.begin(), replies.end(), [](QNetworkReply* r) { return r->isFinished(); }),
                                 10000);
        for (QNetworkReply* r : replies) {
            QCOMPARE(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
            delete r;
        }
        const auto d = srv.downloads();
        // current falls back to 0 when the downloads end, whereas max keeps the highest number
        // seen at one time.
        QCOMPARE(d.current, 0);
        QCOMPARE(d.max, 4);
    }

    // The folder and files of the service are its user's alone after a first start, and
    // an earlier run's open ones are closed at the next.
    void filesAreTheUsersAlone()
    {
        // Needs a server of its own: the modes after a first start matter, and the test loosens
        // them later on.
        LocalServer own;
        QVERIFY2(own.start(), qPrintable(own.error()));
        own.createUser("una", "password1", "una@example.com");
        QCOMPARE(own.call("forgot", {{"username", "una"}}).status, 200); // a mail in the outbox
        // Run twice, after the first start and after the restart. A failed check leaves just the
        // lambda, but Qt Test still records the test as failed.
        auto check = [&own] {
            QCOMPARE(modeOf(own.dataDir()), 0700);
            QCOMPARE(modeOf(own.outboxDir()), 0700);
            for (const char* f : {"/vemra.db", "/google-key.pem"})
                QCOMPARE(modeOf(own.dataDir() + f), 0600);
            // SQLite keeps extra files beside the database while it is in use. Which of them exist
            // depends on the moment, so those present are checked and none is required.
            for (const QString& f : QDir(own.dataDir()).entryList({"vemra.db-*"}, QDir::Files))
                QCOMPARE(modeOf(own.dataDir() + "/" + f), 0600);
            const QStringList mails = QDir(own.outboxDir()).entryList(QDir::Files);
            // Without this an empty outbox would pass, because the loop below would have nothing
            // to check.
            QVERIFY(!mails.isEmpty());
            for (const QString& f : mails)
                QCOMPARE(modeOf(own.outboxDir() + "/" + f), 0600);
        };
        check();
        QVERIFY(own.kill());
        // Opens the folder and two files to other users while the service is down, as an earlier
        // run might have left them. The restart has to set 0700 and 0600 again.
        QVERIFY(::chmod(QFile::encodeName(own.dataDir()).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(own.dataDir() + "/vemra.db").constData(), 0644) == 0);
        QVERIFY(::chmod(QFile::encodeName(own.dataDir() + "/google-key.pem").constData(), 0644) == 0);
        QVERIFY(own.restart());
        check();
    }

    // Idle keep-alive connections hold a worker only briefly: a new client is answered
    // although every worker had an idle connection, and a SIGTERM ends the service at once.
    void idleConnectionsHoldNothing()
    {
        LocalServer own;
        QVERIFY2(own.start(), qPrintable(own.error()));
        {
            // Held in a block of its own so that these sockets are gone before the second half
            // opens its own 48.
            const auto idle = idleConnections(own.port(), 48);
            QCOMPARE(int(idle.size()), 48);
            QElapsedTimer t;
            t.start();
            QCOMPARE(own.fetch("config").status, 200);
            // The new client may wait until a worker gives up its idle connection, but no longer
            // than 2.5 seconds.
            QVERIFY2(t.elapsed() < 2500, qPrintable(QString::number(t.elapsed())));
            // The service lets them go by itself.
            for (const auto& s : idle)
                QVERIFY(s->state() == QAbstractSocket::UnconnectedState || s->waitForDisconnected(2500));
        }
        // A fresh set, since the service has closed the first. It has to stay open while the
        // service shuts down, because that is the situation being tested.
        const auto idle = idleConnections(own.port(), 48);
        QElapsedTimer t;
        t.start();
        QVERIFY(own.terminate(2000));
        QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
    }

    // Starts the program directly with nothing but a port and a data folder. In this mode the
    // _test/ paths must not exist, and passwords get the full number of hash rounds.
    void normalModeHasNoControlAndHashesSlowly()
    {
        QTemporaryDir dir;
        QProcess p;
        p.setProgram(qEnvironmentVariable("VEMRA_BINARY_DIR") + "/server/vemra-server");
        // Port 0 lets the system pick a free one. The service prints the port it got as its first
        // line of output, which is read below.
        p.setArguments({"--port", "0", "--data", dir.path()});
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start();
        QVERIFY(p.waitForStarted());
        // Looks for a complete line first and waits 50 ms for more output otherwise, for up to 20
        // seconds. Part of a line would give a wrong port number.
        QTRY_VERIFY_WITH_TIMEOUT(p.canReadLine() || (p.waitForReadyRead(50) && p.canReadLine()), 20000);
        // toInt gives 0 for text that is no number, so the check for a positive port also catches
        // an unexpected first line.
        const int port = p.readLine().trimmed().toInt();
        QVERIFY(port > 0);

        QNetworkAccessManager nam;
        nam.setProxy(QNetworkProxy::NoProxy);
        auto send = [&](const QString& path, const QByteArray& body) {
            QNetworkRequest r(QUrl(QString("http://127.0.0.1:%1/%2").arg(port).arg(path)));
            r.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            // A null body means GET and anything else means POST. QByteArray() is null, while "{}"
            // is not.
            QNetworkReply* reply = body.isNull() ? nam.get(r) : nam.post(r, body);
            QEventLoop loop;
            // The reply finishes by way of the event loop, so the signal cannot come before exec()
            // runs and the loop is sure to see it.
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            delete reply;
            return status;
        };
        QCOMPARE(send("_test/outbox", QByteArray()), 404);
        QCOMPARE(send("_test/reset", "{}"), 404);
        // The account has to be made through the public sign-up, as there are no control paths
        // here. The two raw strings join into one JSON object.
        QCOMPARE(send("app_api.php?a=register", R"({"username":"fred","email":"f@example.com","password":"password1",)"
                                                R"("password2":"password1","agree":true})"),
                 200);
        p.kill();
        p.waitForFinished();

        sqlite3* db = nullptr;
        // Read-only, so the test cannot change the database, and a missing file is an error
        // instead of being created empty.
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(dir.path() + "/vemra.db").constData(), &db, SQLITE_OPEN_READONLY,
                                 nullptr),
                 SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT pw FROM users WHERE name='fred'", -1, &st, nullptr);
        // Covers the prepare step as well: had that failed, st would be null and no row could come
        // back.
        QCOMPARE(sqlite3_step(st), SQLITE_ROW);
        // Copied into a QString first, because the text belongs to the statement and is gone after
        // sqlite3_finalize.
        const QString pw = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        // The statement has to go before the connection: sqlite3_close refuses to close while one
        // is still open.
        sqlite3_finalize(st);
        sqlite3_close(db);
        // The fields are separated by "$" and the second is the number of rounds:
        // "pbkdf2_sha256$600000$..." gives 600000, the lowest value accepted here.
        QVERIFY2(pw.startsWith("pbkdf2_sha256$") && pw.section('$', 1, 1).toInt() >= 600000, qPrintable(pw));
        QVERIFY(!pw.contains("password1"));
    }
};

// The moc include has to follow the class here too, since its Q_OBJECT code is generated from this
// .cpp file.
VEMRA_TEST_MAIN(TestServerRobust)
#include "test_server_robust.moc"
