/*
 * Runs the real service binary as a child process in a temporary folder and talks to it over
 * loopback HTTP, turning each asynchronous reply into a blocking call. start() or restart() has to
 * succeed first, because the requests are built on the port that launch() reads from the process.
 * API calls go through send() or putItem() and end in wait(); the test controls go through
 * control(), which uses the "_test/" paths. Failures to launch, refused controls and failed logins
 * leave their text in m_error, which a later success does not clear.
 */
#include "tests/support/localserver.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

namespace {

constexpr int REPLY_TIMEOUT_MS = 30000;
// Applied twice in launch(), once to starting the process and once to waiting for its port, so one
// launch can take up to 40 seconds before it gives up.
constexpr int START_TIMEOUT_MS = 20000;

// With the variable unset this yields "/server/vemra-server", which launch() normally finds
// missing and reports.
QString binary()
{
    return qEnvironmentVariable("VEMRA_BINARY_DIR") + QStringLiteral("/server/vemra-server");
}

} // namespace

// Only fills in the description; the service learns of a fault when inject() sends it.
LocalServer::Fault LocalServer::Fault::withStatus(int code, const QString& body, const QString& error)
{
    Fault f;
    f.status = code;
    f.body = body;
    f.error = error;
    return f;
}

LocalServer::Fault LocalServer::Fault::delay(int ms)
{
    Fault f;
    f.delayMs = ms;
    return f;
}

LocalServer::Fault LocalServer::Fault::dropped()
{
    Fault f;
    f.drop = true;
    return f;
}

LocalServer::LocalServer(const QStringList& extraArgs) : m_extra(extraArgs) {}

// The process is ended here, before the members are destroyed, so it no longer writes into the
// temporary folder when that is removed.
LocalServer::~LocalServer()
{
    kill(); // a graceful stop would wait for idle keep-alive connections to time out
}

// Empty until start() has created the temporary folder.
QString LocalServer::dataDir() const
{
    return m_dir ? m_dir->path() + QStringLiteral("/data") : QString();
}

QString LocalServer::outboxDir() const
{
    return m_dir ? m_dir->path() + QStringLiteral("/outbox") : QString();
}

QString LocalServer::base() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_port);
}

bool LocalServer::running() const
{
    return m_proc && m_proc->state() != QProcess::NotRunning;
}

// Covers all launches of this object, as they append to one file. Empty before the first start.
QByteArray LocalServer::log() const
{
    QFile f(m_dir ? m_dir->path() + QStringLiteral("/server.log") : QString());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Does nothing when the process already runs. The temporary folder is made once and kept, so
// starting again after kill() or terminate() finds the same data and outbox folders, though the
// port may differ; restart() keeps the port too.
bool LocalServer::start()
{
    if (running())
        return true;
    if (!m_dir) {
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid()) {
            m_error = QStringLiteral("no temporary folder");
            return false;
        }
    }
    return launch(0);
}

// Port 0 leaves the choice to the service. Callers make sure that no process is running, since the
// old QProcess object is replaced here. The folder must exist already.
bool LocalServer::launch(quint16 port)
{
    if (!QFile::exists(binary())) {
        m_error = QStringLiteral("no service binary at %1 (is VEMRA_BINARY_DIR set?)").arg(binary());
        return false;
    }
    m_proc = std::make_unique<QProcess>();
    m_proc->setProgram(binary());
    m_proc->setArguments(QStringList{QStringLiteral("--port"), QString::number(port), QStringLiteral("--data"),
                                     dataDir(), QStringLiteral("--outbox"), outboxDir(), QStringLiteral("--test-mode")}
                         + m_extra);
    // Errors go to a file so that standard output carries the port line by itself. Appending keeps
    // the log of earlier launches across a restart.
    m_proc->setStandardErrorFile(m_dir->path() + QStringLiteral("/server.log"), QIODevice::Append);
    m_proc->start();
    if (!m_proc->waitForStarted(START_TIMEOUT_MS)) {
        m_error = QStringLiteral("the service did not start: %1").arg(m_proc->errorString());
        return false;
    }
    // The first line of the output is the port.
    QByteArray line;
    const QDeadlineTimer deadline(START_TIMEOUT_MS);
    // The line may come in pieces, so they are collected up to the newline. Waiting in slices of
    // 100 ms lets the loop notice early that the process has exited, instead of sitting out the
    // whole deadline.
    while (!line.contains('\n') && !deadline.hasExpired()) {
        if (m_proc->state() == QProcess::NotRunning)
            break;
        m_proc->waitForReadyRead(100);
        line += m_proc->readAllStandardOutput();
    }
    bool ok = false;
    // "40123\n" gives 40123. Empty output after a timeout or an early exit fails the conversion
    // and ends in the error below.
    const int p = line.trimmed().toInt(&ok);
    if (!ok || p <= 0) {
        m_error = QStringLiteral("the service did not report its port; its log:\n") + QString::fromUtf8(log());
        // A process that runs but named no port is of no use and would still be running at the
        // next launch, so it is ended before returning.
        if (running()) {
            m_proc->kill();
            m_proc->waitForFinished();
        }
        return false;
    }
    // Set only on success, so a failed attempt in restart() leaves the old port in place for the
    // next try.
    m_port = quint16(p);
    return true;
}

// Ends the process at once, with no chance to finish its work. True when nothing was running;
// false when it has not ended after 10 seconds.
bool LocalServer::kill()
{
    if (!running())
        return true;
    m_proc->kill();
    return m_proc->waitForFinished(10000);
}

// Asks the process to exit and waits up to ms. False means it has not ended in that time; nothing
// here then forces it, so the caller has to use kill().
bool LocalServer::terminate(int ms)
{
    if (!running())
        return true;
    m_proc->terminate();
    return m_proc->waitForFinished(ms);
}

// Comes back on the same port and folders, so a client holding base() can go on using it. The
// process is killed rather than asked to stop, which also makes this a crash test. Without an
// earlier successful launch it is a plain start().
bool LocalServer::restart()
{
    if (!m_dir || m_port == 0)
        return start();
    kill();
    // The port was ours a moment ago; retry briefly in case the system holds it.
    for (int i = 0; i < 20; ++i) {
        // Up to 20 attempts with 100 ms after each failure, so about 2 seconds of pauses on top of
        // the time the launches take.
        if (launch(m_port))
            return true;
        QThread::msleep(100);
    }
    return false;
}

// Created on first use and shared by all requests of this object. Proxies are off so that a proxy
// set for the system or the application cannot catch the loopback traffic.
QNetworkAccessManager& LocalServer::nam()
{
    if (!m_nam) {
        m_nam = std::make_unique<QNetworkAccessManager>();
        m_nam->setProxy(QNetworkProxy::NoProxy);
    }
    return *m_nam;
}

// Takes ownership of the reply and deletes it. The nested event loop keeps timers and sockets of
// this thread running, so slots of the tested code may be called before this returns. Without any
// HTTP answer the status is 0; a body that is not a JSON object gives an empty json.
LocalServer::Reply LocalServer::wait(QNetworkReply* reply)
{
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Having the loop as its context, the timer cannot fire into a loop that is already gone.
    QTimer::singleShot(REPLY_TIMEOUT_MS, &loop, &QEventLoop::quit);
    // A reply that finished earlier sends no second signal; entering the loop then would block
    // until the timeout.
    if (!reply->isFinished())
        loop.exec();
    if (!reply->isFinished())
        reply->abort();
    Reply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    out.json = QJsonDocument::fromJson(out.body).object();
    // Lower-case names let tests look headers up without caring how the service spells them.
    for (const auto& [k, v] : reply->rawHeaderPairs())
        out.headers.insert(k.toLower(), v);
    delete reply;
    return out;
}

LocalServer::Reply LocalServer::send(const QByteArray& verb, const QString& pathAndQuery, const QByteArray& body,
                                     const Headers& headers)
{
    QNetworkRequest r(QUrl(base() + pathAndQuery, QUrl::TolerantMode));
    // Redirects are not followed, so a test sees the 302 itself and its Location header.
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [k, v] : headers)
        r.setRawHeader(k, v);
    return wait(nam().sendCustomRequest(r, verb, body));
}

// Sends "meta" and "del" first, then the photos in key order. "del" is sent even when there is
// nothing to delete, as "[]". Each photo's key serves as both its field name and its file name. An
// empty token leaves the Authorization header out, for testing calls without a login.
LocalServer::Reply LocalServer::putItem(const QString& token, const QJsonObject& meta,
                                        const QMap<QString, Photo>& photos, const QStringList& del)
{
    auto* mp = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    auto field = [mp](const QString& name, const QByteArray& body) {
        QHttpPart p;
        p.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"%1\"").arg(name));
        p.setBody(body);
        mp->append(p);
    };
    field(QStringLiteral("meta"), QJsonDocument(meta).toJson(QJsonDocument::Compact));
    field(QStringLiteral("del"), QJsonDocument(QJsonArray::fromStringList(del)).toJson(QJsonDocument::Compact));
    for (auto it = photos.begin(); it != photos.end(); ++it) {
        QHttpPart p;
        p.setHeader(QNetworkRequest::ContentTypeHeader, it.value().mime);
        p.setHeader(QNetworkRequest::ContentDispositionHeader,
                    QStringLiteral("form-data; name=\"%1\"; filename=\"%1\"").arg(it.key()));
        p.setBody(it.value().bytes);
        mp->append(p);
    }
    QNetworkRequest r(QUrl(base() + QStringLiteral("app_api.php?a=put_item")));
    if (!token.isEmpty())
        r.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply* reply = nam().post(r, mp);
    // The multipart data must live until the request is done; as a child of the reply it is freed
    // when wait() deletes that.
    mp->setParent(reply);
    return wait(reply);
}

LocalServer::Reply LocalServer::get(const QString& pathAndQuery, const Headers& headers)
{
    return send("GET", pathAndQuery, {}, headers);
}

LocalServer::Reply LocalServer::post(const QString& pathAndQuery, const QByteArray& body,
                                     const QByteArray& contentType, const Headers& headers)
{
    Headers h = headers;
    // Appended last, so it replaces a Content-Type among the caller's headers.
    h.append({"Content-Type", contentType});
    return send("POST", pathAndQuery, body, h);
}

LocalServer::Reply LocalServer::call(const QString& action, const QJsonObject& body, const QString& token)
{
    Headers h;
    if (!token.isEmpty())
        h.append({"Authorization", "Bearer " + token.toUtf8()});
    return post(QStringLiteral("app_api.php?a=") + action, QJsonDocument(body).toJson(QJsonDocument::Compact),
                "application/json; charset=utf-8", h);
}

// The extra text is joined directly to the action and so needs its own "&": "photo" with "&id=3"
// asks for "app_api.php?a=photo&id=3". A token given here replaces an Authorization header from
// the caller.
LocalServer::Reply LocalServer::fetch(const QString& action, const QString& token, const QString& extra,
                                      const Headers& headers)
{
    Headers h = headers;
    if (!token.isEmpty())
        h.append({"Authorization", "Bearer " + token.toUtf8()});
    return get(QStringLiteral("app_api.php?a=") + action + extra, h);
}

// Sends the body only when post is set; a GET ignores it. Any status but 200 counts as failure and
// is described in m_error, yet the parsed JSON is returned either way, so callers that must tell
// failure from an empty answer pass ok.
QJsonObject LocalServer::control(const QString& op, const QJsonObject& body, bool post, bool* ok)
{
    const QString path = QStringLiteral("_test/") + op;
    // The bool parameter hides the method of the same name, hence this->post.
    const Reply r = post ? this->post(path, QJsonDocument(body).toJson(QJsonDocument::Compact)) : get(path);
    if (ok)
        *ok = r.status == 200;
    if (r.status != 200)
        m_error = QStringLiteral("control %1 answered %2: %3").arg(op).arg(r.status).arg(QString::fromUtf8(r.body));
    return r.json;
}

bool LocalServer::command(const QString& op, const QJsonObject& body)
{
    bool ok = false;
    control(op, body, true, &ok);
    return ok;
}

bool LocalServer::reset()
{
    return command(QStringLiteral("reset"));
}

// Creates the user through the test control and then logs in through the normal API to get a
// token. If creation fails, the account comes back unfilled; if only the login fails, it has its
// id and name but an empty token. Check the token before using the account.
LocalServer::Account LocalServer::createUser(const QString& name, const QString& password, const QString& email,
                                             bool verified)
{
    Account a;
    bool ok = false;
    const QJsonObject made = control(QStringLiteral("user"),
                                     {{QStringLiteral("name"), name},
                                      {QStringLiteral("password"), password},
                                      {QStringLiteral("email"), email},
                                      {QStringLiteral("verified"), verified}},
                                     true, &ok);
    if (!ok)
        return a;
    const QJsonObject user = made.value(QStringLiteral("user")).toObject();
    a.id = user.value(QStringLiteral("id")).toInteger();
    a.name = user.value(QStringLiteral("name")).toString();
    a.email = user.value(QStringLiteral("email")).toString();
    a.verified = user.value(QStringLiteral("verified")).toBool();
    const Reply login = call(QStringLiteral("login"), {{QStringLiteral("username"), name},
                                                      {QStringLiteral("password"), password},
                                                      {QStringLiteral("remember"), true},
                                                      {QStringLiteral("device"), QStringLiteral("test")}});
    a.token = login.json.value(QStringLiteral("token")).toString();
    if (a.token.isEmpty())
        m_error = QStringLiteral("login of %1 answered %2").arg(name).arg(login.status);
    return a;
}

bool LocalServer::markVerified(const QString& name)
{
    return command(QStringLiteral("verify"), {{QStringLiteral("name"), name}});
}

bool LocalServer::inject(const QString& action, int count, const Fault& f)
{
    QJsonObject body{{QStringLiteral("action"), action},   {QStringLiteral("count"), count},
                     {QStringLiteral("status"), f.status}, {QStringLiteral("body"), f.body},
                     {QStringLiteral("error"), f.error},   {QStringLiteral("delay_ms"), f.delayMs},
                     {QStringLiteral("drop"), f.drop}};
    // Left out when empty, so the service can tell "no JSON given" from a JSON object to answer
    // with.
    if (!f.json.isEmpty())
        body.insert(QStringLiteral("json"), f.json);
    return command(QStringLiteral("fault"), body);
}

bool LocalServer::clearFaults()
{
    return command(QStringLiteral("faults/clear"));
}

// An empty list means either that nothing was logged or that the control call failed; only the
// latter sets m_error.
QList<LocalServer::Request> LocalServer::requests()
{
    QList<Request> out;
    for (const QJsonValue& v : control(QStringLiteral("log"), {}, false).value(QStringLiteral("requests")).toArray()) {
        const QJsonObject o = v.toObject();
        Request r;
        r.method = o.value(QStringLiteral("method")).toString();
        r.path = o.value(QStringLiteral("path")).toString();
        r.action = o.value(QStringLiteral("action")).toString();
        r.rawQuery = o.value(QStringLiteral("rawQuery")).toString();
        r.status = o.value(QStringLiteral("status")).toInt();
        const QJsonObject q = o.value(QStringLiteral("query")).toObject();
        // Values that are not JSON strings come out empty here, as toString() does not convert
        // numbers.
        for (auto it = q.begin(); it != q.end(); ++it)
            r.query.insert(it.key(), it.value().toString());
        const QJsonObject h = o.value(QStringLiteral("headers")).toObject();
        for (auto it = h.begin(); it != h.end(); ++it)
            r.headers.insert(it.key(), it.value().toString());
        for (const QJsonValue& p : o.value(QStringLiteral("parts")).toArray()) {
            const QJsonObject po = p.toObject();
            // Filled by position: the order has to match the fields of the part type, or the
            // strings would be swapped without a compile error.
            r.parts.append({po.value(QStringLiteral("name")).toString(), po.value(QStringLiteral("filename")).toString(),
                            po.value(QStringLiteral("content_type")).toString(),
                            po.value(QStringLiteral("size")).toInteger()});
        }
        out.append(r);
    }
    return out;
}

bool LocalServer::clearRequests()
{
    return command(QStringLiteral("log/clear"));
}

// A failed call returns a default Downloads, so a test that expects no downloads should look at
// m_error as well.
LocalServer::Downloads LocalServer::downloads()
{
    bool ok = false;
    const QJsonObject o = control(QStringLiteral("downloads"), {}, false, &ok);
    if (!ok)
        return {};
    return {o.value(QStringLiteral("current")).toInt(), o.value(QStringLiteral("max")).toInt()};
}

bool LocalServer::resetDownloads()
{
    return command(QStringLiteral("downloads/reset"));
}

QList<LocalServer::Mail> LocalServer::mails()
{
    QList<Mail> out;
    for (const QJsonValue& v : control(QStringLiteral("outbox"), {}, false).value(QStringLiteral("mails")).toArray()) {
        const QJsonObject o = v.toObject();
        // Positional as well: four strings, then the expiry and sent numbers, in the field order
        // of Mail.
        out.append({o.value(QStringLiteral("to")).toString(), o.value(QStringLiteral("kind")).toString(),
                    o.value(QStringLiteral("link")).toString(), o.value(QStringLiteral("subject")).toString(),
                    o.value(QStringLiteral("expiry")).toInteger(), o.value(QStringLiteral("sent")).toInteger()});
    }
    return out;
}

bool LocalServer::setGoogleIdentity(const GoogleIdentity& id)
{
    return command(QStringLiteral("google"),
                   {{QStringLiteral("sub"), id.sub},
                    {QStringLiteral("email"), id.email},
                    {QStringLiteral("name"), id.name},
                    {QStringLiteral("email_verified"), id.emailVerified},
                    {QStringLiteral("mode"), id.mode}});
}

// Returns an empty string when the control call fails. The claims and header are passed on
// unchecked, so a test can also ask for tokens that a client should refuse.
QString LocalServer::signIdToken(const QJsonObject& claims, const QJsonObject& header)
{
    return control(QStringLiteral("id_token"), {{QStringLiteral("claims"), claims}, {QStringLiteral("header"), header}})
        .value(QStringLiteral("id_token"))
        .toString();
}

bool LocalServer::advanceClock(qint64 ms)
{
    return command(QStringLiteral("clock"), {{QStringLiteral("advance_ms"), ms}});
}
