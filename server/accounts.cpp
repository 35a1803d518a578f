/*
 * Answers the account requests: sign-in, registration, sign-out, profile, reset mails, changes of
 * address or password, and deletion. Handlers read their fields from c.body, refuse by throwing
 * Fail with a status and a text in the caller's language, and finish with reply. Those that act on
 * a signed-in account expect it in c.user. Login and registration end in signIn, which stores a
 * session; the mail handlers go through sendLinkMail, which stores a hashed token and hands the
 * mail to the outbox. Password hashing is slow and runs outside the database lock.
 */
#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>
#include <ctime>

#include "server/http.h"
#include "server/service.h"

namespace {

constexpr int64_t DAY_MS = 24LL * 3600 * 1000;
constexpr int64_t VERIFY_LINK_MS = DAY_MS;
constexpr int64_t RESET_LINK_MS = 60LL * 60 * 1000;
// Told to the client by aForgot. It has to agree with RESET_LINK_MS and with the "60 minutes"
// written into the reset mail, which are separate literals.
constexpr int RESET_MINUTES = 60;
constexpr int64_t SESSION_MS = DAY_MS; // a session that is not remembered
constexpr int MAILS_PER_HOUR = 10;
// A limit in bytes, while the minimum in newPasswordProblem counts characters.
constexpr size_t PASSWORD_MAX_BYTES = 1024;

// A missing key and a value that is not a string both give an empty string, so callers handle the
// two alike.
std::string trimmed(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? http::fromQ(v.toString().trimmed()) : std::string();
}

// Only a JSON boolean counts: 1 or "true" gives dflt.
bool flag(const QJsonObject& o, const char* key, bool dflt)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isBool() ? v.toBool() : dflt;
}

// 3 to 20 characters, the first a letter or digit: "a.b" passes, "_ab" does not. The name must
// come trimmed, since $ also matches just before a final newline.
bool validName(const std::string& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_.\\-]{2,19}$"));
    return re.match(http::toQ(name)).hasMatch();
}

// Counts code points, neither bytes nor UTF-16 units: two Korean syllables take 6 bytes and count
// 2, an emoji outside the basic plane counts 1.
size_t chars(const std::string& utf8)
{
    return size_t(http::toQ(utf8).toUcs4().size());
}

bool validEmail(const std::string& email)
{
    // Plausible, not exhaustive: one "@", a local part, a dotted domain of plain labels.
    static const QRegularExpression re(QStringLiteral(
        "^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~\\-]{1,64}@[A-Za-z0-9](?:[A-Za-z0-9\\-]{0,61}[A-Za-z0-9])?"
        "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9\\-]{0,61}[A-Za-z0-9])?)+$"));
    // The length test comes first, so the pattern never runs on a longer text.
    return email.size() <= 254 && re.match(http::toQ(email)).hasMatch();
}

} // namespace

// The creation stamp in the server's local time; now() counts milliseconds, time_t seconds.
std::string Service::createdText() const
{
    const std::time_t t = std::time_t(now() / 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// The cost becomes part of the record, so records made with another m_kdfIterations stay
// checkable.
std::string Service::hashPw(const std::string& pw) const
{
    return crypto::hashPassword(pw, m_kdfIterations);
}

// The account as a client may see it: the password record and googleSub are left out on purpose,
// so keep them out when adding fields.
QJsonObject Service::userJson(const User& u) const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), qint64(u.id));
    o.insert(QStringLiteral("name"), http::toQ(u.name));
    o.insert(QStringLiteral("email"), http::toQ(u.email));
    o.insert(QStringLiteral("created"), http::toQ(u.created));
    o.insert(QStringLiteral("verified"), u.verified);
    o.insert(QStringLiteral("google"), u.google);
    return o;
}

namespace {

// The column order is tied to the indexes in readUser; change both together. The trailing space
// lets callers append their WHERE.
const char* const USER_COLUMNS = "SELECT id, name, email, pw, google_sub, google, verified, created FROM users ";

// Needs a statement that has stepped onto a row. Null pw turns into an empty string, which is how
// the handlers recognise an account without a password.
void readUser(const Stmt& st, User& u)
{
    u.id = st.i64(0);
    u.name = st.text(1);
    u.email = st.text(2);
    u.pw = st.isNull(3) ? std::string() : st.text(3);
    u.googleSub = st.isNull(4) ? std::string() : st.text(4);
    u.google = st.i64(5) != 0;
    u.verified = st.i64(6) != 0;
    u.created = st.text(7);
}

} // namespace

// Caller holds the database lock. column is one of the code's own column names.
bool Service::loadUser(const char* column, const std::string& key, User& u)
{
    // A column name cannot be a bound parameter, so it is joined into the SQL text; the key is
    // bound.
    auto st = m_db.q(std::string(USER_COLUMNS) + "WHERE " + column + "=?", key);
    if (!st.step())
        return false;
    readUser(st, u);
    return true;
}

// Takes no lock, so the caller holds it as for loadUser. u is unchanged when no row matches.
bool Service::loadUserById(int64_t id, User& u)
{
    auto st = m_db.q(std::string(USER_COLUMNS) + "WHERE id=?", id);
    if (!st.step())
        return false;
    readUser(st, u);
    return true;
}

bool Service::passwordOk(const User& u, const std::string& pw)
{
    if (u.pw.empty()) {
        // The result is dropped. The hashing keeps this path about as slow as a real check,
        // provided m_dummyPw is a well-formed record with a like cost.
        crypto::checkPassword(pw, m_dummyPw);
        return false;
    }
    return crypto::checkPassword(pw, u.pw);
}

// Opens a session and returns the answer that carries its token. It checks no credentials: callers
// have done that before.
QJsonObject Service::signIn(Ctx& c, const User& u, bool remember)
{
    const std::string token = crypto::newToken();
    const int64_t t = now();
    // The cast keeps the product in 64 bits: 30 days are 2,592,000,000 ms, more than an int holds.
    const int64_t expires = t + (remember ? int64_t(m_opts.rememberDays) * DAY_MS : SESSION_MS);
    std::string device = trimmed(c.body, "device");
    // Cutting the QString counts UTF-16 units, so 120 Korean syllables, 360 bytes, stay whole; a
    // cut by bytes could split one.
    const QString dq = http::toQ(device).left(120);
    device = http::fromQ(dq);
    {
        auto lock = m_db.lock();
        // Each sign-in clears the account's own expired sessions, which keeps the table from
        // filling with them.
        m_db.q("DELETE FROM sessions WHERE user_id=? AND expires<=?", u.id, t).run();
        // Only the token's hash is stored, so the table cannot give a token back; aLogout finds
        // the row by the same hash.
        m_db.q("INSERT INTO sessions(hash, user_id, created, expires, device) VALUES(?,?,?,?,?)",
               Blob{crypto::sha256(token)}, u.id, t, expires, device)
            .run();
    }
    QJsonObject o;
    o.insert(QStringLiteral("token"), http::toQ(token));
    o.insert(QStringLiteral("remember"), remember);
    o.insert(QStringLiteral("user"), userJson(u));
    return o;
}

// An early answer for the form, not a reservation: the lock ends on return, and another request
// may take the name before the insert in aRegister, which checks again.
void Service::checkNewName(Ctx& c, const std::string& name)
{
    if (!validName(name))
        throw Fail{400, text(Msg::NameRule, c.lang), {}};
    auto lock = m_db.lock();
    if (m_db.q("SELECT 1 FROM users WHERE name=?", name).step())
        throw Fail{409, text(Msg::NameTaken, c.lang), {}};
}

// Returns the first rule broken, so length is reported before a mismatch. Seven Korean syllables
// are too short despite their 21 bytes; 1024 bytes pass, 1025 do not.
std::optional<Msg> newPasswordProblem(const std::string& pw, const std::string& pw2)
{
    if (chars(pw) < 8)
        return Msg::PasswordShort;
    if (pw.size() > PASSWORD_MAX_BYTES)
        return Msg::PasswordLong;
    if (pw != pw2)
        return Msg::PasswordMismatch;
    return std::nullopt;
}

void Service::checkNewPassword(Ctx& c, const std::string& pw, const std::string& pw2)
{
    if (const auto problem = newPasswordProblem(pw, pw2))
        throw Fail{400, text(*problem, c.lang), {}};
}

// Throws 429 when the account has to wait. Call it before sendLinkMail, which adds the mails row
// that is counted here.
void Service::mailAllowed(Ctx& c, const std::string& to)
{
    auto lock = m_db.lock();
    const int64_t t = now();
    // Per account, whatever the address: a new address each time gets no more mails.
    (void)to;
    // MAX over no rows still yields one row, holding null, hence the isNull test. Reset mails are
    // left out, so one of them does not delay a verification mail.
    auto last = m_db.q("SELECT MAX(sent) FROM mails WHERE user_id=? AND kind IN ('verify','email')", c.user.id);
    // With resendSeconds at 60, a mail sent 59,999 ms ago refuses and one sent 60,000 ms ago does
    // not.
    if (last.step() && !last.isNull(0) && t - last.i64(0) < int64_t(m_opts.resendSeconds) * 1000)
        throw Fail{429, text(Msg::TooSoon, c.lang), {}};
    // This count includes reset mails. With nine in the past hour a tenth may go; with ten the
    // request is refused.
    auto count = m_db.q("SELECT COUNT(*) FROM mails WHERE user_id=? AND sent>?", c.user.id, t - 3600 * 1000);
    if (count.step() && count.i64(0) >= MAILS_PER_HOUR)
        throw Fail{429, text(Msg::TooSoon, c.lang), {}};
}

// Makes a link of kind verify, email or reset and mails it to the given address, which for email
// differs from u.email. Returns whether the outbox took the mail; the rows are committed by then,
// so a failed mail still counts for mailAllowed.
bool Service::sendLinkMail(Lang lang, const User& u, const std::string& kind, const std::string& to)
{
    const bool en = lang == Lang::En;
    const std::string token = crypto::newToken();
    const int64_t t = now();
    const int64_t expiry = t + (kind == "reset" ? RESET_LINK_MS : VERIFY_LINK_MS);
    {
        auto lock = m_db.lock();
        // The link and its mails entry are stored together or not at all.
        Db::Tx tx(m_db);
        m_db.q("INSERT INTO links(hash, user_id, kind, email, expires) VALUES(?,?,?,?,?)", Blob{crypto::sha256(token)},
               u.id, kind, to, expiry)
            .run();
        m_db.q("INSERT INTO mails(user_id, kind, email, sent) VALUES(?,?,?,?)", u.id, kind, to, t).run();
        // Links stay for a day past their expiry: a reset link leaves the table at the earliest 25
        // hours after it was made.
        m_db.q("DELETE FROM links WHERE expires<?", t - DAY_MS).run();
        tx.commit();
    }
    Mail m;
    m.to = to;
    m.kind = kind;
    m.expiry = expiry;
    // The plain token goes into the link alone. Its base64url characters need no escaping in a
    // query.
    m.link = m_opts.publicBase + (kind == "reset" ? "reset.php?t=" : "verify.php?t=") + token;
    const std::string hello = en ? "Hello " + u.name + ",\n\n" : "안녕하세요, " + u.name + " 님.\n\n";
    if (kind == "verify") {
        m.subject = en ? "[Vemra] Verify your email address" : "[Vemra] 이메일 인증";
        m.body = hello
                 + (en ? "Open the link below to verify your email address. It is valid for 24 hours.\n\n"
                       : "아래 링크를 열면 이메일 인증이 끝나요. 링크는 24시간 동안 유효해요.\n\n")
                 + m.link + "\n\n"
                 + (en ? "If you did not sign up, ignore this email." : "직접 가입하지 않았다면 이 메일을 무시하세요.");
    } else if (kind == "email") {
        m.subject = en ? "[Vemra] Confirm your new email address" : "[Vemra] 새 이메일 주소 확인";
        m.body = hello
                 + (en ? "Open the link below to make " + to + " the address of your account. It is valid for 24 hours.\n\n"
                       : "아래 링크를 열면 계정의 이메일 주소가 " + to + " 으로 바뀌어요. 링크는 24시간 동안 유효해요.\n\n")
                 + m.link + "\n\n"
                 + (en ? "If you did not ask for this, ignore this email." : "요청하지 않았다면 이 메일을 무시하세요.");
    } else {
        m.subject = en ? "[Vemra] Reset your password" : "[Vemra] 비밀번호 재설정";
        m.body = hello
                 + (en ? "Set a new password through the link below. It is valid for 60 minutes and works once.\n\n"
                       : "아래 링크에서 새 비밀번호를 정하세요. 링크는 60분 동안 유효하고 한 번만 쓸 수 있어요.\n\n")
                 + m.link + "\n\n"
                 + (en ? "If you did not ask for this, ignore this email: your password stays as it is."
                       : "요청하지 않았다면 이 메일을 무시하세요. 비밀번호는 그대로예요.");
    }
    // Written after the lock is released, so file work does not hold up other requests.
    return m_outbox.write(m, t);
}

void Service::aConfig(Ctx& c)
{
    QJsonObject o;
    o.insert(QStringLiteral("google_client_id"), http::toQ(m_opts.googleClientId));
    o.insert(QStringLiteral("allow_register"), m_opts.allowRegister);
    o.insert(QStringLiteral("remember_days"), m_opts.rememberDays);
    reply(c, o);
}

// An unknown name and a wrong password get the same 401 after like hashing work, so the answer
// does not show which names exist.
void Service::aLogin(Ctx& c)
{
    const std::string name = trimmed(c.body, "username");
    const std::string pw = http::field(c.body, "password");
    // Names compare without case, as the accounts table does.
    const std::string nameKey = http::fromQ(http::toQ(name).toCaseFolded());
    const std::string addrKey = c.req.remote_addr;
    const int64_t t = now();
    // The longer of the two waits counts. During it the password is not looked at, so even the
    // right one is refused.
    if (const int64_t ms = std::max(m_nameThrottle.wait(nameKey, t), m_addrThrottle.wait(addrKey, t)); ms > 0) {
        // Rounded up, so the client does not return too early: 1 ms gives 1 second, 1001 ms give
        // 2.
        const int64_t seconds = (ms + 999) / 1000;
        c.res.set_header("Retry-After", std::to_string(seconds));
        throw Fail{429, http::fromQ(http::toQ(text(Msg::TooManyTries, c.lang)).replace(QStringLiteral("{n}"), QString::number(seconds))), {}};
    }
    // Counts the failure against both the name and the address, then hands back the Fail for the
    // caller to throw.
    auto refuse = [&] {
        m_nameThrottle.failed(nameKey, t);
        m_addrThrottle.failed(addrKey, t);
        return Fail{401, text(Msg::LoginFailed, c.lang), {}};
    };
    User u;
    bool found = false;
    {
        auto lock = m_db.lock();
        // The lock covers the lookup only; the hash check below runs without it.
        found = !name.empty() && loadUser("name", name, u);
    }
    if (!found) {
        crypto::checkPassword(pw, m_dummyPw);
        throw refuse();
    }
    if (!passwordOk(u, pw))
        throw refuse();
    m_nameThrottle.succeeded(nameKey);
    m_addrThrottle.succeeded(addrKey);
    // The plain password is at hand here, so this is where a record can be remade: one with
    // 100,000 iterations is replaced when the setting is 200,000. A lowered setting leaves
    // stronger records alone.
    if (crypto::passwordIterations(u.pw) < m_kdfIterations) { // stored with an older, cheaper cost
        const std::string rec = hashPw(pw);
        auto lock = m_db.lock();
        m_db.q("UPDATE users SET pw=? WHERE id=?", rec, u.id).run();
    }
    reply(c, signIn(c, u, flag(c.body, "remember", true)));
}

// The form is checked before hashing, so a refused one costs no hash. The new account is signed in
// at once, with its address still unverified.
void Service::aRegister(Ctx& c)
{
    if (!m_opts.allowRegister)
        throw Fail{403, text(Msg::RegisterClosed, c.lang), {}};
    const std::string name = trimmed(c.body, "username");
    const std::string email = trimmed(c.body, "email");
    const std::string pw = http::field(c.body, "password");
    checkNewName(c, name);
    if (!validEmail(email))
        throw Fail{400, text(Msg::EmailBad, c.lang), {}};
    checkNewPassword(c, pw, http::field(c.body, "password2"));
    // Only JSON true counts; a missing key or the string "true" is refused.
    if (c.body.value(QStringLiteral("agree")) != QJsonValue(true))
        throw Fail{400, text(Msg::MustAgree, c.lang), {}};

    User u;
    u.name = name;
    u.email = email;
    u.pw = hashPw(pw);
    u.created = createdText();
    {
        auto lock = m_db.lock();
        // If another request took the name after checkNewName, the insert changes no row instead
        // of raising an error.
        m_db.q("INSERT INTO users(name, email, pw, created) VALUES(?,?,?,?) ON CONFLICT DO NOTHING", u.name, u.email,
               u.pw, u.created)
            .run();
        // changes() and lastId() speak of the latest statement, so both are read under the lock
        // that covered the insert.
        if (m_db.changes() == 0)
            throw Fail{409, text(Msg::NameTaken, c.lang), {}};
        u.id = m_db.lastId();
    }
    // A failed mail does not undo the registration. The client learns of it from verify_sent and
    // can ask for another through aVerifyResend.
    const bool sent = sendLinkMail(c.lang, u, "verify", u.email);
    QJsonObject o = signIn(c, u, true);
    o.insert(QStringLiteral("verify_sent"), sent);
    reply(c, o);
}

void Service::aLogout(Ctx& c)
{
    // Ending a session that has already ended is no error: the client logs out either way.
    if (!c.tokenHash.empty()) {
        auto lock = m_db.lock();
        m_db.q("DELETE FROM sessions WHERE hash=?", Blob{c.tokenHash}).run();
    }
    reply(c, {});
}

// One lock spans the three figures, so they describe the same moment.
void Service::aMe(Ctx& c)
{
    QJsonObject stats;
    {
        auto lock = m_db.lock();
        auto items = m_db.q("SELECT COUNT(*) FROM items WHERE user_id=?", c.user.id);
        // COUNT(*) yields a row even for an empty table, so the result of step needs no test.
        items.step();
        auto folders = m_db.q("SELECT COUNT(*) FROM folders WHERE user_id=?", c.user.id);
        folders.step();
        stats.insert(QStringLiteral("items"), qint64(items.i64(0)));
        stats.insert(QStringLiteral("folders"), qint64(folders.i64(0)));
        stats.insert(QStringLiteral("bytes"), qint64(photoBytes(c.user.id)));
    }
    stats.insert(QStringLiteral("quota_mb"), qint64(m_opts.quotaMb));
    QJsonObject o;
    o.insert(QStringLiteral("user"), userJson(c.user));
    o.insert(QStringLiteral("stats"), stats);
    reply(c, o);
}

void Service::aForgot(Ctx& c)
{
    const std::string key = trimmed(c.body, "username");
    if (key.empty())
        throw Fail{400, text(Msg::ForgotEmpty, c.lang), {}};
    // Accounts with a password that match the name, else the address. The answer is the
    // same whether or not any matched.
    std::vector<User> users;
    {
        auto lock = m_db.lock();
        User u;
        if (loadUser("name", key, u)) {
            // The address is tried only when no name matched. Several accounts may share one
            // address, and each gets its own link.
            users.push_back(u);
        } else if (key.find('@') != std::string::npos) {
            // NOCASE folds ASCII letters only, which suffices for addresses that passed
            // validEmail.
            auto st = m_db.q(std::string(USER_COLUMNS) + "WHERE email=? COLLATE NOCASE", key);
            while (st.step()) {
                readUser(st, u);
                users.push_back(u);
            }
        }
        const int64_t since = now() - int64_t(m_opts.resendSeconds) * 1000;
        // Silently drops accounts without a password or address, and those sent a reset mail
        // within the last resendSeconds. It queries the database, so it stays under the lock.
        std::erase_if(users, [&](const User& x) {
            return x.pw.empty() || x.email.empty()
                   || m_db.q("SELECT 1 FROM mails WHERE user_id=? AND kind='reset' AND sent>?", x.id, since).step();
        });
    }
    // The result is ignored, since reporting a failed mail would reveal that an account matched.
    for (const User& u : users)
        sendLinkMail(c.lang, u, "reset", u.email);
    QJsonObject o;
    o.insert(QStringLiteral("minutes"), RESET_MINUTES);
    o.insert(QStringLiteral("message"), http::toQ(text(Msg::ForgotSent, c.lang)));
    reply(c, o);
}

// For a verified account this is a normal answer with verified set to true, while aVerifyEmail
// refuses it.
void Service::aVerifyResend(Ctx& c)
{
    QJsonObject o;
    if (c.user.verified) {
        o.insert(QStringLiteral("verified"), true);
        o.insert(QStringLiteral("message"), http::toQ(text(Msg::AlreadyVerified, c.lang)));
        return reply(c, o);
    }
    if (c.user.email.empty())
        throw Fail{400, text(Msg::NoEmail, c.lang), {}};
    mailAllowed(c, c.user.email);
    if (!sendLinkMail(c.lang, c.user, "verify", c.user.email))
        throw Fail{500, text(Msg::MailFailed, c.lang), {}};
    o.insert(QStringLiteral("verified"), false);
    o.insert(QStringLiteral("message"), http::toQ(text(Msg::VerifyResent, c.lang)));
    reply(c, o);
}

// Corrects the address of an account not yet verified, with no password asked. The change is
// immediate; a verified account is turned away.
void Service::aVerifyEmail(Ctx& c)
{
    if (c.user.verified)
        throw Fail{400, text(Msg::AlreadyVerified, c.lang), {}};
    const std::string email = trimmed(c.body, "email");
    if (!validEmail(email))
        throw Fail{400, text(Msg::EmailBad, c.lang), {}};
    // Checked before the update, so a refused request leaves the stored address as it was.
    mailAllowed(c, email);
    {
        auto lock = m_db.lock();
        m_db.q("UPDATE users SET email=? WHERE id=?", email, c.user.id).run();
    }
    // Keeps the loaded copy in step with the row, because userJson below answers from it.
    c.user.email = email;
    if (!sendLinkMail(c.lang, c.user, "verify", email))
        throw Fail{500, text(Msg::MailFailed, c.lang), {}};
    QJsonObject o;
    o.insert(QStringLiteral("user"), userJson(c.user));
    o.insert(QStringLiteral("message"), http::toQ(text(Msg::VerifySent, c.lang)));
    reply(c, o);
}

// Leaves the stored address alone: the new one is only recorded with the link mailed to it.
void Service::aAccountEmail(Ctx& c)
{
    const std::string email = trimmed(c.body, "email");
    // An account made through Google has no password; its session is the proof.
    if (!c.user.pw.empty() && !passwordOk(c.user, http::field(c.body, "current")))
        throw Fail{400, text(Msg::WrongPassword, c.lang), {}};
    if (!validEmail(email))
        throw Fail{400, text(Msg::EmailBad, c.lang), {}};
    // An address that differs only in case counts as the same.
    if (http::toQ(email).compare(http::toQ(c.user.email), Qt::CaseInsensitive) == 0)
        throw Fail{400, text(Msg::SameEmail, c.lang), {}};
    mailAllowed(c, email);
    if (!sendLinkMail(c.lang, c.user, "email", email))
        throw Fail{500, text(Msg::MailFailed, c.lang), {}};
    QJsonObject o;
    o.insert(QStringLiteral("message"), http::toQ(text(Msg::EmailChangeSent, c.lang)));
    reply(c, o);
}

void Service::aAccountPassword(Ctx& c)
{
    const std::string pw = http::field(c.body, "new");
    // An account without a password can set its first one here without giving "current".
    if (!c.user.pw.empty() && !passwordOk(c.user, http::field(c.body, "current")))
        throw Fail{400, text(Msg::WrongPassword, c.lang), {}};
    checkNewPassword(c, pw, http::field(c.body, "new2"));
    const std::string rec = hashPw(pw);
    {
        auto lock = m_db.lock();
        // The new password, the ended sessions and the spent links take effect together or not at
        // all.
        Db::Tx tx(m_db);
        m_db.q("UPDATE users SET pw=? WHERE id=?", rec, c.user.id).run();
        // Every other session ends: whoever knew the old password is signed out. Reset
        // links asked for before die with the old password too.
        m_db.q("DELETE FROM sessions WHERE user_id=? AND hash<>?", c.user.id, Blob{c.tokenHash}).run();
        m_db.q("UPDATE links SET used=1 WHERE user_id=? AND kind='reset'", c.user.id).run();
        tx.commit();
    }
    QJsonObject o;
    o.insert(QStringLiteral("message"), http::toQ(text(Msg::PasswordChanged, c.lang)));
    reply(c, o);
}

void Service::aAccountDelete(Ctx& c)
{
    // Compared exactly, case included, unlike the name at login.
    if (http::field(c.body, "confirm") != c.user.name)
        throw Fail{400, text(Msg::ConfirmMismatch, c.lang), {}};
    // An account made through Google is deleted on the confirmation alone, as its owner's
    // program offers no password field, even when a password was set later.
    if (!c.user.google && !passwordOk(c.user, http::field(c.body, "current")))
        throw Fail{400, text(Msg::WrongPassword, c.lang), {}};
    {
        auto lock = m_db.lock();
        Db::Tx tx(m_db);
        // Sessions, items with their photo records, folders, links and mails go with it.
        m_db.q("DELETE FROM users WHERE id=?", c.user.id).run();
        tx.commit();
        // Files go after the commit, so a failed delete never leaves records without their photos.
        // A stop in between leaves only files without records, which BlobStore::sweep can delete.
        m_blobs.removeUser(c.user.id);
    }
    reply(c, {});
}
