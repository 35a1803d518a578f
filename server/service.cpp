/*
 * Starts the service and leads each app request along one fixed path. init() has to succeed first,
 * because setPort() and install() use the Idp object it creates; setPort() needs the port really
 * in use. An API call passes body reading, action lookup, injected test faults, method check, JSON
 * parsing, login and access check before its handler runs, and a Fail thrown on the way becomes
 * the error answer. Thread-local values carry start time, log id and the raw-error mark between
 * the hooks of one request.
 */
#include "server/service.h"

#include <QJsonDocument>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

#include "server/http.h"

namespace {

// 1,048,576 bytes, applied by receive() to bodies that are not multipart. Multipart uploads are
// bounded by the payload limit set in install().
constexpr size_t JSON_BODY_MAX = 1 << 20;
constexpr int PBKDF2_ITERATIONS = 600000;
constexpr int PBKDF2_TEST_ITERATIONS = 1000; // test mode only: keeps the tests fast

// Per request, on the request's own thread.
thread_local int64_t t_logId = 0;
thread_local bool t_rawError = false; // the handler wants its error body sent as it is
// Taken from the steady clock, so a correction of the system time cannot distort the logged
// duration.
thread_local std::chrono::steady_clock::time_point t_start;

// Works like mkdir -p: for "/a/b" it handles "/a" and then "/a/b". Starting at 1 skips the leading
// slash, which would otherwise yield an empty first part. Folders made here are open to the owner
// alone.
bool makePath(const std::string& path)
{
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            const std::string part = path.substr(0, i);
            struct stat st{};
            if (::stat(part.c_str(), &st) != 0 && ::mkdir(part.c_str(), 0700) != 0)
                return false;
        }
    }
    return true;
}

// Password and token hashes, notebooks, the signing key and mailed links are for this
// user alone: a folder or file left open by an earlier run (or made by a script with
// the default umask) is closed to others. Links are not followed.
void tighten(const std::string& path, mode_t mode)
{
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode) || st.st_uid != ::getuid())
        return;
    // The mask includes the setuid, setgid and sticky bits, so a stray one counts as a difference
    // and is cleared as well.
    if ((st.st_mode & 07777) != mode)
        ::chmod(path.c_str(), mode);
}

// Gives a text to errors that arrive without a body. Codes not listed fall into two groups: 503
// reads as a server error, 403 as a bad request.
Msg msgForStatus(int status)
{
    switch (status) {
    case 400: return Msg::BadRequest;
    case 401: return Msg::NeedLogin;
    case 404: return Msg::NotFound;
    case 405: return Msg::WrongMethod;
    case 413: return Msg::TooLarge;
    case 415: return Msg::NotJson;
    case 429: return Msg::Busy;
    default: return status >= 500 ? Msg::ServerError : Msg::BadRequest;
    }
}

} // namespace

// Methods and the access each action needs: "Open" works without a session, "Session"
// needs a valid token, "Verified" also a verified e-mail address.
const Service::Action Service::ACTIONS[] = {
    {"config", "GET", Access::Open, &Service::aConfig},
    {"login", "POST", Access::Open, &Service::aLogin},
    {"register", "POST", Access::Open, &Service::aRegister},
    {"forgot", "POST", Access::Open, &Service::aForgot},
    {"google_nonce", "GET", Access::Open, &Service::aGoogleNonce},
    {"google", "POST", Access::Open, &Service::aGoogle},
    {"google_signup", "POST", Access::Open, &Service::aGoogleSignup},
    {"logout", "POST", Access::Open, &Service::aLogout},
    {"me", "GET", Access::Session, &Service::aMe},
    {"verify_resend", "POST", Access::Session, &Service::aVerifyResend},
    {"verify_email", "POST", Access::Session, &Service::aVerifyEmail},
    {"account_email", "POST", Access::Session, &Service::aAccountEmail},
    {"account_password", "POST", Access::Session, &Service::aAccountPassword},
    {"account_delete", "POST", Access::Session, &Service::aAccountDelete},
    {"list", "GET", Access::Verified, &Service::aList},
    {"put_item", "POST", Access::Verified, &Service::aPutItem},
    {"del_item", "POST", Access::Verified, &Service::aDelItem},
    {"put_folder", "POST", Access::Verified, &Service::aPutFolder},
    {"del_folder", "POST", Access::Verified, &Service::aDelFolder},
    {"put_settings", "POST", Access::Verified, &Service::aPutSettings},
    {"blob", "GET", Access::Verified, &Service::aBlob},
};

// m_kdfIterations reads m_opts, not the moved-from opts, so m_opts must stay declared before it in
// the class. The last throttle argument is 15 minutes in milliseconds, 900,000.
Service::Service(Options opts)
    : m_opts(std::move(opts)),
      m_kdfIterations(m_opts.testMode ? PBKDF2_TEST_ITERATIONS : PBKDF2_ITERATIONS),
      m_nameThrottle(5, 1000, 15LL * 60 * 1000),
      m_addrThrottle(20, 1000, 15LL * 60 * 1000)
{
}

Service::~Service() = default;

// Milliseconds since the Unix epoch plus a shift that tests can set. Expiry checks must use this
// and not the system clock, or moving the time in a test would not reach them.
int64_t Service::now() const
{
    const auto t = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(t).count() + m_test.clockShiftMs.load();
}

bool Service::init(std::string& error)
{
    if (!makePath(m_opts.dataDir) || !makePath(m_opts.outboxDir)) {
        error = "cannot create the data folder " + m_opts.dataDir + " or the outbox " + m_opts.outboxDir;
        return false;
    }
    tighten(m_opts.dataDir, 0700);
    tighten(m_opts.outboxDir, 0700);
    // Done before the database is opened. The -wal, -shm and -journal files are SQLite's
    // companions and can hold the same data as the main file; those that do not exist yet are
    // skipped by tighten().
    for (const char* f : {"/vemra.db", "/vemra.db-wal", "/vemra.db-shm", "/vemra.db-journal", "/google-key.pem"})
        tighten(m_opts.dataDir + f, 0600);
    try {
        m_db.open(m_opts.dataDir + "/vemra.db");
    } catch (const DbError& e) {
        error = std::string("database: ") + e.what();
        return false;
    }
    if (!m_key.loadOrCreate(m_opts.dataDir + "/google-key.pem", error))
        return false;
    m_dummyPw = hashPw("not a password of anyone");
    m_outbox.setDir(m_opts.outboxDir);
    m_blobs.setRoot(m_opts.dataDir + "/photos");
    // Files left by uploads that never committed (a crash between writing and the
    // transaction) are not referenced by any record.
    auto lock = m_db.lock();
    // The callback tells whether a record still refers to the file. It queries the database
    // without locking, so the lock above has to be held for the whole sweep, and setRoot() must
    // have come first.
    m_blobs.sweep([this](int64_t user, const std::string& hash) {
        return m_db.q("SELECT 1 FROM blobs WHERE user_id=? AND hash=? LIMIT 1", user, hash).step();
    });
    // Created after the key is loaded. It shares this service's clock, so a shifted test time
    // applies to it too.
    m_idp = std::make_unique<Idp>(m_opts, m_key, [this] { return now(); });
    return true;
}

void Service::setPort(int port)
{
    if (m_opts.publicBase.empty()) {
        const std::string host = m_opts.host == "0.0.0.0" || m_opts.host == "::" ? "127.0.0.1" : m_opts.host;
        m_opts.publicBase = "http://" + (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":"
                            + std::to_string(port) + "/";
    }
    m_idp->setIssuer(m_opts.publicBase.substr(0, m_opts.publicBase.size() - 1));
}

// Returns true when the answer is settled and the caller must stop, false when normal handling
// goes on. The key is the action name for API calls and the path for pages.
bool Service::applyFault(const httplib::Request& req, httplib::Response& res, const std::string& key)
{
    if (!m_opts.testMode)
        return false;
    const auto f = m_test.takeFault(key);
    if (!f)
        return false;
    // The delay comes first, so it combines with a drop or a status. A fault with neither of those
    // slows down the real answer and nothing else.
    if (f->delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(f->delayMs));
    if (f->drop) {
        http::dropConnection(req);
        res.status = 500;
        t_rawError = true;
        return true;
    }
    if (f->status == 0)
        return false;
    // Set for body kinds other than "html" and "json" as well: the answer then stays empty, where
    // the error handler would otherwise write a message into it.
    t_rawError = true;
    res.status = f->status;
    if (f->body == "html") {
        res.set_content("<!DOCTYPE html><html><body><h1>" + std::to_string(f->status) + "</h1></body></html>",
                        "text/html; charset=utf-8");
    } else if (f->body == "json") {
        QJsonObject o = f->json;
        // Without a prepared object the answer gets an error text, such as "injected 503" when the
        // fault names none.
        if (o.isEmpty())
            o.insert(QStringLiteral("error"),
                     http::toQ(f->error.empty() ? "injected " + std::to_string(f->status) : f->error));
        res.set_content(http::compact(o), "application/json; charset=utf-8");
    }
    return true;
}

void Service::install(httplib::Server& s)
{
    // The shift turns MB into bytes: 32 becomes 33,554,432.
    s.set_payload_max_length(size_t(m_opts.maxUploadMb) << 20);
    s.set_keep_alive_max_count(1000);
    // An idle keep-alive connection holds a worker: let it go soon, so that idle clients
    // never make a new one wait, and a stop is not held up by them.
    s.set_keep_alive_timeout(1);
    s.set_tcp_nodelay(true);
    s.set_read_timeout(30);
    s.set_write_timeout(30);
    // An open connection occupies one of these 48 threads until it closes. The server takes
    // ownership of the queue and deletes it.
    s.new_task_queue = [] { return new httplib::ThreadPool(48); };

    // Runs before a route is chosen. Worker threads are reused, so the thread-local values must be
    // reset here, or the raw-error mark of an earlier request would suppress this one's error
    // text. Unhandled lets routing continue.
    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        t_start = std::chrono::steady_clock::now();
        t_rawError = false;
        t_logId = 0;
        // Calls to the control endpoint itself stay out of the test log; their id remains 0, which
        // the post-routing hook skips.
        if (m_opts.testMode && req.path.rfind("/_test/", 0) != 0)
            t_logId = m_test.logBegin(req, req.path == "/app_api.php" ? req.get_param_value("a") : std::string());
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Gives a body to errors raised by the library, such as 404 for an unknown path, and to those
    // receive() leaves empty. A body already written by a handler is kept.
    s.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty() || t_rawError)
            return httplib::Server::HandlerResponse::Unhandled;
        http::error(res, res.status, text(msgForStatus(res.status), langOf(req.get_header_value("Accept-Language"))));
        return httplib::Server::HandlerResponse::Handled;
    }));
    // Runs after the error handler, just before the answer is sent, so the status recorded is the
    // final one.
    s.set_post_routing_handler([this](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Content-Type-Options", "nosniff");
        if (t_logId)
            m_test.logStatus(t_logId, res.status);
    });
    // One line per request: no bodies, no query values but the action, no headers.
    s.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t_start);
        const std::time_t t = std::time(nullptr);
        char when[32];
        std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", std::localtime(&t));
        // Printable and short: nothing a request sends can forge or flood a line.
        auto clean = [](std::string v, size_t max) {
            // The limit applies before the dots are added: a path of 70 bytes is logged as 64
            // bytes plus "...", 67 in all.
            if (v.size() > max)
                v = v.substr(0, max) + "...";
            // Works on bytes, so one non-ASCII character in UTF-8 turns into several question
            // marks. The cast keeps bytes above 127 from comparing as negative where char is
            // signed.
            for (char& ch : v)
                if (static_cast<unsigned char>(ch) < ' ' || static_cast<unsigned char>(ch) > '~')
                    ch = '?';
            return v;
        };
        const std::string action = clean(req.path == "/app_api.php" ? req.get_param_value("a") : std::string(), 32);
        std::fprintf(stderr, "%s %s %s %s%s%s %d %zuB %lldms\n", when, req.remote_addr.c_str(),
                     clean(req.method, 10).c_str(), clean(req.path, 64).c_str(), action.empty() ? "" : " a=",
                     action.c_str(), res.status, res.body.size(), static_cast<long long>(ms.count()));
    });

    auto apiFn = [this](const httplib::Request& req, httplib::Response& res) { api(req, res, nullptr); };
    // Route patterns are regular expressions; an unescaped dot would match any character.
    s.Get("/app_api\\.php", apiFn);
    // POST bodies are read by the handler, so that multipart parts keep their order.
    s.Post("/app_api\\.php",
           [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
               api(req, res, &reader);
           });
    // No action uses these methods. They are routed to api() so that a known action answers 405
    // with an Allow header and not 404.
    s.Put("/app_api\\.php", apiFn);
    s.Delete("/app_api\\.php", apiFn);
    s.Patch("/app_api\\.php", apiFn);

    // Pages and the Google stand-in answer injected faults by their path.
    auto byPath = [this](httplib::Server::Handler fn) {
        return [this, fn = std::move(fn)](const httplib::Request& req, httplib::Response& res) {
            if (applyFault(req, res, req.path))
                return;
            // Does for pages what api() does for actions: the details go to the log and the client
            // gets a general message.
            try {
                fn(req, res);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "error: %s\n", e.what());
                http::error(res, 500, text(Msg::ServerError, langOf(req.get_header_value("Accept-Language"))));
            }
        };
    };
    s.Get("/verify\\.php", byPath(std::bind_front(&Service::verifyPage, this)));
    s.Get("/reset\\.php", byPath(std::bind_front(&Service::resetPage, this)));
    s.Post("/reset\\.php", byPath(std::bind_front(&Service::resetPage, this)));
    s.Get("/terms\\.php", byPath([this](const auto& req, auto& res) { legalPage(req, res, false); }));
    s.Get("/privacy\\.php", byPath([this](const auto& req, auto& res) { legalPage(req, res, true); }));
    // The routes keep this pointer and the service itself, so the service must outlive the server,
    // and init() must not run again, as it would replace the Idp object.
    Idp* const idp = m_idp.get();
    s.Get("/oauth/authorize", byPath(std::bind_front(&Idp::authorize, idp)));
    s.Post("/oauth/approve", byPath(std::bind_front(&Idp::approve, idp)));
    s.Post("/oauth/token", byPath(std::bind_front(&Idp::token, idp)));
    s.Get("/oauth/certs", byPath(std::bind_front(&Idp::certs, idp)));

    // Outside test mode the control paths are not registered at all and answer 404 like other
    // unknown paths.
    if (m_opts.testMode) {
        auto ctl = [this](const httplib::Request& req, httplib::Response& res) { control(req, res); };
        s.Get("/_test/.*", ctl);
        s.Post("/_test/.*", ctl);
    }
}

// Collects the body into c.parts or c.raw. On false the status is already set and api() just
// returns, leaving the text to the error handler.
bool Service::receive(Ctx& c, const httplib::ContentReader& reader)
{
    bool tooBig = false;
    bool ok;
    if (c.req.is_multipart_form_data()) {
        ok = reader(
            [&](const httplib::MultipartFormData& part) {
                // Called at the start of a part; the data that follows goes to the last part in
                // the list. Data arriving before a first part is refused.
                c.parts.push_back(part);
                return true;
            },
            [&](const char* data, size_t n) {
                if (c.parts.empty())
                    return false;
                c.parts.back().content.append(data, n);
                return true;
            });
    } else {
        ok = reader([&](const char* data, size_t n) {
            c.raw.append(data, n);
            // Checked after appending, so exactly 1 MiB still passes, and a body beyond that stops
            // at the chunk that crosses the limit.
            tooBig = c.raw.size() > JSON_BODY_MAX;
            return !tooBig;
        });
    }
    if (!ok) {
        // The library has set 413 or 400 when the body broke its own rules.
        if (tooBig || c.res.status < 400)
            c.res.status = tooBig ? 413 : 400;
        // The rest of the body is still on its way: this connection cannot carry another request.
        c.res.set_header("Connection", "close");
        return false;
    }
    return true;
}

void Service::api(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader)
{
    Ctx c{req, res, Lang::Ko, {}, {}, {}, t_logId, {}, {}};
    c.lang = langOf(req.get_header_value("Accept-Language"));
    // The body is read before anything can refuse the request. A later 401 or 405 therefore leaves
    // no unread bytes on a connection that is kept alive.
    if (reader && !receive(c, *reader))
        return;
    const std::string name = req.get_param_value("a");
    const Action* action = nullptr;
    for (const Action& a : ACTIONS)
        if (name == a.name)
            action = &a;

    // Exists for blob requests alone and lasts until this method returns. Being created before the
    // fault is applied, it also spans an injected delay.
    std::optional<TestState::Download> download;
    if (action && action->fn == &Service::aBlob)
        download.emplace(m_test);
    if (applyFault(req, res, name))
        return;

    try {
        if (!action)
            throw Fail{400, text(Msg::UnknownAction, c.lang), {}};
        // The library sends HEAD requests to the GET routes, so HEAD is let through wherever GET
        // is allowed.
        const std::string method = req.method == "HEAD" ? "GET" : req.method;
        if (method != action->method) {
            res.set_header("Allow", action->method);
            throw Fail{405, text(Msg::WrongMethod, c.lang), {}};
        }
        // put_item is exempt because readBody() would refuse a multipart upload with 415.
        if (method == "POST" && action->fn != &Service::aPutItem)
            readBody(c);
        // Runs for open actions too, so their handlers can see who is calling. An id of 0
        // afterwards means nobody is logged in.
        authenticate(c);
        if (action->access != Access::Open && c.user.id == 0)
            throw Fail{401, text(Msg::NeedLogin, c.lang), {}};
        // The extra field lets the app tell this 403 from others. A user with an unconfirmed
        // address can call "me", for example, but gets this answer for "list".
        if (action->access == Access::Verified && !c.user.verified) {
            QJsonObject extra;
            extra.insert(QStringLiteral("verify"), true);
            throw Fail{403, text(Msg::NeedVerify, c.lang), extra};
        }
        (this->*(action->fn))(c);
    } catch (const Fail& f) {
        http::error(res, f.status, f.error, f.extra);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error in %s: %s\n", name.c_str(), e.what());
        http::error(res, 500, text(Msg::ServerError, c.lang));
    }
}

void Service::readBody(Ctx& c)
{
    // Parses the JSON into c.body. An empty body passes when its type is missing or JSON, while an
    // empty body of another type still gets 415.
    const std::string type = http::mediaType(c.req);
    if (c.raw.empty() && (type.empty() || type == "application/json"))
        return; // an empty body counts as an empty object
    if (type != "application/json")
        throw Fail{415, text(Msg::NotJson, c.lang), {}};
    bool ok = false;
    c.body = http::parseObject(c.raw, &ok);
    if (!ok)
        throw Fail{400, text(Msg::BadRequest, c.lang), {}};
}

// A missing, malformed, unknown or expired token is not an error here: the method returns with
// c.user unset, and api() decides whether the action needs more.
void Service::authenticate(Ctx& c)
{
    const std::string h = c.req.get_header_value("Authorization");
    if (h.size() <= 7 || (h.compare(0, 7, "Bearer ") != 0 && h.compare(0, 7, "bearer ") != 0))
        return;
    const std::string token = h.substr(7);
    // Overlong tokens are dropped before any hashing or database work.
    if (token.size() > 512)
        return;
    const std::string hash = crypto::sha256(token);
    auto lock = m_db.lock();
    auto st = m_db.q("SELECT user_id, expires FROM sessions WHERE hash=?", Blob{hash});
    if (!st.step())
        return;
    const int64_t userId = st.i64(0);
    // An expired session is deleted when its token is next presented. The comparison matches that
    // of mailed links: the exact moment of expiry is already too late.
    if (st.i64(1) <= now()) {
        m_db.q("DELETE FROM sessions WHERE hash=?", Blob{hash}).run();
        return;
    }
    // The hash is kept only when the user could be loaded, so a filled tokenHash goes together
    // with a filled c.user.
    if (loadUserById(userId, c.user))
        c.tokenHash = hash;
}

// Sends a success with status 200; refusals are thrown as Fail instead and answered in api().
void Service::reply(Ctx& c, const QJsonObject& body)
{
    http::json(c.res, 200, body);
}
