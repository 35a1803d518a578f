/*
 * Sends requests to the service and turns each reply into one ApiResult for the caller's callback.
 * The request methods first ask refuse whether the base address may carry the token, then build
 * the request with req and pass the reply to handle, which checks redirects, parses the body and
 * reports an ended session. The token lives in memory; setToken and loadToken carry it to and from
 * QSettings in the form sealed by the vault, whose answer may come late and is matched by a
 * generation number.
 */
#include "data/api.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QSettings>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>

#include "app/i18n.h"
#include "buildconfig.h"
#include "data/tokenvault.h"

namespace {

const QString TOKEN_KEY = QStringLiteral("auth/token");

#ifdef Q_OS_WIN
const char* const PLATFORM = "Windows";
#else
const char* const PLATFORM = "Linux";
#endif

// A missing port counts as the scheme's default, so under https a host with :443 equals the same
// host without a port.
bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
           && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
           && a.port(a.scheme() == QLatin1String("https") ? 443 : 80)
                  == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

QString noConnection()
{
    return T("서버에 연결할 수 없어요. 인터넷 연결을 확인하세요.");
}

} // namespace

namespace {
Api* g_api = nullptr;
}

// Created on first use. A call after release makes a fresh instance, with no token until loadToken
// or setToken runs.
Api& Api::I()
{
    if (!g_api)
        g_api = new Api;
    return *g_api;
}

void Api::release()
{
    delete g_api;
    g_api = nullptr;
}

Api::Api()
{
    // In milliseconds: a transfer that moves no bytes for 90 seconds is aborted, and its callback
    // still runs through finished.
    nam.setTransferTimeout(90000);
}

Api::~Api() = default;

// req appends the script name straight to the base, so the slash must be there. Empty input
// becomes "/", which safeBase refuses for want of a host.
QString Api::normBase(const QString& raw)
{
    QString b = raw.trimmed();
    if (!b.endsWith(QLatin1Char('/')))
        b += QLatin1Char('/');
    return b;
}

bool Api::safeBase(const QString& base)
{
    const QUrl u(base, QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty())
        return false;
    const QString scheme = u.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = u.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Only numeric addresses parse here and no name is looked up, so any other host name gives a
    // null address and is refused over plain HTTP.
    const QHostAddress addr(host);
    return !addr.isNull() && addr.isLoopback();
}

QString Api::base()
{
    static const QString b = [] {
        const QString env = qEnvironmentVariable("VEMRA_API_BASE");
        return normBase(env.isEmpty() ? QStringLiteral(VEMRA_API_BASE) : env);
    }();
    return b;
}

// An action left out of the list counts as needing a session, so its 401 can emit unauthorized.
bool Api::sessionless(const QString& action)
{
    static const QStringList list = {
        QStringLiteral("login"),  QStringLiteral("google"), QStringLiteral("google_signup"),
        QStringLiteral("register"), QStringLiteral("forgot"), QStringLiteral("config"),
        QStringLiteral("google_nonce"),
    };
    return list.contains(action);
}

QNetworkRequest Api::req(const QString& action, const QString& extra) const
{
    // action and extra go in as they are: a caller encodes its values and starts extra with "&",
    // as blob does.
    QNetworkRequest r(QUrl(base() + QStringLiteral("app_api.php?a=") + action + extra, QUrl::TolerantMode));
    r.setHeader(QNetworkRequest::UserAgentHeader,
                QStringLiteral("VemraApp/%1 (%2; Qt)")
                    .arg(QCoreApplication::applicationVersion(), QLatin1String(PLATFORM)));
    r.setRawHeader("Accept-Language", I18n::code().toUtf8());
    if (!token.isEmpty())
        r.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    // Every redirect is checked by handle(): the bearer token stays with our own origin.
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    return r;
}

// A base that would carry the token in clear is never contacted; the call fails as data.
bool Api::refuse(const Callback& cb)
{
    if (safeBase(base()))
        return false;
    // Runs from the event loop, so the callback comes after the request method has returned, as
    // with a real reply. status stays 0 but net stays false, which tells this from a lost
    // connection.
    QTimer::singleShot(0, this, [cb] {
        ApiResult r;
        r.error = T("보안 연결(https)이 아닌 서버 주소는 쓸 수 없어요.");
        cb(r);
    });
    return true;
}

void Api::get(const QString& action, Callback cb, const QString& extra)
{
    if (refuse(cb))
        return;
    handle(nam.get(req(action, extra)), action, std::move(cb), false);
}

void Api::getRaw(const QString& action, Callback cb)
{
    if (refuse(cb))
        return;
    handle(nam.get(req(action, QString())), action, std::move(cb), true);
}

void Api::post(const QString& action, const QJsonObject& body, Callback cb)
{
    postRaw(action, QJsonDocument(body).toJson(QJsonDocument::Compact), std::move(cb));
}

void Api::postRaw(const QString& action, const QByteArray& body, Callback cb)
{
    if (refuse(cb))
        return;
    QNetworkRequest r = req(action, QString());
    r.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json; charset=utf-8"));
    handle(nam.post(r, body), action, std::move(cb), false);
}

void Api::putItem(const QJsonObject& meta, const Files& files, const QStringList& del, Callback cb)
{
    if (refuse(cb))
        return;
    auto* mp = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    auto field = [mp](const char* name, const QByteArray& body) {
        QHttpPart p;
        p.setHeader(QNetworkRequest::ContentDispositionHeader,
                    QStringLiteral("form-data; name=\"%1\"").arg(QLatin1String(name)));
        p.setBody(body);
        mp->append(p);
    };
    field("meta", QJsonDocument(meta).toJson(QJsonDocument::Compact));
    field("del", QJsonDocument(QJsonArray::fromStringList(del)).toJson(QJsonDocument::Compact));

    for (auto it = files.begin(); it != files.end(); ++it) {
        auto* f = new QFile(it.value().first, mp);
        if (!f->open(QIODevice::ReadOnly)) { // vanished since it was queued: sent without it
            delete f;
            continue;
        }
        QHttpPart p;
        p.setHeader(QNetworkRequest::ContentTypeHeader, it.value().second);
        p.setHeader(QNetworkRequest::ContentDispositionHeader,
                    QStringLiteral("form-data; name=\"%1\"; filename=\"%1\"").arg(it.key()));
        p.setBodyDevice(f);
        mp->append(p);
    }

    QNetworkReply* reply = nam.post(req(QStringLiteral("put_item"), QString()), mp);
    // The upload reads the parts after this function returns. The reply owns the multipart, which
    // owns the open files, so all of them are freed together by the deleteLater in handle.
    mp->setParent(reply);
    handle(reply, QStringLiteral("put_item"), std::move(cb), false);
}

void Api::blob(const QString& id, const QString& kind, const QByteArray& etag, Callback cb)
{
    if (refuse(cb))
        return;
    const QString extra = QStringLiteral("&id=") + QString::fromLatin1(QUrl::toPercentEncoding(id))
                          + QStringLiteral("&k=") + kind;
    QNetworkRequest r = req(QStringLiteral("blob"), extra);
    // With an etag the answer can be a 304 without a body. handle counts that as ok, so the caller
    // has to look at status.
    if (!etag.isEmpty())
        r.setRawHeader("If-None-Match", etag);
    handle(nam.get(r), QStringLiteral("blob"), std::move(cb), true);
}

void Api::handle(QNetworkReply* reply, const QString& action, Callback cb, bool raw)
{
    connect(reply, &QNetworkReply::redirected, this, [reply](const QUrl& to) {
        // A relative target resolves against the current hop, but the origin compared is the first
        // request's, so a chain of redirects cannot drift away step by step.
        if (sameOrigin(reply->request().url(), reply->url().resolved(to))) {
            emit reply->redirectAllowed();
        } else {
            // Set before abort, because abort emits finished and the handler below reads this
            // property.
            reply->setProperty("vemraRedirectRefused", true);
            reply->abort();
        }
    });

    connect(reply, &QNetworkReply::finished, this, [this, reply, action, cb = std::move(cb), raw] {
        // Deletion waits for the event loop, so the reply stays usable below and the early return
        // is covered too.
        reply->deleteLater();
        ApiResult r;
        r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A redirect to another origin ends the call: what it would have fetched never
        // arrived, so the 3xx is no success.
        const bool refused = reply->property("vemraRedirectRefused").toBool();
        if (!refused) {
            r.body = reply->readAll();
            r.etag = reply->rawHeader("ETag");
        }

        if (r.status == 0) {
            r.net = true;
            r.error = noConnection();
            cb(r);
            return;
        }
        if (!raw || r.status >= 400)
            r.json = QJsonDocument::fromJson(r.body).object();
        r.ok = !refused && r.status >= 200 && r.status <= 399;
        if (!r.ok) {
            r.error = r.json.value(QStringLiteral("error")).toString();
            if (r.error.isEmpty())
                r.error = T("서버 오류 {n}", {{QStringLiteral("n"), r.status}});
            r.verify = r.json.value(QStringLiteral("verify")) == QJsonValue(true);
            // A 502 with an HTML page parses to an empty object and counts as a network failure; a
            // 500 with a JSON error is the service's own answer and does not.
            if (r.status >= 500)
                r.net = r.json.isEmpty();
        }

        // Only the session whose token this request carried can be ended by its 401:
        // a late answer to a request of an earlier session leaves a newer one alone.
        if (r.status == 401 && !token.isEmpty() && !sessionless(action)
            && reply->request().rawHeader("Authorization") == "Bearer " + token.toUtf8())
            emit unauthorized();
        // unauthorized has gone out by now, so a directly connected slot may already have changed
        // the token.
        cb(r);
    });
}

QString Api::cutLabel(const QString& label)
{
    constexpr qsizetype MAX = 120;
    if (label.size() <= MAX)
        return label;
    // A pair on units 120 and 121 is dropped whole, which leaves 119.
    qsizetype n = MAX;
    if (label.at(n - 1).isHighSurrogate())
        --n;
    return label.left(n);
}

QString Api::device() const
{
    return cutLabel(QStringLiteral("%1 PC · %2 (%3)")
                        .arg(QLatin1String(PLATFORM), QSysInfo::prettyProductName(), QSysInfo::machineHostName()));
}

TokenVault& Api::vault()
{
    if (!m_vault)
        m_vault = TokenVault::platform();
    return *m_vault;
}

void Api::setVault(std::unique_ptr<TokenVault> v)
{
    m_vault = std::move(v);
    m_keeping = false; // the old vault's answers went with it
}

void Api::loadToken()
{
    const QString stored = QSettings().value(TOKEN_KEY).toString();
    token = stored.isEmpty() ? QString() : vault().unprotect(stored);
}

// setToken removes the stored entry before it asks the vault, so an entry found here belongs to
// the current token.
bool Api::remembered() const
{
    return !token.isEmpty() && QSettings().contains(TOKEN_KEY);
}

// The old entry goes first and the new one is written only when the vault answers. Each call takes
// a new generation: if sign-in is 1 and sign-out 2, the late answer for 1 finds 2 and is ignored.
void Api::setToken(const QString& t, bool remember)
{
    token = t;
    const quint64 gen = ++m_tokenGen;
    // Read before the flag is cleared: a write still waiting has no settings entry yet, so had
    // alone would miss it.
    const bool waited = m_keeping;
    m_keeping = false;
    QSettings s;
    // What is stored belongs to an earlier token.
    const bool had = s.contains(TOKEN_KEY);
    if (had) {
        s.remove(TOKEN_KEY);
        s.sync();
    }
    if (t.isEmpty() || !remember) {
        // Also a pad whose write is still waiting: the removal runs after it.
        if (had || waited)
            vault().forget();
        return;
    }
    // Set before the call, since a vault that answers within protect would otherwise have its
    // false overwritten.
    m_keeping = true;
    vault().protect(t, [this, gen, had](const QString& sealed) {
        // Signed out, or signed in anew, while the keyring was asking: the answer
        // belongs to no session any more.
        if (gen != m_tokenGen)
            return;
        m_keeping = false;
        // An empty answer means the token was not sealed. It still serves this run from memory,
        // and the vault drops what an earlier stored token left there.
        if (sealed.isEmpty()) {
            if (had)
                vault().forget();
        } else {
            QSettings st;
            st.setValue(TOKEN_KEY, sealed);
            st.sync();
        }
        emit keepAnswered(!sealed.isEmpty());
    });
}
