#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <functional>

// A tiny HTTP/1.1 server on a free loopback port for tests of the client: it records
// every request and answers each from a handler (default: 200 with "{}").
class FakeHttp : public QObject
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray target; // path and query as sent
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        QString query(const QString& key) const; // decoded query value
    };
    struct Reply
    {
        int status = 200;
        QByteArray body = "{}";
        QMap<QByteArray, QByteArray> headers;
        bool drop = false; // close the connection without answering
    };
    using Handler = std::function<Reply(const Request&)>;

    explicit FakeHttp(QObject* parent = nullptr);
    quint16 port() const { return m_server.serverPort(); }
    QString base() const;

    Handler handler;
    QList<Request> requests;

    // One multipart/form-data part as received.
    struct Part
    {
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };
    static QList<Part> parts(const Request& r);

private:
    void serve(QTcpSocket* s);
    QTcpServer m_server;
};
