/*
 * Answers the browser and token steps of an OAuth code flow for one configured client. authorize
 * checks a request, then either redirects with a result at once or parks it in m_pending and shows
 * the picker, whose form approve consumes. Approval turns an identity into an entry in m_codes,
 * which token exchanges for an ID token made by sign; verify is the other end of that token.
 * Pending requests, codes and the preset share m_mutex, which is not recursive, so issueCode and
 * picker must be called without it. m_issuer is read unlocked and has to be set before requests
 * arrive.
 */
#include "server/idp.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cctype>

#include "server/http.h"
#include "server/texts.h"

namespace {

// PENDING_MS and CODE_MS are added to m_now(), which counts milliseconds; ID_TOKEN_S is in seconds
// because the JWT claims iat and exp are.
constexpr int64_t PENDING_MS = 10 * 60 * 1000;
constexpr int64_t CODE_MS = 5 * 60 * 1000;
constexpr int64_t ID_TOKEN_S = 3600;
// Bounds the memory that abandoned sign-ins can take; authorize evicts an entry once this many are
// waiting.
constexpr size_t MAX_PENDING = 1000;

// Accepts the characters RFC 7636 allows in a verifier, with both length limits inclusive. The
// loop variable is unsigned because std::isalnum is undefined for the negative values that bytes
// above 0x7f would give as signed chars.
bool unreservedText(const std::string& s, size_t lo, size_t hi)
{
    if (s.size() < lo || s.size() > hi)
        return false;
    for (const unsigned char c : s)
        if (!(std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'))
            return false;
    return true;
}

QJsonObject oauthError(const char* code, const char* description)
{
    QJsonObject o;
    o.insert(QStringLiteral("error"), QLatin1String(code));
    o.insert(QStringLiteral("error_description"), QLatin1String(description));
    return o;
}

} // namespace

bool loopbackRedirect(const std::string& uri)
{
    const std::string scheme = "http://";
    // A fragment is refused because redirect appends its query at the end of the address, and
    // browsers do not send what follows '#' to the listener.
    if (uri.compare(0, scheme.size(), scheme) != 0 || uri.find('#') != std::string::npos)
        return false;
    const std::string rest = uri.substr(scheme.size());
    const size_t end = rest.find_first_of("/?");
    const std::string authority = rest.substr(0, end);
    if (authority.find('@') != std::string::npos)
        return false;
    // The last colon is the one before the port, since an IPv6 host has colons of its own:
    // "[::1]:8080" splits at index 5 into "[::1]" and "8080". An address without a port is
    // refused.
    const size_t colon = authority.rfind(':');
    if (colon == std::string::npos)
        return false;
    const std::string host = authority.substr(0, colon);
    const std::string port = authority.substr(colon + 1);
    if (host != "127.0.0.1" && host != "[::1]" && host != "localhost")
        return false;
    // Five digits at most keep std::stoi from overflowing; 99999 passes here and is stopped by the
    // range test below.
    if (port.empty() || port.size() > 5)
        return false;
    for (const char c : port)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    const int p = std::stoi(port);
    if (p < 1 || p > 65535)
        return false;
    // The address is later copied into a Location header, where a line break would end the value
    // early, so control characters, spaces and non-ASCII bytes are refused.
    for (const unsigned char c : rest)
        if (c <= ' ' || c >= 0x7f)
            return false;
    return true;
}

// Encodes the 32 raw digest bytes, not their hex form, which gives the 43 characters that
// authorize demands of a challenge.
std::string pkceChallenge(const std::string& verifier)
{
    return crypto::b64url(crypto::sha256(verifier));
}

// Both opts and key are kept as references and must outlive this object. nowMs has to return
// milliseconds since the epoch, because token divides it by 1000 to get iat.
Idp::Idp(const Options& opts, const crypto::RsaKey& key, std::function<int64_t()> nowMs)
    : m_opts(opts), m_key(key), m_now(std::move(nowMs))
{
    resetPreset();
}

// Outside test mode the preset is left with an empty sub, which both authorize and approve read as
// "no preset account".
void Idp::resetPreset()
{
    std::lock_guard<std::mutex> g(m_mutex);
    if (m_opts.testMode) {
        m_preset = {"100000000000000000001", "student@example.com", "Test Student", true};
        m_mode = "auto";
    } else {
        m_preset = {};
        m_mode = "picker";
    }
}

void Idp::setPreset(const Identity& id, const std::string& mode)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_preset = id;
    m_mode = mode;
}

std::string Idp::subFor(const std::string& email)
{
    std::string lower = email;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::string h = crypto::sha256(lower);
    std::string sub = "1";
    // Each of the first 20 digest bytes gives one digit, for 21 with the leading 1: byte 0xC8 is
    // 200 and gives '0'. Without the unsigned cast it could be -56, and the result would not be a
    // digit.
    for (size_t i = 0; i < 20; ++i)
        sub += char('0' + static_cast<unsigned char>(h[i]) % 10);
    return sub;
}

// The caller holds m_mutex. An entry whose expiry equals now is kept, which agrees with the test
// in token. Used codes also stay until they expire.
void Idp::prune(int64_t now)
{
    for (auto it = m_pending.begin(); it != m_pending.end();)
        it = it->second.expires < now ? m_pending.erase(it) : std::next(it);
    for (auto it = m_codes.begin(); it != m_codes.end();)
        it = it->second.expires < now ? m_codes.erase(it) : std::next(it);
}

void Idp::redirect(httplib::Response& res, const Pending& p, const std::string& query) const
{
    std::string to = p.redirectUri + (p.redirectUri.find('?') == std::string::npos ? "?" : "&") + query;
    if (!p.state.empty())
        to += "&state=" + http::urlEncode(p.state);
    res.status = 302;
    res.set_header("Location", to);
    res.set_header("Cache-Control", "no-store");
    res.set_header("Referrer-Policy", "no-referrer");
}

// Binds the code to the client, redirect address, challenge and nonce of its request, so that
// token can compare them and echo the nonce. Takes m_mutex itself.
std::string Idp::issueCode(const Pending& p, const Identity& who)
{
    const std::string code = crypto::newToken();
    Code c{p.clientId, p.redirectUri, p.challenge, p.nonce, who, m_now() + CODE_MS, false};
    std::lock_guard<std::mutex> g(m_mutex);
    m_codes[code] = c;
    return code;
}

void Idp::authorize(const httplib::Request& req, httplib::Response& res)
{
    const Lang lang = langOf(req.has_param("hl") ? req.get_param_value("hl") : req.get_header_value("Accept-Language"));
    const bool en = lang == Lang::En;
    auto refuse = [&](const std::string& why) {
        http::html(res, 400,
                   http::page(lang, en ? "Sign-in request refused" : "로그인 요청을 받을 수 없어요",
                        std::string("<h1>") + (en ? "Sign-in request refused" : "로그인 요청을 받을 수 없어요")
                            + "</h1><p>" + http::escape(why) + "</p>"));
    };
    const std::string clientId = req.get_param_value("client_id");
    const std::string redirectUri = req.get_param_value("redirect_uri");
    // Until the client and the redirect address have both passed, errors are shown as a page,
    // since redirecting could send the browser to an address nobody has checked.
    if (!crypto::equalConst(clientId, m_opts.googleClientId))
        return refuse(en ? "Unknown client." : "알 수 없는 앱이에요.");
    if (!loopbackRedirect(redirectUri))
        return refuse(en ? "The redirect address must be a loopback address."
                         : "돌아갈 주소는 이 컴퓨터(루프백) 주소여야 해요.");

    Pending p{clientId, redirectUri, req.get_param_value("code_challenge"), req.get_param_value("state"),
              req.get_param_value("nonce"), m_now() + PENDING_MS};
    // From here on the redirect address is trusted: errors go back to the app.
    if (req.get_param_value("response_type") != "code")
        return redirect(res, p, "error=unsupported_response_type");
    // A SHA-256 digest is 32 bytes, which is 43 characters in unpadded base64url, so any other
    // length could never match a verifier.
    if (req.get_param_value("code_challenge_method") != "S256" || p.challenge.size() != 43
        || !unreservedText(p.challenge, 43, 43))
        return redirect(res, p, "error=invalid_request");
    // The added spaces let the first and last scopes match as whole words: "openid email" is
    // accepted, "myopenid" is not.
    const std::string scope = " " + req.get_param_value("scope") + " ";
    if (scope.find(" openid ") == std::string::npos)
        return redirect(res, p, "error=invalid_scope");

    // Copied under the lock because setPreset may run on another thread; the lock is released
    // again before issueCode and picker, which take it themselves.
    Identity preset;
    std::string mode;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        preset = m_preset;
        mode = m_mode;
    }
    if (mode == "deny")
        return redirect(res, p, "error=access_denied");
    // With no preset account, "auto" has nobody to approve and falls through to the picker, as
    // does a mode that is not recognised.
    if (mode == "auto" && !preset.sub.empty())
        return redirect(res, p, "code=" + http::urlEncode(issueCode(p, preset)));

    const std::string id = crypto::newToken();
    {
        std::lock_guard<std::mutex> g(m_mutex);
        prune(m_now());
        // Expired entries have just been pruned, so this drops a live request. It is the one with
        // the smallest id, not the oldest, and its form will be answered as expired.
        if (m_pending.size() >= MAX_PENDING)
            m_pending.erase(m_pending.begin());
        m_pending[id] = p;
    }
    picker(lang, res, id);
}

// Each submit button sends its own choice value, which is how approve tells the three outcomes
// apart. The hidden req field is the sole link back to the stored request; client, redirect
// address and state do not pass through the form.
void Idp::picker(Lang lang, httplib::Response& res, const std::string& reqId)
{
    const bool en = lang == Lang::En;
    Identity preset;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        preset = m_preset;
    }
    std::string body = std::string("<h1>") + (en ? "Choose an account" : "계정 선택") + "</h1><p>"
                       + (en ? "Local stand-in for Google sign-in: no data leaves this computer."
                             : "이 컴퓨터 안에서 Google 로그인을 대신해요. 어떤 정보도 밖으로 나가지 않아요.")
                       + "</p><form method=\"post\" action=\"/oauth/approve\">"
                         "<input type=\"hidden\" name=\"req\" value=\""
                       + http::escape(reqId) + "\">";
    if (!preset.sub.empty())
        body += "<button id=\"account\" type=\"submit\" name=\"choice\" value=\"preset\">"
                + http::escape(preset.name.empty() ? preset.email : preset.name + " · " + preset.email) + "</button>";
    body += std::string("<label for=\"email\">") + (en ? "Another account: email" : "다른 계정: 이메일")
            + "</label><input id=\"email\" name=\"email\" type=\"email\" autocomplete=\"email\">"
              "<label for=\"name\">"
            + (en ? "Name (optional)" : "이름 (선택)")
            + "</label><input id=\"name\" name=\"name\" type=\"text\">"
              "<button id=\"other\" class=\"pri\" type=\"submit\" name=\"choice\" value=\"other\">"
            + (en ? "Continue" : "계속") + "</button>"
            + "<button id=\"cancel\" type=\"submit\" name=\"choice\" value=\"cancel\" formnovalidate>"
            + (en ? "Cancel" : "취소") + "</button></form>";
    http::html(res, 200, http::page(lang, en ? "Sign in with Google" : "Google 로그인", body));
    // The form's answer is a redirect to the app's loopback listener.
    http::replaceHeader(res, "Content-Security-Policy",
                   "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'; "
                   "form-action 'self' http://127.0.0.1:* http://localhost:* http://[::1]:*");
}

// Takes the request out of m_pending and then finishes it with a code or an error. Everything
// needed later is copied inside the locked block, because issueCode locks again.
void Idp::approve(const httplib::Request& req, httplib::Response& res)
{
    const auto form = http::parseForm(req.body);
    auto value = [&](const char* k) {
        const auto it = form.find(k);
        return it == form.end() ? std::string() : it->second;
    };
    Pending p;
    Identity preset;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        prune(m_now());
        const auto it = m_pending.find(value("req"));
        // Without the stored request there is no redirect address to return to and no record of
        // the page language, hence a page with both languages.
        if (it == m_pending.end()) {
            http::html(res, 400,
                       http::page(Lang::Ko, "로그인 요청이 만료됐어요",
                            "<h1>로그인 요청이 만료됐어요</h1><p>앱에서 다시 시작하세요. "
                            "(The sign-in request has expired: start again from the app.)</p>"));
            return;
        }
        p = it->second;
        // Erased before the choice is looked at, so a form works once: sending it again, even
        // after a cancel, gets the expired page.
        m_pending.erase(it);
        preset = m_preset;
    }
    const std::string choice = value("choice");
    if (choice == "preset" && !preset.sub.empty())
        return redirect(res, p, "code=" + http::urlEncode(issueCode(p, preset)));
    const std::string email = value("email");
    const size_t at = email.find('@');
    // Asks for something on both sides of the first '@': "a@b" passes, "@b" and "a@" do not. npos
    // is tested first because npos + 1 wraps to 0. Whatever fails here ends as access_denied.
    if (choice == "other" && at != std::string::npos && at > 0 && at + 1 < email.size() && email.size() <= 254) {
        // Nobody proved owning a typed address: a verified claim would let anyone sign in
        // to the account that holds it.
        const Identity who{subFor(email), email, value("name"), false};
        return redirect(res, p, "code=" + http::urlEncode(issueCode(p, who)));
    }
    redirect(res, p, "error=access_denied");
}

// Exchanges a code for tokens. The client is checked before the code is looked up, so a request
// with a wrong secret does not use up the code.
void Idp::token(const httplib::Request& req, httplib::Response& res)
{
    res.set_header("Pragma", "no-cache");
    if (http::mediaType(req) != "application/x-www-form-urlencoded")
        return http::json(res, 400, oauthError("invalid_request", "form body expected"));
    const auto form = http::parseForm(req.body);
    auto value = [&](const char* k) {
        const auto it = form.find(k);
        return it == form.end() ? std::string() : it->second;
    };
    if (value("grant_type") != "authorization_code")
        return http::json(res, 400, oauthError("unsupported_grant_type", "only authorization_code"));
    const std::string clientId = value("client_id");
    if (!crypto::equalConst(clientId, m_opts.googleClientId)
        || !crypto::equalConst(value("client_secret"), m_opts.googleClientSecret))
        return http::json(res, 401, oauthError("invalid_client", "unknown client or wrong secret"));

    Code c;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        const auto it = m_codes.find(value("code"));
        // Expiry is tested here as well because prune runs only when a sign-in is started or
        // approved.
        if (it == m_codes.end() || it->second.expires < m_now() || it->second.used)
            return http::json(res, 400, oauthError("invalid_grant", "unknown, expired or used code"));
        // Marked under the same lock as the lookup, so of two simultaneous requests only one gets
        // through. A wrong redirect_uri or verifier below therefore costs the code too.
        it->second.used = true; // single use, whatever follows
        c = it->second;
    }
    if (c.clientId != clientId)
        return http::json(res, 400, oauthError("invalid_grant", "code issued to another client"));
    if (value("redirect_uri") != c.redirectUri)
        return http::json(res, 400, oauthError("invalid_grant", "redirect_uri differs"));
    const std::string verifier = value("code_verifier");
    // Proves that the caller is the one who started the sign-in: only it knows the text whose hash
    // was sent as the challenge.
    if (!unreservedText(verifier, 43, 128) || !crypto::equalConst(pkceChallenge(verifier), c.challenge))
        return http::json(res, 400, oauthError("invalid_grant", "code_verifier does not match"));

    const int64_t iat = m_now() / 1000;
    QJsonObject claims;
    claims.insert(QStringLiteral("iss"), http::toQ(m_issuer));
    claims.insert(QStringLiteral("azp"), http::toQ(clientId));
    claims.insert(QStringLiteral("aud"), http::toQ(clientId));
    claims.insert(QStringLiteral("sub"), http::toQ(c.who.sub));
    claims.insert(QStringLiteral("email"), http::toQ(c.who.email));
    claims.insert(QStringLiteral("email_verified"), c.who.emailVerified);
    if (!c.who.name.empty())
        claims.insert(QStringLiteral("name"), http::toQ(c.who.name));
    claims.insert(QStringLiteral("iat"), qint64(iat));
    claims.insert(QStringLiteral("exp"), qint64(iat + ID_TOKEN_S));
    if (!c.nonce.empty())
        claims.insert(QStringLiteral("nonce"), http::toQ(c.nonce));

    QJsonObject out;
    out.insert(QStringLiteral("access_token"), http::toQ(crypto::newToken()));
    out.insert(QStringLiteral("token_type"), QStringLiteral("Bearer"));
    out.insert(QStringLiteral("expires_in"), 3599);
    out.insert(QStringLiteral("scope"), QStringLiteral("openid email profile"));
    out.insert(QStringLiteral("id_token"), http::toQ(sign({}, claims)));
    http::json(res, 200, out);
}

void Idp::certs(const httplib::Request&, httplib::Response& res) const
{
    QJsonObject k;
    k.insert(QStringLiteral("kty"), QStringLiteral("RSA"));
    k.insert(QStringLiteral("alg"), QStringLiteral("RS256"));
    k.insert(QStringLiteral("use"), QStringLiteral("sig"));
    k.insert(QStringLiteral("kid"), http::toQ(m_key.kid()));
    k.insert(QStringLiteral("n"), http::toQ(crypto::b64url(m_key.modulus())));
    k.insert(QStringLiteral("e"), http::toQ(crypto::b64url(m_key.exponent())));
    QJsonObject o;
    o.insert(QStringLiteral("keys"), QJsonArray{k});
    http::json(res, 200, o);
    http::replaceHeader(res, "Cache-Control", "public, max-age=3600");
}

// Fills in only the header fields the caller left out, so a caller can set its own alg or kid. The
// signature is made with RS256 whatever the header says, and covers the encoded text
// "header.claims".
std::string Idp::sign(const QJsonObject& header, const QJsonObject& claims) const
{
    QJsonObject h = header;
    if (!h.contains(QStringLiteral("alg")))
        h.insert(QStringLiteral("alg"), QStringLiteral("RS256"));
    if (!h.contains(QStringLiteral("kid")))
        h.insert(QStringLiteral("kid"), http::toQ(m_key.kid()));
    if (!h.contains(QStringLiteral("typ")))
        h.insert(QStringLiteral("typ"), QStringLiteral("JWT"));
    const std::string input = crypto::b64url(http::compact(h)) + "." + crypto::b64url(http::compact(claims));
    return input + "." + crypto::b64url(m_key.signRs256(input));
}

// Reports Expired only for a token that passed every other test. claims is filled before the
// issuer, audience and times are checked, so its content means nothing after Invalid.
Idp::Check Idp::verify(const std::string& token, QJsonObject& claims) const
{
    const size_t a = token.find('.');
    // In "h.p.s" the dots are at a = 1 and b = 3. With no first dot, b becomes npos as well, and a
    // third dot is refused.
    const size_t b = a == std::string::npos ? a : token.find('.', a + 1);
    if (b == std::string::npos || token.find('.', b + 1) != std::string::npos || token.size() > 16384)
        return Check::Invalid;
    std::string hText, pText, sig;
    if (!crypto::unb64url(token.substr(0, a), hText) || !crypto::unb64url(token.substr(a + 1, b - a - 1), pText)
        || !crypto::unb64url(token.substr(b + 1), sig))
        return Check::Invalid;
    bool ok = false;
    const QJsonObject h = http::parseObject(hText, &ok);
    if (!ok || h.value(QStringLiteral("alg")).toString() != QLatin1String("RS256"))
        return Check::Invalid; // "none", HS256 and the rest are refused before any other test
    if (h.contains(QStringLiteral("kid")) && h.value(QStringLiteral("kid")).toString() != http::toQ(m_key.kid()))
        return Check::Invalid;
    // Checks the text as received, up to the second dot; encoding the parsed JSON again could give
    // different bytes.
    if (!m_key.verifyRs256(token.substr(0, b), sig))
        return Check::Invalid;
    claims = http::parseObject(pText, &ok);
    if (!ok)
        return Check::Invalid;
    if (claims.value(QStringLiteral("iss")).toString() != http::toQ(m_issuer))
        return Check::Invalid;
    const QString client = http::toQ(m_opts.googleClientId);
    const QJsonValue aud = claims.value(QStringLiteral("aud"));
    bool audOk = aud.isString() && aud.toString() == client;
    // A token for several audiences counts only if azp names this client as the party it was
    // issued to.
    if (aud.isArray()) {
        const QJsonArray list = aud.toArray();
        audOk = list.contains(client) && (list.size() == 1 || claims.value(QStringLiteral("azp")).toString() == client);
    }
    if (!audOk || claims.value(QStringLiteral("sub")).toString().isEmpty())
        return Check::Invalid;
    const QJsonValue exp = claims.value(QStringLiteral("exp"));
    const QJsonValue iat = claims.value(QStringLiteral("iat"));
    if (!exp.isDouble() || (!iat.isUndefined() && !iat.isDouble()))
        return Check::Invalid;
    // Compared as doubles: a claim far outside the 64-bit range must not be converted.
    const double now = double(m_now() / 1000);
    // An issue time up to 300 seconds ahead is tolerated for clocks that differ. exp has no such
    // margin: a token whose exp equals now has expired.
    if (iat.isDouble() && iat.toDouble() > now + 300)
        return Check::Invalid;
    if (exp.toDouble() <= now)
        return Check::Expired;
    return Check::Ok;
}
