#pragma once

#include <QJsonObject>

#include <httplib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/blobstore.h"
#include "server/crypto.h"
#include "server/db.h"
#include "server/idp.h"
#include "server/mail.h"
#include "server/options.h"
#include "server/testctl.h"
#include "server/texts.h"
#include "server/throttle.h"

// An account row.
struct User
{
    int64_t id = 0;
    std::string name, email, pw, googleSub, created;
    bool google = false;
    bool verified = false;
};

// The first rule a new password breaks (its length, then the repeat), if any.
std::optional<Msg> newPasswordProblem(const std::string& pw, const std::string& pw2);

// One request to app_api.php on its way through an action.
struct Ctx
{
    const httplib::Request& req;
    httplib::Response& res;
    Lang lang = Lang::Ko;
    QJsonObject body;      // the JSON body of a POST
    User user;             // the signed-in account; id 0 when there is none
    std::string tokenHash; // hash of the bearer token that signed it in
    int64_t logId = 0;     // request log entry (test mode)
    std::string raw;       // the body of a POST as received
    std::vector<httplib::MultipartFormData> parts; // a multipart body, parts in order
};

// The web service: the actions of app_api.php, the pages behind mail links, the terms and
// privacy pages, the Google stand-in and, in test mode, the control endpoint.
class Service
{
public:
    explicit Service(Options opts);
    ~Service();

    // Creates the folders, opens the database, loads the signing key and removes photo
    // files no record refers to. False with a reason on failure.
    bool init(std::string& error);
    // Called once the port is known: fixes the public base address and the token issuer.
    void setPort(int port);
    // Routes the server's requests to the service; after init().
    void install(httplib::Server& server);

    int64_t now() const; // ms since the epoch (shifted by the test clock)

private:
    using Fn = void (Service::*)(Ctx&);
    enum class Access { Open, Session, Verified };
    struct Action
    {
        const char* name;
        const char* method;
        Access access;
        Fn fn;
    };
    static const Action ACTIONS[];

    void api(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader);
    bool receive(Ctx& c, const httplib::ContentReader& reader);
    bool applyFault(const httplib::Request& req, httplib::Response& res, const std::string& key);
    void authenticate(Ctx& c);
    void readBody(Ctx& c);
    void reply(Ctx& c, const QJsonObject& body);

    // Accounts (accounts.cpp)
    void aConfig(Ctx& c);
    void aLogin(Ctx& c);
    void aRegister(Ctx& c);
    void aLogout(Ctx& c);
    void aMe(Ctx& c);
    void aForgot(Ctx& c);
    void aVerifyResend(Ctx& c);
    void aVerifyEmail(Ctx& c);
    void aAccountEmail(Ctx& c);
    void aAccountPassword(Ctx& c);
    void aAccountDelete(Ctx& c);
    QJsonObject signIn(Ctx& c, const User& u, bool remember);
    QJsonObject userJson(const User& u) const;
    bool loadUser(const char* where, const std::string& key, User& u);
    bool loadUserById(int64_t id, User& u);
    void checkNewName(Ctx& c, const std::string& name);
    void checkNewPassword(Ctx& c, const std::string& pw, const std::string& pw2);
    std::string hashPw(const std::string& pw) const;
    bool sendLinkMail(Lang lang, const User& u, const std::string& kind, const std::string& to);
    bool passwordOk(const User& u, const std::string& pw);
    void mailAllowed(Ctx& c, const std::string& to);
    std::string createdText() const;

    // Notebook (notebook.cpp)
    void aList(Ctx& c);
    void aPutItem(Ctx& c);
    void aDelItem(Ctx& c);
    void aPutFolder(Ctx& c);
    void aDelFolder(Ctx& c);
    void aPutSettings(Ctx& c);
    void aBlob(Ctx& c);
    int64_t photoBytes(int64_t user);
    void dropUnreferenced(int64_t user, const std::vector<std::string>& hashes);

    // Google (google.cpp)
    void aGoogleNonce(Ctx& c);
    void aGoogle(Ctx& c);
    void aGoogleSignup(Ctx& c);
    QJsonObject checkIdToken(Ctx& c, const std::string& token);
    std::string proposeName(const std::string& email);

    // Pages (pages.cpp)
    void verifyPage(const httplib::Request& req, httplib::Response& res);
    void resetPage(const httplib::Request& req, httplib::Response& res);
    void legalPage(const httplib::Request& req, httplib::Response& res, bool privacy);
    bool takeLink(const std::string& token, const char* kind, bool consume, User& u, std::string& email);

    // Test mode (control.cpp)
    void control(const httplib::Request& req, httplib::Response& res);
    void resetAll();

    Options m_opts;
    Db m_db;
    crypto::RsaKey m_key;
    BlobStore m_blobs;
    Outbox m_outbox;
    TestState m_test;
    std::unique_ptr<Idp> m_idp;
    int m_kdfIterations;
    // Wrong passwords: by user name, and by client address for many names tried at once.
    Throttle m_nameThrottle;
    Throttle m_addrThrottle;
    std::string m_dummyPw; // checked for unknown names, so that they cost as much time
};
