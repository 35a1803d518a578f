// Google sign-in against the real local service and its Google stand-in. The browser is
// played by the test: the authorization request is caught by a URL handler, and the
// redirect to the loopback listener is sent over a raw socket.
#include <QDesktopServices>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrlQuery>

#include <memory>

#include "account/google.h"
#include "buildconfig.h"
#include "data/api.h"
#include "data/tokenvault.h"
#include "tests/account/loopback.h"
#include "tests/support/localserver.h"
#include "tests/support/testmain.h"

namespace {

QJsonObject claimsOf(const QString& idToken)
{
    const QStringList parts = idToken.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return {};
    return QJsonDocument::fromJson(QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding))
        .object();
}

} // namespace

class TestGoogle : public QObject
{
    Q_OBJECT

    LocalServer srv;
    QList<QUrl> opened;

    struct Outcome
    {
        int calls = 0;
        QString idToken, error;
    };

    // Starts a sign-in and waits for the browser to be asked; the outcome fills in later.
    std::shared_ptr<Outcome> begin(QObject* parent)
    {
        auto out = std::make_shared<Outcome>();
        const qsizetype before = opened.size();
        GoogleSignIn::start(parent, [out](const QString& t, const QString& e) {
            ++out->calls;
            out->idToken = t;
            out->error = e;
        });
        if (!QTest::qWaitFor([&] { return opened.size() > before || out->calls > 0; }, 10000))
            qWarning("the browser was never asked");
        return out;
    }
    QUrlQuery authQuery() const { return QUrlQuery(opened.last()); }
    quint16 port() const { return listenerPort(opened.last()); }
    QByteArray state() const { return stateOf(opened.last()); }
    QByteArray viaStandIn() { return ::viaStandIn(srv, opened.last()); }

public slots:
    void openUrl(const QUrl& url) { opened << url; }

private slots:
    void initTestCase()
    {
        QVERIFY2(useLocalService(srv, this), qPrintable(srv.error()));
    }
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }
    void init()
    {
        srv.clearFaults();
        GoogleSignIn::timeLimitMs = 600 * 1000;
    }
    void cleanup() { GoogleSignIn::cancel(); }

    void b64url_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QByteArray() << "";
        QTest::newRow("one byte, no padding") << QByteArray("f") << "Zg";
        QTest::newRow("url-safe alphabet") << QByteArray("\xfb\xff\xbf", 3) << "-_-_";
        QTest::newRow("two bytes") << QByteArray("\xfb\xff", 2) << "-_8";
    }
    void b64url()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(::b64url(bytes), text);
    }

    // The whole flow with the stand-in in the browser's place: the request's items, the
    // result page, and an ID token for this nonce, which the stand-in only issues when the
    // verifier matches the challenge.
    void signIn()
    {
        QObject owner;
        auto out = begin(&owner);
        QCOMPARE(opened.last().toString(QUrl::RemoveQuery), srv.base() + QStringLiteral("oauth/authorize"));

        QStringList keys;
        for (const auto& [k, v] : authQuery().queryItems())
            keys << k;
        QCOMPARE(keys, QStringList({"client_id", "redirect_uri", "response_type", "scope", "code_challenge",
                                    "code_challenge_method", "state", "nonce", "prompt", "hl"}));
        const QUrlQuery q = authQuery();
        auto item = [&](const char* k) { return q.queryItemValue(QLatin1String(k), QUrl::FullyDecoded); };
        QCOMPARE(item("client_id"), QStringLiteral(VEMRA_GOOGLE_CLIENT_ID));
        QVERIFY(QRegularExpression(QStringLiteral("^http://127\\.0\\.0\\.1:\\d+$")).match(item("redirect_uri")).hasMatch());
        QCOMPARE(item("response_type"), QStringLiteral("code"));
        QCOMPARE(item("scope"), QStringLiteral("openid email profile"));
        const QRegularExpression b64(QStringLiteral("^[A-Za-z0-9_-]+$"));
        QCOMPARE(item("code_challenge").size(), 43);
        QVERIFY(b64.match(item("code_challenge")).hasMatch());
        QCOMPARE(item("code_challenge_method"), QStringLiteral("S256"));
        QCOMPARE(item("state").size(), 22);
        QVERIFY(b64.match(item("state")).hasMatch());
        QVERIFY(!item("nonce").isEmpty());
        QCOMPARE(item("prompt"), QStringLiteral("select_account"));
        QCOMPARE(item("hl"), QStringLiteral("ko"));

        // The browser first asks for a site icon.
        QCOMPARE(ask(port(), "/favicon.ico"), NOT_FOUND);
        QCOMPARE(out->calls, 0);

        const QByteArray body = page(ask(port(), viaStandIn()));
        QVERIFY2(successPage(body), body.constData());
        QCOMPARE(body.count('\n'), 5); // six lines
        QTRY_COMPARE_WITH_TIMEOUT(out->calls, 1, 10000);
        QCOMPARE(out->error, QString());
        const QJsonObject claims = claimsOf(out->idToken);
        QCOMPARE(claims.value("nonce").toString(), item("nonce"));
        QCOMPARE(claims.value("aud").toString(), QStringLiteral(VEMRA_GOOGLE_CLIENT_ID));
        // The listener is gone once the redirect was taken.
        QCOMPARE(ask(port(), "/favicon.ico"), QByteArray("refused"));
    }

    // Requests that leave the sign-in running.
    void strayRequests()
    {
        QObject owner;
        auto out = begin(&owner);
        const quint16 p = port();

        {
            Raw r; // no request target at all: dropped without a word
            QVERIFY(r.open(p));
            r.send("NONSENSE\r\n\r\n");
            QVERIFY(r.closed());
            QCOMPARE(r.got, QByteArray());
        }
        {
            Raw r; // a request line that never ends: dropped once 8 KiB are in
            QVERIFY(r.open(p));
            r.send("GET /?code=" + QByteArray(9000, 'a'));
            QVERIFY(r.closed());
            QCOMPARE(r.got, QByteArray());
        }
        {
            Raw r; // a request line in two pieces is answered once, when it has ended
            QVERIFY(r.open(p));
            r.send("GET /?code=abc&sta");
            QTest::qWait(150);
            QCOMPARE(r.s.state(), QAbstractSocket::ConnectedState);
            QCOMPARE(r.s.bytesAvailable(), 0);
            r.send("te=wrong HTTP/1.1\r\nHost: x\r\n\r\n");
            QVERIFY(r.closed());
            QVERIFY(failurePage(page(r.got)));
            QCOMPARE(r.got.count("HTTP/1.1"), 1);
        }
        // Without this sign-in's state, neither a code nor an error ends it.
        QVERIFY(failurePage(page(ask(p, "/?code=injected"))));
        QVERIFY(failurePage(page(ask(p, "/?error=access_denied&state=" + state() + "x"))));
        QVERIFY(failurePage(page(ask(p, "/?error=access_denied"))));
        QTest::qWait(50);
        QCOMPARE(out->calls, 0);

        // The real redirect still gets through.
        QVERIFY(successPage(page(ask(p, viaStandIn()))));
        QTRY_COMPARE_WITH_TIMEOUT(out->calls, 1, 10000);
        QVERIFY(!out->idToken.isEmpty());
    }

    // Redirects with this sign-in's state end it.
    void redirectEnds_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QJsonObject>("tokenReply"); // injected answer of the token endpoint
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("error");
        QTest::newRow("denied") << QByteArray("error=access_denied") << QJsonObject() << false << "cancel";
        QTest::newRow("other error") << QByteArray("error=server_error") << QJsonObject() << false << FAILED;
        QTest::newRow("code unknown to the token endpoint")
            << QByteArray("code=made-up") << QJsonObject() << true << FAILED + QStringLiteral(" (invalid_grant)");
        QTest::newRow("token reply without anything")
            << QByteArray("code=made-up") << QJsonObject{{"token_type", "Bearer"}} << true << FAILED;
        QTest::newRow("error that is no text")
            << QByteArray("code=made-up") << QJsonObject{{"error", 42}} << true << FAILED + QStringLiteral(" (42)");
    }
    void redirectEnds()
    {
        QFETCH(QByteArray, query);
        QFETCH(QJsonObject, tokenReply);
        QFETCH(bool, success);
        QFETCH(QString, error);
        if (!tokenReply.isEmpty()) {
            LocalServer::Fault f = LocalServer::Fault::withStatus(200);
            f.json = tokenReply;
            QVERIFY(srv.inject(QStringLiteral("/oauth/token"), 1, f));
        }
        QObject owner;
        auto out = begin(&owner);
        const QByteArray body = page(ask(port(), "/?" + query + "&state=" + state()));
        QVERIFY(success ? successPage(body) : failurePage(body));
        QTRY_COMPARE_WITH_TIMEOUT(out->calls, 1, 10000);
        QCOMPARE(out->idToken, QString());
        QCOMPARE(out->error, error);
    }

    void nonceRefused()
    {
        QVERIFY(srv.inject(QStringLiteral("google_nonce"), 1, LocalServer::Fault::withStatus(503, "json", "점검 중")));
        QObject owner;
        const qsizetype before = opened.size();
        auto out = begin(&owner);
        QCOMPARE(out->calls, 1);
        QCOMPARE(out->error, QStringLiteral("점검 중"));
        QCOMPARE(opened.size(), before);
    }

    // A newer start ends the running one before it asks for its own nonce; the first
    // one's nonce answer, arriving later, opens nothing.
    void secondStart()
    {
        QObject owner;
        QStringList order;
        bool starting = false;
        GoogleSignIn::start(&owner, [&](const QString&, const QString& e) {
            order << QStringLiteral("first:%1:%2").arg(e).arg(starting);
        });
        const qsizetype before = opened.size();
        starting = true;
        GoogleSignIn::start(&owner, [&](const QString& t, const QString& e) {
            order << QStringLiteral("second:%1:%2").arg(e, t.isEmpty() ? QStringLiteral("none") : QStringLiteral("token"));
        });
        starting = false;
        QCOMPARE(order, QStringList({"first:cancel:1"}));
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), before + 1, 10000);
        QTest::qWait(200); // room for the first nonce answer
        QCOMPARE(opened.size(), before + 1);
        QVERIFY(successPage(page(ask(port(), viaStandIn()))));
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 2, 10000);
        QCOMPARE(order[1], QStringLiteral("second::token"));
    }

    void timeLimit()
    {
        GoogleSignIn::timeLimitMs = 300;
        QObject owner;
        auto out = begin(&owner);
        const quint16 p = port();
        QCOMPARE(out->calls, 0);
        QTRY_COMPARE_WITH_TIMEOUT(out->calls, 1, 5000);
        QCOMPARE(out->error, QStringLiteral("cancel"));
        QCOMPARE(ask(p, "/?code=late&state=" + state()), QByteArray("refused"));
    }

    void cancelAndOwnerGone()
    {
        GoogleSignIn::cancel(); // nothing runs: nothing happens
        {
            QObject owner;
            auto out = begin(&owner);
            GoogleSignIn::cancel();
            QCOMPARE(out->calls, 1);
            QCOMPARE(out->error, QStringLiteral("cancel"));
        }
        auto owner = std::make_unique<QObject>();
        auto out = begin(owner.get());
        const quint16 p = port();
        const QByteArray redirect = viaStandIn();
        owner.reset(); // the sign-in goes with its parent, and never calls back
        QCOMPARE(ask(p, redirect), QByteArray("refused"));
        GoogleSignIn::cancel();
        QTest::qWait(50);
        QCOMPARE(out->calls, 0);
    }
};

VEMRA_TEST_WIDGETS_MAIN(TestGoogle)
#include "test_google.moc"
