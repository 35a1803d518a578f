/*
 * Answers the pages a browser opens outside the app: confirming an address, setting a new password
 * and reading the legal texts, in Korean or English. A mailed link carries a token that takeLink()
 * looks up by hash, either just checking the row or also marking it used, while the caller holds
 * the database lock. The verify page changes the account on GET; the reset page shows a form on
 * GET and changes the password on POST. Unknown, used and expired links get the same answer.
 */
#include "server/http.h"
#include "server/service.h"

namespace {

// A lang parameter wins over the browser's header. The reset form relies on this to stay in
// English after its POST, through "?lang=en" in its action.
Lang pageLang(const httplib::Request& req)
{
    return langOf(req.has_param("lang") ? req.get_param_value("lang") : req.get_header_value("Accept-Language"));
}

// Both texts are escaped here, so callers pass plain text; markup in them would show up literally.
std::string message(const char* h1, const std::string& text, bool ok)
{
    return std::string("<h1>") + http::escape(h1) + "</h1><p class=\"" + (ok ? "ok" : "err") + "\">" + http::escape(text)
           + "</p>";
}

// The answer page of a status: its title is also its heading.
void answer(httplib::Response& res, Lang lang, int status, const char* title, const std::string& text)
{
    http::html(res, status, http::page(lang, title, message(title, text, status == 200)));
}

void linkInvalid(httplib::Response& res, Lang lang, const char* hintEn, const char* hintKo)
{
    const bool en = lang == Lang::En;
    answer(res, lang, 400, en ? "Link not valid" : "링크를 쓸 수 없어요",
           std::string(en ? "This link has expired or was already used. " : "링크가 만료됐거나 이미 사용됐어요. ")
               + (en ? hintEn : hintKo));
}

} // namespace

// The row of an unused, unexpired link of the given kind; consumes it when asked.
// Caller holds the database lock.
bool Service::takeLink(const std::string& token, const char* kind, bool consume, User& u, std::string& email)
{
    // Rows are keyed by the SHA-256 of the token, so the lookup needs no raw token in the table.
    const Blob hash{crypto::sha256(token)};
    auto st = m_db.q("SELECT user_id, email, expires, used FROM links WHERE hash=? AND kind=?", hash, kind);
    // The order of the tests matters: columns can be read only once step() has found a row, and
    // the user is loaded last, so a link whose user cannot be loaded counts as invalid. Times are
    // in milliseconds, and a link is already dead at the exact moment in expires.
    if (token.empty() || !st.step() || st.i64(3) != 0 || st.i64(2) <= now() || !loadUserById(st.i64(0), u))
        return false;
    email = st.text(1);
    // Consuming callers run inside a transaction, so the link is spent together with the change it
    // permits, or not at all.
    if (consume)
        m_db.q("UPDATE links SET used=1 WHERE hash=?", hash).run();
    return true;
}

void Service::verifyPage(const httplib::Request& req, httplib::Response& res)
{
    const Lang lang = pageLang(req);
    const bool en = lang == Lang::En;
    const std::string token = req.get_param_value("t");
    bool done = false;
    bool changed = false;
    {
        // The lock spans the check and the update, so two clicks on one link cannot both succeed.
        // It is released before the page is built.
        auto lock = m_db.lock();
        Db::Tx tx(m_db);
        User u;
        std::string email;
        // Looked at first and consumed after the address has matched. If the account has moved to
        // another address since the mail went out, the row stays as it is and the visitor gets the
        // invalid-link answer. The comparison ignores case.
        if (takeLink(token, "verify", false, u, email)) {
            // A link proves only the address it was sent to.
            if (http::toQ(email).compare(http::toQ(u.email), Qt::CaseInsensitive) == 0) {
                takeLink(token, "verify", true, u, email);
                m_db.q("UPDATE users SET verified=1 WHERE id=?", u.id).run();
                done = true;
            }
        } else if (takeLink(token, "email", true, u, email)) {
            // The new address comes from the link's row, not from the request. Opening the link
            // proves the address, so it becomes current and verified in one step.
            m_db.q("UPDATE users SET email=?, verified=1 WHERE id=?", email, u.id).run();
            done = changed = true;
        }
        tx.commit();
    }
    if (!done)
        return linkInvalid(res, lang, "Ask for a new email in the app.", "앱에서 메일을 다시 받아 주세요.");
    const char* title = changed ? (en ? "Email address changed" : "이메일 주소를 바꿨어요")
                                : (en ? "Email verified" : "이메일 인증을 마쳤어요");
    answer(res, lang, 200, title,
           en ? "You can close this page and go back to Vemra."
              : "이 창을 닫고 Vemra로 돌아가세요. 인증 화면이면 '인증했어요 · 새로고침'을 누르세요.");
}

// Checks the link twice: once before showing the form or judging the password, and again in the
// transaction that stores the new one.
void Service::resetPage(const httplib::Request& req, httplib::Response& res)
{
    const Lang lang = pageLang(req);
    const bool en = lang == Lang::En;
    const bool post = req.method == "POST";
    const auto form = post ? http::parseForm(req.body) : std::map<std::string, std::string>();
    auto field = [&](const char* k) {
        const auto it = form.find(k);
        return it == form.end() ? std::string() : it->second;
    };
    // On POST the token comes from the hidden form field, on GET from the query of the mailed
    // link.
    const std::string token = post ? field("t") : req.get_param_value("t");
    const char* title = en ? "Set a new password" : "새 비밀번호 정하기";

    auto showForm = [&](int status, const std::string& error) {
        std::string body = std::string("<h1>") + title + "</h1>";
        if (!error.empty())
            body += "<p class=\"err\">" + http::escape(error) + "</p>";
        // The action is relative, so the form also works under a path prefix. The token came with
        // the request and has to be escaped before it goes into the attribute.
        body += std::string("<form method=\"post\" action=\"reset.php") + (en ? "?lang=en" : "")
                + "\"><input type=\"hidden\" name=\"t\" value=\"" + http::escape(token) + "\">"
                + "<label for=\"password\">" + (en ? "New password (8+ characters)" : "새 비밀번호 (8자 이상)")
                + "</label><input id=\"password\" name=\"password\" type=\"password\" autocomplete=\"new-password\">"
                + "<label for=\"password2\">" + (en ? "Confirm new password" : "새 비밀번호 확인")
                + "</label><input id=\"password2\" name=\"password2\" type=\"password\" autocomplete=\"new-password\">"
                + "<button class=\"pri\" type=\"submit\">" + (en ? "Change password" : "비밀번호 바꾸기")
                + "</button></form>";
        http::html(res, status, http::page(lang, title, body));
    };
    auto invalid = [&] {
        linkInvalid(res, lang, "Ask for a new one in the app.", "앱의 '비밀번호 찾기'에서 다시 받아 주세요.");
    };

    User u;
    std::string email;
    {
        // This block gives the lock back before the password is hashed, which is slow on purpose
        // and would hold up other requests that need the database.
        auto lock = m_db.lock();
        if (!takeLink(token, "reset", false, u, email))
            return invalid();
    }
    if (!post)
        return showForm(200, {});

    const std::string pw = field("password");
    // A refused password leaves the link unused, so the form can be sent again with the same
    // token.
    if (const auto problem = newPasswordProblem(pw, field("password2")))
        return showForm(400, text(*problem, lang));
    const std::string rec = hashPw(pw);
    {
        auto lock = m_db.lock();
        Db::Tx tx(m_db);
        // Another request may have spent the link while this one was hashing. Of two simultaneous
        // posts one wins and the other returns here before anything is written.
        if (!takeLink(token, "reset", true, u, email))
            return invalid();
        m_db.q("UPDATE users SET pw=? WHERE id=?", rec, u.id).run();
        // Every session ends and every other reset link dies with the old password.
        m_db.q("DELETE FROM sessions WHERE user_id=?", u.id).run();
        // Limited to reset links, so a pending verification link of this user stays usable.
        m_db.q("UPDATE links SET used=1 WHERE user_id=? AND kind='reset'", u.id).run();
        tx.commit();
    }
    answer(res, lang, 200, en ? "Password changed" : "비밀번호를 바꿨어요",
           en ? "Log in to Vemra with your new password." : "Vemra 앱에서 새 비밀번호로 로그인하세요.");
}

void Service::legalPage(const httplib::Request& req, httplib::Response& res, bool privacy)
{
    const std::string code = req.get_param_value("lang");
    // The browser's language is not consulted here: without a lang parameter the text is Korean.
    // "ko" and "ko-KR" match, while "fr" and even "kok" get English.
    const bool ko = code.empty() || code == "ko" || code.rfind("ko-", 0) == 0;
    std::string title, body;
    // These texts make promises about storage, use and deletion of data. A change to that
    // behaviour has to be carried into both languages.
    if (privacy && ko) {
        title = "개인정보 처리방침";
        body = "<h1>개인정보 처리방침</h1>"
               "<p>이 서비스는 오답 노트를 여러 기기에서 쓰도록 보관해요. 모으는 정보와 쓰는 곳은 아래와 같아요.</p>"
               "<h2>모으는 정보</h2><ul><li>아이디, 이메일 주소, 비밀번호(되돌릴 수 없는 형태로만 저장)</li>"
               "<li>직접 올린 오답, 사진, 폴더, 설정</li><li>로그인한 기기의 이름</li></ul>"
               "<h2>쓰는 곳</h2><p>로그인, 동기화, 인증 메일과 비밀번호 재설정 메일에만 써요. "
               "광고나 제3자 제공에는 쓰지 않아요.</p>"
               "<h2>지우기</h2><p>앱의 계정 설정에서 계정을 삭제하면 모든 기록과 사진이 바로 지워져요.</p>";
    } else if (privacy) {
        title = "Privacy Policy";
        body = "<h1>Privacy Policy</h1>"
               "<p>This service keeps your notebook of mistakes so that you can use it on several devices.</p>"
               "<h2>What is kept</h2><ul><li>Your username, email address and password (stored only in a form "
               "that cannot be turned back)</li><li>The mistakes, photos, folders and settings you upload</li>"
               "<li>The name of each device you log in from</li></ul>"
               "<h2>What it is used for</h2><p>Logging in, synchronising, and the verification and password "
               "reset emails. Nothing is used for advertising or given to others.</p>"
               "<h2>Deletion</h2><p>Deleting your account in the app's account settings removes every record and "
               "photo at once.</p>";
    } else if (ko) {
        title = "이용약관";
        body = "<h1>이용약관</h1>"
               "<p>이 서비스는 개인이 운영하며, 오답 노트를 보관하고 동기화하는 데 써요.</p>"
               "<h2>이용</h2><p>자신의 공부 기록만 올려 주세요. 다른 사람의 계정을 쓰거나 서비스를 방해하면 "
               "이용이 제한될 수 있어요.</p>"
               "<h2>보증하지 않는 것</h2><p>점검이나 장애로 서비스가 멈추거나 데이터가 손실될 수 있어요. "
               "중요한 오답은 앱의 .err 내보내기로 정기적으로 백업하세요.</p>"
               "<h2>해지</h2><p>언제든지 앱의 계정 설정에서 계정을 삭제할 수 있어요.</p>";
    } else {
        title = "Terms of Service";
        body = "<h1>Terms of Service</h1>"
               "<p>This service is run by an individual and keeps and synchronises your notebook of mistakes.</p>"
               "<h2>Use</h2><p>Upload only your own study records. Using someone else's account or disturbing "
               "the service may end your access.</p>"
               "<h2>No guarantee</h2><p>Maintenance or outages may stop the service or lose data. Back up "
               "important mistakes regularly with the app's .err export.</p>"
               "<h2>Leaving</h2><p>You can delete your account at any time in the app's account settings.</p>";
    }
    http::html(res, 200, http::page(ko ? Lang::Ko : Lang::En, title, body));
    // The page depends on nothing but path and lang, so shared caches may keep it for an hour.
    // set_header would add a second Cache-Control beside an existing one, hence the replacement.
    http::replaceHeader(res, "Cache-Control", "public, max-age=3600");
}
