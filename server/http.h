#pragma once

#include <QJsonObject>

#include <httplib.h>

#include <map>
#include <string>

#include "server/texts.h"

// A refusal of a request: status, error text and any further reply keys. Handlers throw
// it; the dispatcher turns it into a JSON error reply.
struct Fail
{
    int status;
    std::string error;
    QJsonObject extra;
};

namespace http {

void json(httplib::Response& res, int status, const QJsonObject& body);
void error(httplib::Response& res, int status, const std::string& text, const QJsonObject& extra = {});
void html(httplib::Response& res, int status, const std::string& page);
// Sets a header, replacing any earlier value (the library's set_header adds one more).
void replaceHeader(httplib::Response& res, const std::string& name, const std::string& value);

std::string escape(const std::string& text); // for HTML text and attribute values
// A whole small HTML page in the service's look; title is text, body is HTML.
std::string page(Lang lang, const std::string& title, const std::string& body);
std::string urlEncode(const std::string& text); // every byte but the unreserved ones
std::map<std::string, std::string> parseForm(const std::string& body); // application/x-www-form-urlencoded
std::string mediaType(const httplib::Request& req); // Content-Type without parameters, lower case

bool loopbackPeer(const httplib::Request& req);
// Closes the request's connection at once, so the client gets no reply at all (test faults).
void dropConnection(const httplib::Request& req);

std::string fromQ(const QString& s);
QString toQ(const std::string& s);
QJsonObject parseObject(const std::string& text, bool* ok = nullptr);
// A string member of a request body as UTF-8; empty when missing or not a string.
std::string field(const QJsonObject& o, const char* key);
std::string compact(const QJsonObject& o);

} // namespace http
