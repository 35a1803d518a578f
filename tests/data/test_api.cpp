/*
 * Drives the Api client against an in-process fake HTTP server and checks both directions: what
 * ApiResult a given reply becomes, and what method, target, headers and body a call puts on the
 * wire. Tests send through run(), which turns the callback style into a blocking call, then
 * inspect the result and the requests the server recorded. The client is a singleton and the
 * servers outlive the single tests, so the token, the recorded requests and the reply handler are
 * shared state that init() resets. Functions ending in _data supply the rows for the test of the
 * same name.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "data/api.h"
#include "tests/support/fakehttp.h"
#include "tests/support/testmain.h"

namespace {

// Sends one call and waits for its callback; the callback must come from the event
// loop, never from inside the sending call.
ApiResult run(const std::function<void(Api::Callback)>& send)
{
    bool done = false;
    // True until send() returns, so a callback that fires synchronously is caught here.
    bool inside = true;
    ApiResult out;
    send([&](const ApiResult& r) {
        if (inside)
            qWarning("callback ran inside the sending call");
        out = r;
        done = true;
    });
    inside = false;
    // Problems are warnings here because QVERIFY leaves by a bare return, which a function
    // returning ApiResult cannot use. After a timeout the caller gets a default ApiResult and its
    // own checks decide.
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        qWarning("no callback");
    return out;
}

FakeHttp::Reply reply(int status, const QByteArray& body, QMap<QByteArray, QByteArray> headers = {})
{
    FakeHttp::Reply r;
    r.status = status;
    r.body = body;
    r.headers = std::move(headers);
    return r;
}

const QString NO_CONNECTION = QStringLiteral("서버에 연결할 수 없어요. 인터넷 연결을 확인하세요.");

} // namespace

class TestApi : public QObject
{
    Q_OBJECT

    FakeHttp* srv = nullptr;
    // Stands for a foreign origin. The client is never configured with it; only redirects() points
    // there, to prove that no request arrives.
    FakeHttp* other = nullptr;

private slots:
    void initTestCase()
    {
        srv = new FakeHttp(this);
        other = new FakeHttp(this);
        // Configured without the final "/": the client adds it.
        qputenv("VEMRA_API_BASE", srv->base().chopped(1).toUtf8());
        // Proves the client took up the environment variable. If this fails, Qt Test skips the
        // test functions, so none of them runs against some other base.
        QCOMPARE(Api::base(), srv->base());
    }

    // Qt Test calls this before every test function and every data row.
    void init()
    {
        Api::I().token.clear();
        srv->requests.clear();
        // Handlers set by classify() and unauthorized() capture locals of a finished call by
        // reference, so they must be gone before another request comes in. Tests that set none,
        // such as multipart(), rely on the fake's default reply being a success.
        srv->handler = {};
        other->requests.clear();
    }

    void bases_data()
    {
        // "safe" is expected for https, and for plain http only where the host is the machine
        // itself.
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("safe");
        QTest::newRow("https, slash added") << "https://svc.example/api" << "https://svc.example/api/" << true;
        QTest::newRow("loopback v4") << "http://127.0.0.1:8787" << "http://127.0.0.1:8787/" << true;
        QTest::newRow("loopback /8") << "http://127.9.9.9/" << "http://127.9.9.9/" << true;
        QTest::newRow("loopback v6") << "http://[::1]:9/" << "http://[::1]:9/" << true;
        // The host's capitals survive normBase, so safeBase has to ignore case.
        QTest::newRow("localhost") << "http://LocalHost/x/" << "http://LocalHost/x/" << true;
        QTest::newRow("plain http elsewhere") << "http://svc.example/" << "http://svc.example/" << false;
        QTest::newRow("private address") << "http://10.0.0.1/" << "http://10.0.0.1/" << false;
        // A DNS name that merely begins like a loopback address; matching by prefix would let it
        // through.
        QTest::newRow("look-alike host") << "http://127.0.0.1.svc.example/" << "http://127.0.0.1.svc.example/" << false;
        QTest::newRow("other scheme") << "ftp://127.0.0.1/" << "ftp://127.0.0.1/" << false;
        // An empty setting still gets its slash and becomes "/", which has no host and so must be
        // refused.
        QTest::newRow("no host") << "" << "/" << false;
    }
    void bases()
    {
        QFETCH(QString, raw);
        QFETCH(QString, base);
        QFETCH(bool, safe);
        QCOMPARE(Api::normBase(raw), base);
        // Takes the expected base, not the output of normBase, so each function is judged on its
        // own.
        QCOMPARE(Api::safeBase(base), safe);
    }

    // Every reply form the store and the windows rely on.
    void classify_data()
    {
        // "photo" picks Api::blob over Api::get; the columns from "ok" on are the expected
        // ApiResult. "hasJson" means the parsed object is not empty, so an array or HTML gives
        // false.
        QTest::addColumn<bool>("photo");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("net");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("verify");
        QTest::addColumn<bool>("hasJson");

        QTest::newRow("200 not JSON") << false << 200 << QByteArray("<html>hi</html>") << true << false << "" << false << false;
        QTest::newRow("200 array") << false << 200 << QByteArray("[1,2]") << true << false << "" << false << false;
        QTest::newRow("200 object") << false << 200 << QByteArray(R"({"a":1})") << true << false << "" << false << true;
        QTest::newRow("404 with error") << false << 404 << QByteArray(R"({"error":"없는 항목"})") << false << false << "없는 항목" << false << true;
        QTest::newRow("404 empty") << false << 404 << QByteArray() << false << false << "서버 오류 404" << false << false;
        // An HTML error page counts as a network problem, while the 503 below, which carries a
        // JSON error, is an answer from the service itself: net is false and its own text is
        // shown.
        QTest::newRow("500 HTML") << false << 500 << QByteArray("<h1>boom</h1>") << false << true << "서버 오류 500" << false << false;
        QTest::newRow("503 JSON") << false << 503 << QByteArray(R"({"error":"점검 중"})") << false << false << "점검 중" << false << true;
        QTest::newRow("403 verify true") << false << 403 << QByteArray(R"({"error":"인증 필요","verify":true})") << false << false << "인증 필요" << true << true;
        // Only a JSON true sets verify; the number 1 does not. With no "error" in the body the
        // text falls back to the status, here 403.
        QTest::newRow("403 verify 1") << false << 403 << QByteArray(R"({"verify":1})") << false << false << "서버 오류 403" << false << true;
        QTest::newRow("photo 304") << true << 304 << QByteArray() << true << false << "" << false << false;
        // The bytes of a successful photo reply are never parsed, even if they look like an error
        // object. A failed photo request is parsed, as the next row shows.
        QTest::newRow("photo looks like JSON") << true << 200 << QByteArray(R"({"error":"x"})") << true << false << "" << false << false;
        QTest::newRow("photo 404 JSON") << true << 404 << QByteArray(R"({"error":"사진 없음"})") << false << false << "사진 없음" << false << true;
    }
    void classify()
    {
        QFETCH(bool, photo);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        srv->handler = [&](const FakeHttp::Request&) {
            return reply(status, body, {{"ETag", "\"e9\""}});
        };
        const ApiResult r = run([&](Api::Callback cb) {
            if (photo)
                Api::I().blob(QStringLiteral("i1"), QStringLiteral("img"), "\"e9\"", cb);
            else
                Api::I().get(QStringLiteral("list"), cb);
        });
        QCOMPARE(r.status, status);
        // QTEST compares with the current row's column of that name.
        QTEST(r.ok, "ok");
        QTEST(r.net, "net");
        QTEST(r.error, "error");
        QTEST(r.verify, "verify");
        QTEST(!r.json.isEmpty(), "hasJson");
        // The raw body stays available beside the parsed object, for failures too.
        QCOMPARE(r.body, status == 304 ? QByteArray() : body);
        QCOMPARE(r.etag, QByteArray("\"e9\""));
    }

    void noReply()
    {
        srv->handler = [](const FakeHttp::Request&) {
            FakeHttp::Reply r;
            r.drop = true;
            return r;
        };
        const ApiResult r = run([](Api::Callback cb) { Api::I().get(QStringLiteral("me"), cb); });
        QVERIFY(!r.ok);
        QVERIFY(r.net);
        // Status 0 tells a missing reply from the "500 HTML" row, which also sets net.
        QCOMPARE(r.status, 0);
        QCOMPARE(r.error, NO_CONNECTION);
    }

    void unauthorized_data()
    {
        // The signal is due only if the request carried a token and that same token is still in
        // force when the 401 arrives; login and google_nonce never raise it.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("tokenAtReply"); // the token once the reply arrives
        QTest::addColumn<bool>("emitted");
        QTest::newRow("me with a token") << "me" << "t1" << "t1" << true;
        QTest::newRow("list with a token") << "list" << "t1" << "t1" << true;
        QTest::newRow("login") << "login" << "t1" << "t1" << false;
        QTest::newRow("google_nonce") << "google_nonce" << "t1" << "t1" << false;
        QTest::newRow("no token") << "me" << "" << "" << false;
        QTest::newRow("token gone meanwhile") << "me" << "t1" << "" << false;
        // The 401 speaks about t1. Raising the signal now would blame t2, which the service has
        // not rejected.
        QTest::newRow("newer session meanwhile") << "me" << "t1" << "t2" << false;
    }
    void unauthorized()
    {
        QFETCH(QString, action);
        QFETCH(QString, token);
        QFETCH(QString, tokenAtReply);
        QFETCH(bool, emitted);
        Api::I().token = token;
        srv->handler = [&](const FakeHttp::Request&) {
            // The request has already been sent with the old token when the handler runs, so this
            // changes the token exactly between sending and reply.
            Api::I().token = tokenAtReply;
            return reply(401, R"({"error":"세션 만료"})");
        };
        // Signal and callback write to one list, so a single comparison checks how often each came
        // and that the signal came first.
        QStringList order;
        const auto conn = connect(&Api::I(), &Api::unauthorized, this, [&] { order << QStringLiteral("signal"); });
        const ApiResult r = run([&](Api::Callback cb) {
            Api::I().get(action, [&, cb](const ApiResult& res) {
                order << QStringLiteral("callback");
                cb(res);
            });
        });
        // The connection's context is the test object, which lives on through later rows, while
        // the lambda refers to this call's local list. Left connected, a later 401 would write to
        // a dead variable.
        disconnect(conn);
        QCOMPARE(r.status, 401);
        QCOMPARE(r.error, QStringLiteral("세션 만료"));
        const QStringList want = emitted ? QStringList{"signal", "callback"} : QStringList{"callback"};
        QCOMPARE(order, want);
    }

    void requestForm()
    {
        Api::I().token = QStringLiteral("tok-1");
        run([](Api::Callback cb) {
            Api::I().post(QStringLiteral("del_item"), QJsonObject{{"id", "a1"}}, cb);
        });
        // run() has waited for the first reply, so clearing the token affects the second request
        // only.
        Api::I().token.clear();
        run([](Api::Callback cb) { Api::I().get(QStringLiteral("config"), cb); });

        QCOMPARE(srv->requests.size(), 2);
        const FakeHttp::Request& p = srv->requests[0];
        QCOMPARE(p.method, QByteArray("POST"));
        QCOMPARE(p.target, QByteArray("/app_api.php?a=del_item"));
        QCOMPARE(p.headers.value("content-type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(p.body, QByteArray(R"({"id":"a1"})"));
        QCOMPARE(p.headers.value("authorization"), QByteArray("Bearer tok-1"));
        QCOMPARE(p.headers.value("user-agent"), QByteArray("VemraApp/1.0.0 (Linux; Qt)"));
        QCOMPARE(p.headers.value("accept-language"), QByteArray("ko"));

        const FakeHttp::Request& g = srv->requests[1];
        QCOMPARE(g.method, QByteArray("GET"));
        QCOMPARE(g.target, QByteArray("/app_api.php?a=config"));
        // Without a token the header is left out altogether, not sent as an empty "Bearer ".
        QVERIFY(!g.headers.contains("authorization"));
    }

    void multipart()
    {
        QTemporaryDir dir;
        // The file closes when the lambda ends, so its bytes are on disk before putItem reads
        // them.
        auto write = [&](const QString& name, const QByteArray& bytes) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        // The explicit length keeps the zero byte in the data; built from the bare literal, the
        // array would end before it.
        write(QStringLiteral("img"), QByteArray("\xff\xd8jpeg-bytes\x00\x01", 13));
        write(QStringLiteral("sol"), "\x89PNG-bytes");
        const Api::Files files = {
            {QStringLiteral("sol"), {dir.filePath("sol"), QStringLiteral("image/png")}},
            {QStringLiteral("orig"), {dir.filePath("vanished"), QStringLiteral("image/jpeg")}},
            {QStringLiteral("img"), {dir.filePath("img"), QStringLiteral("image/jpeg")}},
        };
        const QJsonObject meta{{"id", "i1"}, {"title", "문제"}};
        const ApiResult r = run([&](Api::Callback cb) {
            Api::I().putItem(meta, files, {QStringLiteral("thumb")}, cb);
        });
        QVERIFY(r.ok);

        QCOMPARE(srv->requests.size(), 1);
        const FakeHttp::Request& req = srv->requests[0];
        QCOMPARE(req.target, QByteArray("/app_api.php?a=put_item"));
        QVERIFY(req.headers.value("content-type").startsWith("multipart/form-data; boundary="));
        const QList<FakeHttp::Part> parts = FakeHttp::parts(req);
        // meta, del, img and sol: three files were listed, but the vanished one adds no part. The
        // text fields come before the files, and img comes before sol although it was listed last.
        QCOMPARE(parts.size(), 4);

        QCOMPARE(parts[0].headers.value("content-disposition"), QByteArray("form-data; name=\"meta\""));
        QVERIFY(!parts[0].headers.contains("content-type"));
        QCOMPARE(QJsonDocument::fromJson(parts[0].body).object(), meta);
        // The line above ignores layout, so this pins the compact, single-line form.
        QVERIFY(!parts[0].body.contains('\n'));
        QCOMPARE(parts[1].headers.value("content-disposition"), QByteArray("form-data; name=\"del\""));
        QCOMPARE(parts[1].body, QByteArray(R"(["thumb"])"));

        QCOMPARE(parts[2].headers.value("content-disposition"), QByteArray("form-data; name=\"img\"; filename=\"img\""));
        QCOMPARE(parts[2].headers.value("content-type"), QByteArray("image/jpeg"));
        QCOMPARE(parts[2].body, QByteArray("\xff\xd8jpeg-bytes\x00\x01", 13));
        QCOMPARE(parts[3].headers.value("content-disposition"), QByteArray("form-data; name=\"sol\"; filename=\"sol\""));
        QCOMPARE(parts[3].headers.value("content-type"), QByteArray("image/png"));
        QCOMPARE(parts[3].body, QByteArray("\x89PNG-bytes"));
    }

    void photoRequest()
    {
        run([](Api::Callback cb) {
            Api::I().blob(QStringLiteral("a b/한~"), QStringLiteral("thumb"), "W/\"e1\"", cb);
        });
        run([](Api::Callback cb) { Api::I().blob(QStringLiteral("x"), QStringLiteral("img"), {}, cb); });
        QCOMPARE(srv->requests.size(), 2);
        // Space, slash and the UTF-8 bytes of 한 are percent-encoded, while "~" is unreserved and
        // stays. A raw slash or space would not survive as part of the id.
        QCOMPARE(srv->requests[0].target, QByteArray("/app_api.php?a=blob&id=a%20b%2F%ED%95%9C~&k=thumb"));
        QCOMPARE(srv->requests[0].query("id"), QStringLiteral("a b/한~"));
        QCOMPARE(srv->requests[0].headers.value("if-none-match"), QByteArray("W/\"e1\""));
        // An empty ETag sends no condition at all, so the service has nothing to answer 304 to.
        QVERIFY(!srv->requests[1].headers.contains("if-none-match"));
    }

    void redirects()
    {
        // A recognisable token, to show where it travels: along a redirect within the service, but
        // not to another origin.
        Api::I().token = QStringLiteral("secret-token");
        srv->handler = [&](const FakeHttp::Request& r) {
            if (r.query("a") == QLatin1String("moved"))
                return reply(302, {}, {{"Location", "/app_api.php?a=here"}});
            if (r.query("a") == QLatin1String("away"))
                return reply(302, {}, {{"Location", (other->base() + "app_api.php?a=here").toUtf8()}});
            return reply(200, R"({"at":"here"})");
        };

        const ApiResult same = run([](Api::Callback cb) { Api::I().get(QStringLiteral("moved"), cb); });
        QVERIFY(same.ok);
        QCOMPARE(same.json.value("at").toString(), QStringLiteral("here"));
        QCOMPARE(srv->requests.size(), 2);
        QCOMPARE(srv->requests[1].headers.value("authorization"), QByteArray("Bearer secret-token"));

        const ApiResult away = run([](Api::Callback cb) { Api::I().get(QStringLiteral("away"), cb); });
        QVERIFY(!away.ok);
        // A refused redirect is reported as a plain failure with its 302, not as a lost
        // connection.
        QVERIFY(!away.net);
        QCOMPARE(away.status, 302);
        QCOMPARE(away.error, QStringLiteral("서버 오류 302"));
        // Gives a wrongly followed redirect time to arrive; counting at once could miss it.
        QTest::qWait(50);
        QCOMPARE(other->requests.size(), 0);
    }

    void deviceLabel_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("size");
        // One character but two UTF-16 units, which is how QString counts size.
        const QString pair = QString::fromUtf8("😀");
        QTest::newRow("short") << QStringLiteral("Linux PC · x (h)") << 16;
        QTest::newRow("exactly 120") << QString(120, QLatin1Char('a')) << 120;
        QTest::newRow("121 cut") << QString(121, QLatin1Char('a')) << 120;
        // The pair takes units 120 and 121, so a cut at 120 would keep only its first half. The
        // label shrinks to 119 instead.
        QTest::newRow("pair across the cut") << QString(119, QLatin1Char('a')) + pair + QStringLiteral("b") << 119;
        // 118 + 2 = 120: the pair just fits and only the "b" is dropped.
        QTest::newRow("pair before the cut") << QString(118, QLatin1Char('a')) + pair + QStringLiteral("b") << 120;
    }
    void deviceLabel()
    {
        QFETCH(QString, label);
        QFETCH(int, size);
        const QString cut = Api::cutLabel(label);
        QCOMPARE(cut.size(), size);
        QVERIFY(label.startsWith(cut));
        // back() needs a non-empty string; the size check above has already returned if the cut
        // came out empty.
        QVERIFY(!cut.back().isHighSurrogate());
        QVERIFY(Api::I().device().startsWith(QStringLiteral("Linux PC · ")));
        QVERIFY(Api::I().device().size() <= 120);
    }
};

VEMRA_TEST_MAIN(TestApi)
#include "test_api.moc"
