#pragma once
// Helpers of the sign-in tests: the client pointed at the local service, and the
// browser's part of a Google sign-in (raw requests to the loopback listener and the round
// trip through the service's stand-in).
#include <QByteArray>
#include <QDesktopServices>
#include <QString>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include "data/api.h"
#include "tests/support/localserver.h"
#include "tests/support/storefixture.h"

// Starts the service, points the client at it with an in-memory keyring, and hands every
// page the program opens in the browser to handler's openUrl slot.
inline bool useLocalService(LocalServer& srv, QObject* handler)
{
    if (!srv.start())
        return false;
    qputenv("VEMRA_API_BASE", srv.base().toUtf8());
    memoryKeyring();
    QDesktopServices::setUrlHandler(QStringLiteral("http"), handler, "openUrl");
    return true;
}

inline const QByteArray NOT_FOUND = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
inline const QString FAILED = QStringLiteral("Google 로그인에 실패했어요.");

// One client connection to the listener, driven without blocking the event loop
// (the listener lives on this thread).
struct Raw
{
    QTcpSocket s;
    QByteArray got;

    bool open(quint16 port)
    {
        s.connectToHost(QHostAddress::LocalHost, port);
        return QTest::qWaitFor([&] { return s.state() == QAbstractSocket::ConnectedState
                                            || s.state() == QAbstractSocket::UnconnectedState; },
                               5000)
               && s.state() == QAbstractSocket::ConnectedState;
    }
    void send(const QByteArray& bytes)
    {
        s.write(bytes);
        s.flush();
    }
    // True when the listener closed the connection within the time.
    bool closed(int ms = 5000)
    {
        const bool ok = QTest::qWaitFor(
            [&] {
                got += s.readAll();
                return s.state() == QAbstractSocket::UnconnectedState;
            },
            ms);
        got += s.readAll();
        return ok;
    }
};

// The listener's answer to one request line.
inline QByteArray ask(quint16 port, const QByteArray& target)
{
    Raw r;
    if (!r.open(port))
        return "refused";
    r.send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    r.closed();
    return r.got;
}

// The body of an answer, after checking its head against the length it names.
inline QByteArray page(const QByteArray& answer)
{
    const qsizetype end = answer.indexOf("\r\n\r\n");
    const QByteArray head = answer.left(end);
    const QByteArray body = answer.mid(end + 4);
    const QByteArray want = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n"
                            "Content-Length: "
                            + QByteArray::number(body.size());
    return head == want ? body : QByteArray("bad head: " + head);
}

// Result pages, by their title, badge and colour.
inline bool successPage(const QByteArray& body)
{
    return body.contains("<title>Vemra</title>") && body.contains("&#10003;") && body.contains("#4a4fe0");
}

inline bool failurePage(const QByteArray& body)
{
    return body.contains(("<title>" + FAILED + "</title>").toUtf8()) && body.contains("<b>!</b>")
           && body.contains("#d03a4a");
}

inline quint16 listenerPort(const QUrl& authRequest)
{
    return quint16(
        QUrl(QUrlQuery(authRequest).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)).port());
}

inline QByteArray stateOf(const QUrl& authRequest)
{
    return QUrlQuery(authRequest).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded).toLatin1();
}

// What a browser does with the authorization request at the stand-in: the target of the
// redirect it is sent back to ("/?code=...&state=...").
inline QByteArray viaStandIn(LocalServer& srv, const QUrl& authRequest)
{
    const LocalServer::Reply r = srv.get(authRequest.toString(QUrl::FullyEncoded).mid(srv.base().size()));
    const QUrl to(QString::fromLatin1(r.header("location")));
    return "/?" + to.query(QUrl::FullyEncoded).toLatin1();
}
