/*
 * Answers HTTP requests on a loopback socket inside the test's own event loop. The constructor
 * listens and hands each connection to serve(), which gathers bytes in a buffer per socket, cuts
 * whole requests out of it, records them in requests and writes what the handler returns. parts()
 * later splits a recorded multipart body, using the same header parser as serve().
 */
#include "tests/support/fakehttp.h"

#include <QTcpSocket>
#include <QUrlQuery>

namespace {

// Lines without a colon, or starting with one, are skipped; a repeated name keeps its last value.
// Trimming also removes the CR that splitting at LF leaves behind.
QMap<QByteArray, QByteArray> headerLines(const QList<QByteArray>& lines)
{
    QMap<QByteArray, QByteArray> h;
    for (const QByteArray& l : lines) {
        const int c = l.indexOf(':');
        if (c > 0)
            h.insert(l.left(c).trimmed().toLower(), l.mid(c + 1).trimmed());
    }
    return h;
}

QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

// Gives the first value when the key is repeated and an empty string when it is absent.
QString FakeHttp::Request::query(const QString& key) const
{
    const QUrl u(QString::fromLatin1(target));
    return QUrlQuery(u).queryItemValue(key, QUrl::FullyDecoded);
}

FakeHttp::FakeHttp(QObject* parent)
    : QObject(parent)
{
    // Port 0 lets the system choose a free port, which port() then reads back from the server.
    m_server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = m_server.nextPendingConnection())
            serve(s);
    });
}

QString FakeHttp::base() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(port());
}

void FakeHttp::serve(QTcpSocket* s)
{
    // The buffer must outlive single readyRead calls, since a request may arrive in pieces; it is
    // freed with its socket.
    auto* buf = new QByteArray;
    QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    QObject::connect(s, &QObject::destroyed, [buf] { delete buf; });
    QObject::connect(s, &QTcpSocket::readyRead, this, [this, s, buf] {
        buf->append(s->readAll());
        // One read may hold several requests, so the loop goes on until the buffer has no complete
        // one left.
        for (;;) {
            const qsizetype end = buf->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            QList<QByteArray> lines = buf->left(end).split('\n');
            for (QByteArray& l : lines)
                l = l.trimmed();
            const QList<QByteArray> first = lines.takeFirst().split(' ');
            Request r;
            r.method = first.value(0);
            r.target = first.value(1);
            r.headers = headerLines(lines);
            const qsizetype len = r.headers.value("content-length", "0").toLongLong();
            // The body is still arriving: leave the buffer untouched and parse again on the next
            // read. With end = 100 and len = 20, 124 bytes are needed.
            if (buf->size() < end + 4 + len)
                return;
            r.body = buf->mid(end + 4, len);
            buf->remove(0, end + 4 + len);
            // Recorded before the handler runs, so the handler already finds this request in the
            // list.
            requests.append(r);

            const Reply rep = handler ? handler(r) : Reply();
            if (rep.drop) {
                s->abort();
                return;
            }
            QByteArray out = "HTTP/1.1 " + QByteArray::number(rep.status) + ' ' + reason(rep.status) + "\r\n";
            QMap<QByteArray, QByteArray> h = rep.headers;
            // A 304 has no body, so neither a length nor body bytes may follow it on a kept
            // connection.
            if (rep.status != 304)
                h.insert("Content-Length", QByteArray::number(rep.body.size()));
            for (auto it = h.begin(); it != h.end(); ++it)
                out += it.key() + ": " + it.value() + "\r\n";
            out += "\r\n";
            if (rep.status != 304)
                out += rep.body;
            s->write(out);
        }
    });
}

QList<FakeHttp::Part> FakeHttp::parts(const Request& r)
{
    QList<Part> out;
    const QByteArray ct = r.headers.value("content-type");
    const int b = ct.indexOf("boundary=");
    if (b < 0)
        return out;
    // Takes the rest of the header, so the boundary has to be its last parameter.
    QByteArray boundary = ct.mid(b + 9);
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delim = "--" + boundary;
    qsizetype pos = r.body.indexOf(delim);
    while (pos >= 0) {
        pos += delim.size();
        if (r.body.mid(pos, 2) == "--")
            break;
        pos += 2; // CRLF after the delimiter
        // The CRLF before a delimiter belongs to the delimiter, not to the part's body. A part
        // with no delimiter after it is left out.
        const qsizetype next = r.body.indexOf("\r\n" + delim, pos);
        if (next < 0)
            break;
        const QByteArray chunk = r.body.mid(pos, next - pos);
        const qsizetype he = chunk.indexOf("\r\n\r\n");
        Part p;
        p.headers = headerLines(chunk.left(he).split('\n'));
        p.body = chunk.mid(he + 4);
        out.append(p);
        // Skips only that CRLF, so pos stands on the delimiter again, as on entry to the loop.
        pos = next + 2;
    }
    return out;
}
