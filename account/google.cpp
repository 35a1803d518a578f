/*
 * Obtains a Google ID token by way of the system browser. start() ends any running attempt and
 * fetches a nonce; begin() opens a loopback listener and the browser; onConnection() and onData()
 * wait for the redirect with the matching state; exchange() trades its code for the token.
 * Success, failure, cancelling and timeout meet in finish(), which reports once and schedules the
 * object's deletion. s_cur marks the attempt in progress. The verifier, state and redirect address
 * made in begin() must stay unchanged until they have been checked or sent back.
 */
#include "account/google.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <utility>

#include "app/i18n.h"
#include "buildconfig.h"
#include "data/api.h"

namespace {

// A request line longer than this is no browser redirect; the connection is dropped.
constexpr qint64 MAX_REQUEST = 8192;

QString failed()
{
    return T("Google 로그인에 실패했어요.");
}

QByteArray randomBytes(int n)
{
    QByteArray b(n, Qt::Uninitialized);
    for (char& c : b)
        c = char(QRandomGenerator::system()->bounded(256));
    return b;
}

// Swaps the built-in service base for the one in use when the configured address starts with it:
// built base B, current base C, and B followed by "token" becomes C followed by "token". Any other
// address is returned unchanged.
QString followBase(const char* configured)
{
    const QString url = QString::fromUtf8(configured);
    const QString built = Api::normBase(QStringLiteral(VEMRA_API_BASE));
    if (url.startsWith(built))
        return Api::base() + url.mid(built.size());
    return url;
}

// key=value pairs joined by "&", every value percent-encoded but the unreserved characters.
QByteArray form(const QList<std::pair<const char*, QString>>& items)
{
    QByteArray out;
    for (const auto& [key, value] : items) {
        if (!out.isEmpty())
            out += '&';
        out += key;
        out += '=';
        out += QUrl::toPercentEncoding(value);
    }
    return out;
}

QByteArray resultPage(bool ok)
{
    const QString title = ok ? T("Vemra") : failed();
    const QString text = ok ? T("로그인을 마쳤어요. 이 창을 닫고 Vemra로 돌아가세요.") : T("Google 로그인을 취소했어요.");
    const QString page = QStringLiteral(
        "<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title>\n"
        "<style>body{font-family:\"Malgun Gothic\",system-ui,sans-serif;background:#f5f6fa;color:#161b2e;"
        "display:grid;place-items:center;height:100vh;margin:0}\n"
        "div{background:#fff;border:1px solid #e4e7f0;border-radius:18px;padding:34px 40px;text-align:center;"
        "box-shadow:0 12px 30px rgba(22,27,46,.12);max-width:420px}\n"
        "b{display:grid;place-items:center;width:56px;height:56px;margin:0 auto 14px;border-radius:16px;"
        "background:%3;color:#fff;font-size:28px}\n"
        "h2{margin:0 0 8px;font-size:20px}p{margin:0;color:#69708a;line-height:1.6}</style></head>\n"
        "<body><div><b>%4</b><h2>%1</h2><p>%2</p></div></body></html>");
    // The four-argument arg() fills all places in one pass, so a "%1" inside a translated text is
    // not replaced again, as it could be with chained calls. Title and text are escaped because
    // they go into HTML.
    return page
        .arg(title.toHtmlEscaped(), text.toHtmlEscaped(),
             ok ? QStringLiteral("#4a4fe0") : QStringLiteral("#d03a4a"),
             ok ? QStringLiteral("&#10003;") : QStringLiteral("!"))
        .toUtf8();
}

} // namespace

QPointer<GoogleSignIn> GoogleSignIn::s_cur;

QString b64url(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString GoogleSignIn::authEndpoint()
{
    return followBase(VEMRA_GOOGLE_AUTH_ENDPOINT);
}

QString GoogleSignIn::tokenEndpoint()
{
    return followBase(VEMRA_GOOGLE_TOKEN_ENDPOINT);
}

GoogleSignIn::GoogleSignIn(QObject* parent) : QObject(parent) {}

GoogleSignIn::~GoogleSignIn()
{
    server.close();
    if (tokenReply) {
        // Disconnected before the abort, because abort() emits finished() right away and the
        // handler would then run on an object that is being destroyed.
        tokenReply->disconnect(this);
        tokenReply->abort();
        tokenReply->deleteLater();
    }
}

void GoogleSignIn::start(QObject* parent, const Callback& callback)
{
    // Comes before the new object is made, since finish() clears s_cur. The old attempt's callback
    // runs inside this call and hears "cancel".
    cancel();
    auto* g = new GoogleSignIn(parent);
    s_cur = g;
    g->callback = callback;
    const QPointer<GoogleSignIn> self(g);
    Api::I().get(QStringLiteral("google_nonce"), [self](const ApiResult& r) {
        // Only the sign-in that asked: a newer start or a finish has moved s_cur on.
        if (!self || s_cur != self)
            return;
        if (r.ok)
            self->begin(r.json.value(QStringLiteral("nonce")).toString());
        else
            self->finish(QString(), r.error);
    });
}

void GoogleSignIn::cancel()
{
    if (s_cur)
        s_cur->finish(QString(), QStringLiteral("cancel"));
}

void GoogleSignIn::begin(const QString& nonce)
{
    // Port 0 lets the system choose a free port, and LocalHost keeps the listener unreachable from
    // other machines. It has to listen before the redirect address is built, which contains that
    // port.
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        finish(QString(), failed());
        return;
    }
    connect(&server, &QTcpServer::newConnection, this, &GoogleSignIn::onConnection);
    redirectUri = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    // 48 bytes become 64 characters, within the 43 to 128 that PKCE allows. The verifier stays
    // here until exchange(); the browser's address carries just its SHA-256 hash.
    verifier = b64url(randomBytes(48));
    state = b64url(randomBytes(16));
    const QString challenge = b64url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));

    const QByteArray query = form({
        {"client_id", QStringLiteral(VEMRA_GOOGLE_CLIENT_ID)},
        {"redirect_uri", redirectUri},
        {"response_type", QStringLiteral("code")},
        {"scope", QStringLiteral("openid email profile")},
        {"code_challenge", challenge},
        {"code_challenge_method", QStringLiteral("S256")},
        {"state", state},
        {"nonce", nonce},
        {"prompt", QStringLiteral("select_account")},
        {"hl", I18n::code()},
    });
    QUrl url(authEndpoint());
    // The query is already percent-encoded, so strict mode takes it as it stands, without the
    // repairs of tolerant mode.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);

    if (!QDesktopServices::openUrl(url)) {
        finish(QString(), failed());
        return;
    }
    // Not stopped when the redirect arrives, so the limit covers the token exchange too. If the
    // attempt has already finished, finish() finds no callback and returns; if the object is gone,
    // the timer does not call it.
    QTimer::singleShot(timeLimitMs, Qt::CoarseTimer, this, [this] { finish(QString(), QStringLiteral("cancel")); });
}

void GoogleSignIn::onConnection()
{
    while (QTcpSocket* s = server.nextPendingConnection()) {
        // Bounded: what does not fit is no redirect of ours.
        s->setReadBufferSize(MAX_REQUEST);
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
    }
}

void GoogleSignIn::onData(QTcpSocket* s)
{
    // Peeks instead of reading, so an incomplete request line stays in the buffer and is seen
    // whole on a later readyRead. A full buffer without a line end can't grow any further and is
    // dropped.
    const QByteArray head = s->peek(MAX_REQUEST);
    const qsizetype eol = head.indexOf("\r\n");
    if (eol < 0) {
        if (head.size() >= MAX_REQUEST)
            s->abort();
        return;
    }
    s->readAll();
    if (!server.isListening()) { // the redirect was already taken
        s->abort();
        return;
    }
    // "GET /?code=ab&state=cd HTTP/1.1" splits into three parts, of which the second is the path
    // with the query. A host is put in front so that QUrl can parse it.
    const QList<QByteArray> parts = head.left(eol).split(' ');
    if (parts.size() < 2) {
        s->disconnectFromHost();
        return;
    }
    const QUrl url(QStringLiteral("http://127.0.0.1") + QString::fromLatin1(parts[1]));
    const QUrlQuery q(url);
    const bool hasCode = q.hasQueryItem(QStringLiteral("code"));
    // Browsers also ask for things such as a site icon. Such a request gets a 404 and the listener
    // goes on waiting.
    if (!hasCode && !q.hasQueryItem(QStringLiteral("error"))) {
        s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        s->disconnectFromHost();
        return;
    }

    const bool stateOk = q.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) == state;
    const bool ok = hasCode && stateOk;
    const QByteArray page = resultPage(ok);
    // Answered before the code is exchanged, so the page reports on the redirect alone; a token
    // request that fails later is reported through the callback.
    s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: "
             + QByteArray::number(page.size()) + "\r\n\r\n" + page);
    s->flush();
    s->disconnectFromHost();

    // Without our state the request is not the browser coming back from this sign-in:
    // another local process can neither hand us a code nor end the sign-in.
    if (!stateOk)
        return;
    // Also marks the redirect as taken: isListening() turns false, and a request still arriving on
    // an open connection is aborted above.
    server.close();
    if (ok)
        exchange(q.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded));
    else if (q.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded) == QLatin1String("access_denied"))
        finish(QString(), QStringLiteral("cancel"));
    else
        finish(QString(), failed());
}

void GoogleSignIn::exchange(const QString& code)
{
    // The token endpoint compares redirect_uri with the one in the browser request and hashes
    // code_verifier to check it against the challenge, so both must be the values begin() made.
    const QByteArray body = form({
        {"code", code},
        {"client_id", QStringLiteral(VEMRA_GOOGLE_CLIENT_ID)},
        {"client_secret", QStringLiteral(VEMRA_GOOGLE_CLIENT_SECRET)},
        {"redirect_uri", redirectUri},
        {"grant_type", QStringLiteral("authorization_code")},
        {"code_verifier", verifier},
    });
    QNetworkRequest r{QUrl(tokenEndpoint())};
    r.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    // The secret and the code go to the token endpoint and nowhere else.
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = Api::I().nam.post(r, body);
    // Kept so that the destructor can abort a request that is still running.
    tokenReply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        // Network errors need no branch of their own: an empty or non-JSON body gives an empty
        // object, hence no token and the general message. An "error" of invalid_grant is appended
        // to it as " (invalid_grant)".
        const QJsonObject o = QJsonDocument::fromJson(reply->readAll()).object();
        const QString idToken = o.value(QStringLiteral("id_token")).toString();
        if (!idToken.isEmpty()) {
            finish(idToken, QString());
            return;
        }
        QString err = failed();
        if (o.contains(QStringLiteral("error")))
            err += QStringLiteral(" (") + o.value(QStringLiteral("error")).toVariant().toString() + QLatin1Char(')');
        finish(QString(), err);
    });
}

void GoogleSignIn::finish(const QString& idToken, const QString& error)
{
    // The callback doubles as the "still running" flag: once it has been taken, a late timeout or
    // cancel does nothing.
    if (!callback)
        return;
    const Callback cb = std::move(callback);
    // A moved-from std::function is in an unspecified state, so it is emptied explicitly for the
    // test above to work.
    callback = nullptr;
    server.close();
    if (s_cur == this)
        s_cur = nullptr;
    // Deferred, because finish() is called from this object's own slots and handlers. The callback
    // comes last, when s_cur is already cleared, so it may call start() again without cancelling
    // this attempt a second time.
    deleteLater();
    cb(idToken, error);
}
