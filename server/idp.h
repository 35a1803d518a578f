#pragma once

#include <QJsonObject>

#include <httplib.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "server/crypto.h"
#include "server/options.h"
#include "server/texts.h"

// The stand-in for Google's OAuth 2.0 endpoints on the service's own port: authorization
// (code flow, PKCE S256 only, loopback redirects only), token exchange with an RS256 ID
// token, and the key set that verifies it.
class Idp
{
public:
    struct Identity
    {
        std::string sub, email, name;
        bool emailVerified = true;
    };

    Idp(const Options& opts, const crypto::RsaKey& key, std::function<int64_t()> nowMs);

    void setIssuer(const std::string& iss) { m_issuer = iss; }
    const std::string& issuer() const { return m_issuer; }

    void authorize(const httplib::Request& req, httplib::Response& res);
    void approve(const httplib::Request& req, httplib::Response& res);
    void token(const httplib::Request& req, httplib::Response& res);
    void certs(const httplib::Request& req, httplib::Response& res) const;

    // Test mode: who is signed in at "Google", and whether the authorization is approved
    // at once ("auto"), shows the account picker ("picker") or is denied ("deny").
    void setPreset(const Identity& id, const std::string& mode);
    void resetPreset();

    std::string sign(const QJsonObject& header, const QJsonObject& claims) const;

    enum class Check { Ok, Invalid, Expired };
    // Full check of an ID token: RS256 only, our key, signature, issuer, audience, expiry.
    Check verify(const std::string& token, QJsonObject& claims) const;

    // A stable subject for an address typed into the account picker.
    static std::string subFor(const std::string& email);

private:
    struct Pending
    {
        std::string clientId, redirectUri, challenge, state, nonce;
        int64_t expires = 0;
    };
    struct Code
    {
        std::string clientId, redirectUri, challenge, nonce;
        Identity who;
        int64_t expires = 0;
        bool used = false;
    };

    std::string issueCode(const Pending& p, const Identity& who);
    void redirect(httplib::Response& res, const Pending& p, const std::string& query) const;
    void picker(Lang lang, httplib::Response& res, const std::string& reqId);
    void prune(int64_t now);

    const Options& m_opts;
    const crypto::RsaKey& m_key;
    std::function<int64_t()> m_now;
    std::string m_issuer;

    mutable std::mutex m_mutex;
    std::map<std::string, Pending> m_pending;
    std::map<std::string, Code> m_codes;
    Identity m_preset;
    std::string m_mode;
};

// True for http://127.0.0.1:PORT, http://[::1]:PORT and http://localhost:PORT, with an
// optional path and query and nothing else.
bool loopbackRedirect(const std::string& uri);
// base64url of the SHA-256 of the verifier (RFC 7636, S256).
std::string pkceChallenge(const std::string& verifier);
