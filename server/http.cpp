/*
 * Helpers between the HTTP library, Qt's JSON classes and the service's UTF-8 strings. Replies go
 * out through json, error and html, which set the status and headers together; page and escape
 * build the HTML for them. Request bodies come in through parseObject and field for JSON or
 * parseForm for HTML forms. toQ, parseObject and compact work together so that a U+FEFF inside a
 * value survives the way in and out.
 */
#include "server/http.h"

#include <QJsonDocument>
#include <QStringDecoder>

#include <arpa/inet.h>
#include <cctype>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace http {

void json(httplib::Response& res, int status, const QJsonObject& body)
{
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(compact(body), "application/json; charset=utf-8");
}

void error(httplib::Response& res, int status, const std::string& text, const QJsonObject& extra)
{
    // The error text goes in last, so it replaces any "error" key in extra.
    QJsonObject body = extra;
    body.insert(QStringLiteral("error"), toQ(text));
    json(res, status, body);
}

void html(httplib::Response& res, int status, const std::string& page)
{
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    // Links in mails carry their token in the address: keep it out of other sites' logs.
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("X-Frame-Options", "DENY");
    // Blocks scripts and outside resources. Inline styles must stay allowed because page puts its
    // CSS in a style element, and forms may post only to this server.
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'");
    res.set_content(page, "text/html; charset=utf-8");
}

void replaceHeader(httplib::Response& res, const std::string& name, const std::string& value)
{
    // Headers are a multimap, so erase removes every entry of that name first.
    res.headers.erase(name);
    res.set_header(name, value);
}

std::string escape(const std::string& t)
{
    std::string out;
    out.reserve(t.size());
    // One pass over the input, so the ampersands written here are not escaped again. Bytes of
    // multi-byte UTF-8 characters go through the default case unchanged.
    for (const char c : t) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// The title is escaped here but the body is inserted as it is, so callers must escape any plain
// text they put in it.
std::string page(Lang l, const std::string& title, const std::string& body)
{
    return std::string("<!DOCTYPE html>\n<html lang=\"") + (l == Lang::En ? "en" : "ko")
           + "\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width\">"
             "<title>"
           + escape(title)
           + "</title><style>"
             "body{font-family:system-ui,sans-serif;background:#f5f6fa;color:#161b2e;margin:0;"
             "display:grid;place-items:center;min-height:100vh}"
             "main{background:#fff;border:1px solid #e4e7f0;border-radius:18px;padding:28px 34px;"
             "max-width:520px;width:100%;box-sizing:border-box}"
             "h1{font-size:20px;margin:0 0 8px}h2{font-size:16px;margin:18px 0 6px}"
             "p,li{color:#4b5270;line-height:1.6;margin:0 0 12px}"
             "p.err{color:#d03a4a}p.ok{color:#1f8a4c}"
             "button{display:block;width:100%;padding:11px;margin:8px 0;border-radius:10px;"
             "border:1px solid #d6d9e4;background:#fff;font-size:15px;cursor:pointer;text-align:left}"
             "button.pri{background:#4a4fe0;color:#fff;border-color:#4a4fe0;text-align:center}"
             "input{width:100%;box-sizing:border-box;padding:9px;margin:4px 0 10px;border:1px solid #d6d9e4;"
             "border-radius:8px;font-size:15px}label{font-size:13px;color:#69708a}"
             "</style></head><body><main>"
           + body + "</main></body></html>\n";
}

std::string urlEncode(const std::string& t)
{
    static const char* const D = "0123456789ABCDEF";
    std::string out;
    // The loop variable is unsigned so that c >> 4 stays within 0 to 15 for bytes above 127. Byte
    // 0xC3 gives D[12] and D[3], written as %C3; a space becomes %20, not '+'.
    for (const unsigned char c : t) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += D[c >> 4];
            out += D[c & 15];
        }
    }
    return out;
}

namespace {

int hexVal(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes one key or value. A '%' without two hex digits after it is kept as it stands: "a%20b+c%"
// becomes "a b c%".
std::string formDecode(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hexVal(s[i + 1]) >= 0 && hexVal(s[i + 2]) >= 0) {
            out += char(hexVal(s[i + 1]) * 16 + hexVal(s[i + 2]));
            // Skips the two digits just used; the loop's ++i steps over the '%'.
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

} // namespace

std::map<std::string, std::string> parseForm(const std::string& body)
{
    std::map<std::string, std::string> out;
    size_t pos = 0;
    // Splits before decoding, so an encoded %26 or %3D stays part of its value. "a=1&&b" has size
    // 6: it yields a with "1", skips the empty pair and yields b with an empty value; then pos is
    // 7 and the loop ends.
    while (pos <= body.size()) {
        size_t amp = body.find('&', pos);
        if (amp == std::string::npos)
            amp = body.size();
        const std::string pair = body.substr(pos, amp - pos);
        if (!pair.empty()) {
            const size_t eq = pair.find('=');
            const std::string key = formDecode(pair.substr(0, eq));
            const std::string value = eq == std::string::npos ? std::string() : formDecode(pair.substr(eq + 1));
            out.emplace(key, value); // the first of repeated keys counts
        }
        pos = amp + 1;
    }
    return out;
}

// "Text/HTML ; charset=x" becomes "text/html"; a missing header gives an empty string.
std::string mediaType(const httplib::Request& req)
{
    std::string t = req.get_header_value("Content-Type");
    t = t.substr(0, t.find(';'));
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back())))
        t.pop_back();
    size_t b = 0;
    while (b < t.size() && std::isspace(static_cast<unsigned char>(t[b])))
        ++b;
    t = t.substr(b);
    for (char& c : t)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return t;
}

bool loopbackPeer(const httplib::Request& req)
{
    const std::string& a = req.remote_addr;
    // The ::ffff: form is how an IPv4 client appears on an IPv6 socket. rfind with position 0
    // tests for a prefix only.
    return a.rfind("127.", 0) == 0 || a == "::1" || a.rfind("::ffff:127.", 0) == 0;
}

void dropConnection(const httplib::Request& req)
{
    // The library does not hand the socket to handlers; find it by its two ports.
    for (int fd = 3; fd < 65536; ++fd) {
        sockaddr_storage local{}, peer{};
        socklen_t ll = sizeof local, pl = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0)
            continue;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0)
            continue;
        // Ports are stored in network byte order and need ntohs before comparison; other address
        // families give -1.
        auto port = [](const sockaddr_storage& s) {
            if (s.ss_family == AF_INET)
                return int(ntohs(reinterpret_cast<const sockaddr_in&>(s).sin_port));
            if (s.ss_family == AF_INET6)
                return int(ntohs(reinterpret_cast<const sockaddr_in6&>(s).sin6_port));
            return -1;
        };
        if (port(local) == req.local_port && port(peer) == req.remote_port) {
            linger l{1, 0}; // reset, not an orderly close
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            // Shut down but do not close: the library still uses this descriptor, and a closed
            // number could be reused by another thread's connection.
            shutdown(fd, SHUT_RDWR);
            return;
        }
    }
}

std::string fromQ(const QString& s)
{
    return s.toUtf8().toStdString();
}

// Values are stored verbatim, a U+FEFF at their start included. Qt's UTF-8 decoding and
// its JSON reader drop one there; written as the escape \ufeff the reader keeps it, and
// an escape in what we send keeps it for clients that read JSON the same way.
const char* const BOM = "\xEF\xBB\xBF";

// In valid JSON these three bytes can occur only inside a string, where the escape stands for the
// same character. compact uses this on the way out, parseObject on the way in.
QByteArray escapeBoms(QByteArray json)
{
    return json.replace(BOM, "\\ufeff");
}

QString toQ(const std::string& s)
{
    // ConvertInitialBom keeps a leading U+FEFF that the decoder would otherwise drop. The explicit
    // length below keeps zero bytes inside the string.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return utf8(QByteArrayView(s.data(), qsizetype(s.size())));
}

QJsonObject parseObject(const std::string& text, bool* ok)
{
    QByteArray raw = QByteArray::fromStdString(text);
    // Must come before escapeBoms, which would turn the mark into an escape outside any string and
    // make the document invalid.
    if (raw.startsWith(BOM)) // a mark before the document itself is no part of a value
        raw.remove(0, 3);
    QJsonParseError err{};
    const QJsonDocument d = QJsonDocument::fromJson(escapeBoms(std::move(raw)), &err);
    const bool good = err.error == QJsonParseError::NoError && d.isObject();
    if (ok)
        *ok = good;
    // Broken JSON and a top-level array both give an empty object; only ok tells them apart from a
    // real "{}".
    return good ? d.object() : QJsonObject();
}

std::string field(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // A number or null counts as missing, so callers cannot tell these from an empty string.
    return v.isString() ? fromQ(v.toString()) : std::string();
}

std::string compact(const QJsonObject& o)
{
    return escapeBoms(QJsonDocument(o).toJson(QJsonDocument::Compact)).toStdString();
}

} // namespace http
