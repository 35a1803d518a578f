#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

class QNetworkReply;
class TokenVault;

// The outcome of one web-service call. Failures are values here, never exceptions.
struct ApiResult
{
    bool ok = false;     // HTTP status 200..399
    bool net = false;    // no HTTP reply, or a 5xx without a JSON object
    int status = 0;      // 0 when no HTTP reply arrived
    QJsonObject json;    // the body as a JSON object; empty when it is none
    QByteArray body;     // raw reply body
    QByteArray etag;     // raw "ETag" header
    QString error;       // ready to show; empty on success
    bool verify = false; // the service wants a verified e-mail address first
};

// The one client of the web service.
class Api : public QObject
{
    Q_OBJECT

public:
    using Callback = std::function<void(const ApiResult&)>;
    using Files = QMap<QString, std::pair<QString, QString>>; // kind -> (path, MIME type)

    static Api& I();
    // Deletes the instance; the entry point calls it while the application still exists.
    static void release();

    QNetworkAccessManager nam;
    QString token;

    // The service's address, fixed at the first call; always ends in "/".
    static QString base();
    // What base() makes of a configured address: the missing "/" added.
    static QString normBase(const QString& raw);
    // Whether bearer tokens and passwords may travel to this base: HTTPS, or plain
    // HTTP to a loopback host only.
    static bool safeBase(const QString& base);

    QNetworkRequest req(const QString& action, const QString& extra) const;
    void get(const QString& action, Callback cb, const QString& extra = QString());
    // A GET whose successful body is left unparsed (json stays empty), for a caller that
    // reads a large answer away from the GUI thread; error answers are parsed as usual.
    void getRaw(const QString& action, Callback cb);
    void post(const QString& action, const QJsonObject& body, Callback cb);
    void postRaw(const QString& action, const QByteArray& body, Callback cb);
    void putItem(const QJsonObject& meta, const Files& files, const QStringList& del, Callback cb);
    void blob(const QString& id, const QString& kind, const QByteArray& etag, Callback cb);
    void handle(QNetworkReply* reply, const QString& action, Callback cb, bool raw);

    QString device() const;
    // The label as sent: at most 120 UTF-16 code units, never half a surrogate pair.
    static QString cutLabel(const QString& label);

    void loadToken();
    void setToken(const QString& t, bool remember);
    // Whether the current token is kept for the next start (false without a keyring,
    // and while the keyring has not answered yet).
    bool remembered() const;
    // A token to be remembered is waiting for the keyring's answer (keepAnswered).
    bool keeping() const { return m_keeping; }

    // Replaces the platform's token protection (tests use an in-memory keyring).
    void setVault(std::unique_ptr<TokenVault> v);

    // The actions that work without a session; their 401 answers never end one.
    static bool sessionless(const QString& action);

signals:
    void unauthorized();
    // The keyring answered for the current token: kept for the next start, or not.
    void keepAnswered(bool kept);

private:
    Api();
    ~Api() override;
    TokenVault& vault();
    bool refuse(const Callback& cb);

    std::unique_ptr<TokenVault> m_vault;
    quint64 m_tokenGen = 0; // one step per setToken: late keyring answers are matched by it
    bool m_keeping = false;
};
