#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>

#include <functional>

class QNetworkReply;
class QTcpSocket;

// Gets a Google ID token through the system browser: OAuth 2.0 code flow for installed
// applications with PKCE (S256), a nonce from our web service and a loopback listener
// that answers the browser's redirect. At most one sign-in runs at a time.
class GoogleSignIn : public QObject
{
    Q_OBJECT

public:
    using Callback = std::function<void(const QString& idToken, const QString& error)>;

    // Ends a running sign-in first (its callback hears "cancel"). The callback runs
    // exactly once, on the GUI thread, unless parent is destroyed before.
    static void start(QObject* parent, const Callback& callback);
    static void cancel();

    // How long the browser part may take; tests shorten it.
    static inline int timeLimitMs = 600 * 1000;

    // Google's endpoints from the build settings. An endpoint under the build's default
    // service address follows the service actually used (the local stand-in).
    static QString authEndpoint();
    static QString tokenEndpoint();

private:
    explicit GoogleSignIn(QObject* parent);
    ~GoogleSignIn() override;

    void begin(const QString& nonce);
    void onConnection();
    void onData(QTcpSocket* socket);
    void exchange(const QString& code);
    void finish(const QString& idToken, const QString& error);

    QTcpServer server;
    QString verifier;
    QString state;
    QString redirectUri;
    Callback callback;
    QPointer<QNetworkReply> tokenReply;

    static QPointer<GoogleSignIn> s_cur;
};

// base64url without padding, as Latin-1 text.
QString b64url(const QByteArray& bytes);
