#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QProcess;
class QTemporaryDir;

// The real web service (the vemra-server binary of this build) for tests that cross the
// network. Each LocalServer runs its own process on a free loopback port in test mode,
// with private data and outbox folders that are removed with it. The binary is found
// through VEMRA_BINARY_DIR, which CTest sets.
//
//     LocalServer srv;
//     QVERIFY2(srv.start(), qPrintable(srv.error()));
//     qputenv("VEMRA_API_BASE", srv.base().toUtf8()); // before the client's first request
//     const auto alice = srv.createUser("alice", "password1", "alice@example.com");
//     srv.inject("list", 1, LocalServer::Fault::withStatus(503, "html"));
//
// Every helper below is synchronous: it runs a local event loop until the answer arrives
// (at most 30 s). Control helpers return false, an empty value or -1 when the service
// did not answer as expected.
//
// The control endpoint behind the helpers is /_test/OP on the same port (only with
// --test-mode and only from loopback): POST reset, user, verify, fault, faults/clear,
// log/clear, downloads/reset, google, id_token, clock; GET log, downloads, outbox.
class LocalServer
{
public:
    // extraArgs are further command-line flags, e.g. {"--quota-mb", "1"} or
    // {"--allow-register", "false"}.
    explicit LocalServer(const QStringList& extraArgs = {});
    ~LocalServer(); // kills the process and removes its folders
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // Starts the service on a free port; false with the reason in error().
    bool start();
    // SIGKILL, as a crash or a power cut would end it; waits until the process is gone.
    bool kill();
    // SIGTERM, as a system shutdown ends it; true when the process ended within ms.
    bool terminate(int ms);
    // Starts it again on the same data, outbox and port (so base() stays valid).
    bool restart();
    bool running() const;
    QString error() const { return m_error; }
    QByteArray log() const; // the service's own output: one line per request

    quint16 port() const { return m_port; }
    QString base() const; // "http://127.0.0.1:PORT/"
    QString dataDir() const;
    QString outboxDir() const;

    // Plain HTTP against the service (no proxy, no cookies, redirects not followed).
    struct Reply
    {
        int status = 0; // 0: no HTTP reply (connection refused or dropped)
        QByteArray body;
        QJsonObject json; // body parsed as a JSON object, empty otherwise
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray header(const QByteArray& lowerName) const { return headers.value(lowerName); }
    };
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    Reply get(const QString& pathAndQuery, const Headers& headers = {});
    Reply post(const QString& pathAndQuery, const QByteArray& body,
               const QByteArray& contentType = "application/json; charset=utf-8", const Headers& headers = {});
    // POST app_api.php?a=ACTION with a JSON body, and GET app_api.php?a=ACTION + extra
    // ("&id=...&k=img"); token, when given, goes in "Authorization: Bearer".
    Reply call(const QString& action, const QJsonObject& body = {}, const QString& token = {});
    Reply fetch(const QString& action, const QString& token = {}, const QString& extra = {},
                const Headers& headers = {});
    // put_item as the program sends it: a QHttpMultiPart form with "meta", "del" and one
    // part per photo, named by its kind, with the kind as file name and its MIME type.
    struct Photo
    {
        QByteArray bytes;
        QByteArray mime = "image/jpeg";
    };
    Reply putItem(const QString& token, const QJsonObject& meta, const QMap<QString, Photo>& photos = {},
                  const QStringList& del = {});

    // Deletes every account, record, photo, mail, fault and log entry; the Google identity
    // and the clock go back to their defaults.
    bool reset();

    struct Account
    {
        qint64 id = 0;
        QString name, email;
        QString token; // from a real "login"; empty when anything failed
        bool verified = false;
    };
    // Makes an account directly (verified or not), then logs in as the client would.
    Account createUser(const QString& name, const QString& password, const QString& email, bool verified = true);
    bool markVerified(const QString& name);

    // What the next requests of an action get instead of their answer. The action is an
    // app_api.php action name ("list", "blob") or a path ("/oauth/token", "/verify.php").
    // Faults are taken one per arriving request, in the order injected.
    struct Fault
    {
        int status = 0;         // 0: answer normally after the delay (or drop)
        QString body = "json";  // "json" ({"error": error}, or json when given), "html" or "empty"
        QString error;
        QJsonObject json;
        int delayMs = 0;        // wait before answering (also before a status or a drop)
        bool drop = false;      // close the connection without any reply

        static Fault withStatus(int code, const QString& body = "json", const QString& error = {});
        static Fault delay(int ms);
        static Fault dropped();
    };
    // Note: Qt sends a request once more by itself when its connection closes before any
    // reply, so a client on QNetworkAccessManager sees a network failure only after two
    // drops in a row.
    bool inject(const QString& action, int count, const Fault& fault);
    bool clearFaults();

    // The request log, oldest first (control requests are not logged).
    struct Part
    {
        QString name, filename, contentType;
        qint64 size = 0;
    };
    struct Request
    {
        QString method, path, action;
        QString rawQuery;               // the query of app_api.php as sent (still encoded)
        QMap<QString, QString> query;   // decoded; link tokens show as "***"
        QMap<QString, QString> headers; // names in lower case; "authorization" as "Bearer ***"
        QList<Part> parts;              // multipart parts of "put_item"
        int status = 0;                 // status of the answer
    };
    QList<Request> requests();
    bool clearRequests();

    // Photo downloads ("blob") in progress now, and the most at once since the last reset.
    struct Downloads
    {
        int current = -1;
        int max = -1;
    };
    Downloads downloads();
    bool resetDownloads();

    // Mails written to the outbox, oldest first.
    struct Mail
    {
        QString to, kind, link, subject; // kind: "verify", "reset" or "email"
        qint64 expiry = 0;               // ms since the epoch
        qint64 sent = 0;
    };
    QList<Mail> mails();

    // The identity the Google stand-in signs in, and how it answers an authorization:
    // "auto" redirects back at once, "picker" shows the account page a browser sees,
    // "deny" redirects back with error=access_denied. Default: sub 100000000000000000001,
    // student@example.com, verified, "auto".
    struct GoogleIdentity
    {
        QString sub, email, name;
        bool emailVerified = true;
        QString mode = "auto";
    };
    bool setGoogleIdentity(const GoogleIdentity& id);
    // An ID token signed with the service's key: valid by default (issuer, audience,
    // subject, e-mail, times); each claim given replaces the default, null removes it.
    // The header defaults to alg RS256 with the service's key id.
    QString signIdToken(const QJsonObject& claims = {}, const QJsonObject& header = {});
    // Moves the service's clock forward (sessions, links, nonces and codes expire).
    bool advanceClock(qint64 ms);

    // The raw control call: POST (or GET) /_test/OP. ok tells whether it answered 200.
    QJsonObject control(const QString& op, const QJsonObject& body = {}, bool post = true, bool* ok = nullptr);

private:
    bool command(const QString& op, const QJsonObject& body = {}); // POST control; true on 200
    bool launch(quint16 port);
    Reply send(const QByteArray& verb, const QString& pathAndQuery, const QByteArray& body, const Headers& headers);
    QNetworkAccessManager& nam();
    static Reply wait(QNetworkReply* reply);

    QStringList m_extra;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_proc;
    std::unique_ptr<QNetworkAccessManager> m_nam;
    quint16 m_port = 0;
    QString m_error;
};
