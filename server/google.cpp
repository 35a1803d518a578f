/*
 * Signs users in with a Google ID token and registers new ones. aGoogleNonce stores a nonce that
 * the token must carry; aGoogle uses it up and either signs in a known or linkable account or
 * answers with a proposed name for a sign-up. aGoogleSignup then accepts the same token once more
 * to create the account. The nonces row carries the state between the three requests, and refusals
 * are thrown as Fail, which rolls back an open transaction.
 */
#include <QJsonArray>

#include <cctype>

#include "server/http.h"
#include "server/service.h"

namespace {

// In milliseconds: 10 * 60 * 1000 = 600000, the same unit as now().
constexpr int64_t NONCE_MS = 10 * 60 * 1000;

} // namespace

void Service::aGoogleNonce(Ctx& c)
{
    const std::string nonce = crypto::newToken();
    const int64_t t = now();
    {
        auto lock = m_db.lock();
        // Rows stay for another NONCE_MS after they expire, so a late sign-in is told that it
        // expired and not that the nonce is unknown.
        m_db.q("DELETE FROM nonces WHERE expires<?", t - NONCE_MS).run();
        m_db.q("INSERT INTO nonces(nonce, expires) VALUES(?,?)", nonce, t + NONCE_MS).run();
    }
    QJsonObject o;
    o.insert(QStringLiteral("nonce"), http::toQ(nonce));
    reply(c, o);
}

// Signature, issuer, audience and expiry of an ID token; the nonce is the caller's.
QJsonObject Service::checkIdToken(Ctx& c, const std::string& token)
{
    QJsonObject claims;
    // Claims are returned only for Ok; Invalid leaves the switch and reaches the throw below it.
    switch (m_idp->verify(token, claims)) {
    case Idp::Check::Ok:
        return claims;
    case Idp::Check::Expired:
        throw Fail{401, text(Msg::GoogleExpired, c.lang), {}};
    case Idp::Check::Invalid:
        break;
    }
    throw Fail{401, text(Msg::GoogleInvalid, c.lang), {}};
}

// Builds a free user name from the part before the '@'. A local part of ".J.Doe+x" becomes
// "j.doex"; "Jo" is too short and becomes "userjo". Takes the database lock itself, so the caller
// must not hold it.
std::string Service::proposeName(const std::string& email)
{
    std::string base;
    for (const char ch : email.substr(0, email.find('@'))) {
        const unsigned char u = static_cast<unsigned char>(ch);
        if (std::isalnum(u) || ch == '_' || ch == '.' || ch == '-')
            base += char(std::tolower(u));
    }
    // Dots, dashes and underscores may stay inside the name but not at its start.
    while (!base.empty() && !std::isalnum(static_cast<unsigned char>(base.front())))
        base.erase(0, 1);
    if (base.size() > 16)
        base.resize(16);
    if (base.size() < 3)
        base = "user" + base;
    auto lock = m_db.lock();
    std::string name = base;
    // Tries base, base2, base3 and so on up to base9999, at most 20 characters. It is only a
    // proposal: another request may take the name first, and the INSERT in aGoogleSignup settles
    // that.
    for (int n = 2; m_db.q("SELECT 1 FROM users WHERE name=?", name).step() && n < 10000; ++n)
        name = base + std::to_string(n);
    return name;
}

void Service::aGoogle(Ctx& c)
{
    const std::string token = http::field(c.body, "id_token");
    const QJsonObject claims = checkIdToken(c, token);
    const std::string nonce = http::fromQ(claims.value(QStringLiteral("nonce")).toString());
    const std::string sub = http::fromQ(claims.value(QStringLiteral("sub")).toString());
    const std::string email = http::fromQ(claims.value(QStringLiteral("email")).toString());
    const bool emailVerified = claims.value(QStringLiteral("email_verified")) == QJsonValue(true);

    User u;
    bool known = false;
    {
        // Destruction runs in reverse: statements are finalized, then the transaction ends, then
        // the lock is released.
        auto lock = m_db.lock();
        Db::Tx tx(m_db);
        // The nonce must be one we issued, still valid and never used before.
        auto st = m_db.q("SELECT expires, used FROM nonces WHERE nonce=?", nonce);
        if (nonce.empty() || !st.step())
            throw Fail{401, text(Msg::GoogleInvalid, c.lang), {}};
        // Tested before expiry, so a replayed token is reported as reused even when it is also too
        // old.
        if (st.i64(1) != 0)
            throw Fail{401, text(Msg::GoogleReused, c.lang), {}};
        if (st.i64(0) < now())
            throw Fail{401, text(Msg::GoogleExpired, c.lang), {}};
        m_db.q("UPDATE nonces SET used=1 WHERE nonce=?", nonce).run();

        known = loadUser("google_sub", sub, u);
        if (!known && emailVerified && !email.empty()) {
            // Link to an existing account only when both sides have proven the address;
            // an unverified address could belong to someone else.
            auto m = m_db.q("SELECT id FROM users WHERE email=? COLLATE NOCASE AND verified=1 AND google_sub IS NULL",
                            email);
            std::vector<int64_t> ids;
            while (m.step())
                ids.push_back(m.i64(0));
            // Addresses are not unique in users. With several matches no account can be chosen, so
            // the request goes on as a sign-up.
            if (ids.size() == 1) {
                m_db.q("UPDATE users SET google_sub=? WHERE id=?", sub, ids[0]).run();
                known = loadUserById(ids[0], u);
            }
        }
        // Ties the sign-up to this exact token: another token with the same nonce has a different
        // hash and will not match.
        if (!known && m_opts.allowRegister)
            m_db.q("UPDATE nonces SET signup_hash=? WHERE nonce=?", Blob{crypto::sha256(token)}, nonce).run();
        // Commits for unknown users too, so the nonce stays used even when the reply below is a
        // refusal.
        tx.commit();
    }
    if (known)
        return reply(c, signIn(c, u, true));
    if (!m_opts.allowRegister)
        throw Fail{403, text(Msg::RegisterClosed, c.lang), {}};
    QJsonObject signup;
    signup.insert(QStringLiteral("email"), http::toQ(email));
    signup.insert(QStringLiteral("username"), http::toQ(proposeName(email)));
    QJsonObject o;
    o.insert(QStringLiteral("signup"), signup);
    reply(c, o);
}

void Service::aGoogleSignup(Ctx& c)
{
    if (!m_opts.allowRegister)
        throw Fail{403, text(Msg::RegisterClosed, c.lang), {}};
    const std::string token = http::field(c.body, "id_token");
    const QJsonObject claims = checkIdToken(c, token);
    const std::string nonce = http::fromQ(claims.value(QStringLiteral("nonce")).toString());
    {
        // Only a token that "google" answered with a sign-up, and only once.
        auto lock = m_db.lock();
        // This check uses nothing up, so a bad name or a missing agreement below can be corrected
        // and sent again with the same token.
        auto st = m_db.q("SELECT 1 FROM nonces WHERE nonce=? AND used=1 AND signup_used=0 AND signup_hash=?", nonce,
                         Blob{crypto::sha256(token)});
        if (nonce.empty() || !st.step())
            throw Fail{401, text(Msg::GoogleReused, c.lang), {}};
    }
    const std::string name = http::fromQ(c.body.value(QStringLiteral("username")).toString().trimmed());
    checkNewName(c, name);
    if (c.body.value(QStringLiteral("agree")) != QJsonValue(true))
        throw Fail{400, text(Msg::MustAgree, c.lang), {}};

    User u;
    u.name = name;
    u.email = http::fromQ(claims.value(QStringLiteral("email")).toString());
    u.googleSub = http::fromQ(claims.value(QStringLiteral("sub")).toString());
    u.google = true;
    // Only a JSON true counts, not the string "true", and an empty address is never verified.
    u.verified = claims.value(QStringLiteral("email_verified")) == QJsonValue(true) && !u.email.empty();
    u.created = createdText();
    {
        auto lock = m_db.lock();
        Db::Tx tx(m_db);
        // The lock was released after the first check, so two requests may both get this far; the
        // condition on signup_used lets one of them win.
        m_db.q("UPDATE nonces SET signup_used=1 WHERE nonce=? AND signup_used=0", nonce).run();
        if (m_db.changes() == 0)
            throw Fail{401, text(Msg::GoogleReused, c.lang), {}};
        // Checked ahead of the INSERT so that a conflict there can be put down to the name.
        if (m_db.q("SELECT 1 FROM users WHERE google_sub=?", u.googleSub).step())
            throw Fail{409, text(Msg::GoogleTaken, c.lang), {}};
        m_db.q("INSERT INTO users(name, email, pw, google_sub, google, verified, created) VALUES(?,?,NULL,?,1,?,?) "
               "ON CONFLICT DO NOTHING",
               u.name, u.email, u.googleSub, u.verified, u.created)
            .run();
        // Zero rows means the INSERT was skipped. The throw also rolls back signup_used, so the
        // user can try another name.
        if (m_db.changes() == 0)
            throw Fail{409, text(Msg::NameTaken, c.lang), {}};
        u.id = m_db.lastId();
        tx.commit();
    }
    if (!u.verified && !u.email.empty())
        sendLinkMail(c.lang, u, "verify", u.email);
    reply(c, signIn(c, u, true));
}
