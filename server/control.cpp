// The test-mode control endpoint: reachable only with --test-mode and only from loopback.
#include <QJsonArray>

#include "server/http.h"
#include "server/service.h"

// Returns the service to an empty state between tests: database and photo files first, under one
// lock, then the state held in memory.
void Service::resetAll()
{
    {
        auto lock = m_db.lock();
        Db::Tx tx(m_db);
        // Sessions, items, folders, links and mails go with their users; nonces are named
        // separately.
        m_db.exec("DELETE FROM users; DELETE FROM nonces;");
        tx.commit();
        m_blobs.removeAll();
    }
    m_outbox.clear();
    m_test.clearFaults();
    m_test.clearLog();
    m_test.resetDownloads();
    m_nameThrottle.clear();
    m_addrThrottle.clear();
    m_test.clockShiftMs = 0;
    m_idp->resetPreset();
}

// Runs the operation named by the path after /_test/, with its parameters in a JSON body. Branches
// fill out and fall through to the 200 at the end; refusals answer and return at once.
void Service::control(const httplib::Request& req, httplib::Response& res)
{
    // The same 404 as for an unknown path, so the answer does not give the endpoint away.
    if (!m_opts.testMode || !http::loopbackPeer(req))
        return http::error(res, 404, text(Msg::NotFound, Lang::En));
    // "/_test/faults/clear" gives "faults/clear". The path has to start with the prefix, which the
    // routing must ensure.
    const std::string op = req.path.substr(std::string("/_test/").size());
    const bool post = req.method == "POST";
    bool ok = true;
    // An empty body counts as an empty object, so operations without parameters need not send one.
    const QJsonObject body = req.body.empty() ? QJsonObject() : http::parseObject(req.body, &ok);
    if (!ok)
        return http::error(res, 400, "body is not a JSON object");
    QJsonObject out;
    try {
        if (post && op == "reset") {
            resetAll();
        } else if (post && op == "user") {
            User u;
            u.name = http::field(body, "name");
            u.email = http::field(body, "email");
            // Verified unless the body says otherwise, the reverse of aRegister. The rules for
            // names, addresses and passwords are not applied here either.
            u.verified = body.value(QStringLiteral("verified")).toBool(true);
            u.created = createdText();
            // Hashed before the lock is taken, so other requests do not wait for it.
            const std::string pw = hashPw(http::field(body, "password"));
            auto lock = m_db.lock();
            m_db.q("INSERT INTO users(name, email, pw, verified, created) VALUES(?,?,?,?,?) ON CONFLICT DO NOTHING",
                   u.name, u.email, pw, u.verified, u.created)
                .run();
            if (u.name.empty() || m_db.changes() == 0)
                return http::error(res, 409, "name empty or taken");
            u.id = m_db.lastId();
            out.insert(QStringLiteral("user"), userJson(u));
        } else if (post && op == "verify") {
            auto lock = m_db.lock();
            // Changes nothing for an unknown name; the load below notices that and answers 404.
            m_db.q("UPDATE users SET verified=1 WHERE name=?", http::field(body, "name")).run();
            User u;
            if (!loadUser("name", http::field(body, "name"), u))
                return http::error(res, 404, "no such user");
            out.insert(QStringLiteral("user"), userJson(u));
        } else if (post && op == "fault") {
            TestState::Fault f;
            // Left-out fields fall back to status 0, a json body, no delay and no drop, and count
            // below to 1.
            f.status = body.value(QStringLiteral("status")).toInt(0);
            f.body = body.value(QStringLiteral("body")).toString(QStringLiteral("json")).toStdString();
            f.error = http::field(body, "error");
            f.json = body.value(QStringLiteral("json")).toObject();
            f.delayMs = body.value(QStringLiteral("delay_ms")).toInt(0);
            f.drop = body.value(QStringLiteral("drop")).toBool(false);
            const std::string action = http::field(body, "action");
            if (action.empty() || (f.body != "json" && f.body != "html" && f.body != "empty"))
                return http::error(res, 400, "fault needs an action and a body of json, html or empty");
            m_test.addFault(action, body.value(QStringLiteral("count")).toInt(1), f);
        } else if (post && op == "faults/clear") {
            m_test.clearFaults();
        } else if (!post && op == "log") {
            out.insert(QStringLiteral("requests"), m_test.log());
        } else if (post && op == "log/clear") {
            m_test.clearLog();
        } else if (!post && op == "downloads") {
            // Replaces the whole answer, where the other operations add a key to it.
            out = m_test.downloads();
        } else if (post && op == "downloads/reset") {
            m_test.resetDownloads();
        } else if (!post && op == "outbox") {
            out.insert(QStringLiteral("mails"), m_outbox.list());
        } else if (post && op == "google") {
            Idp::Identity id{http::field(body, "sub"), http::field(body, "email"), http::field(body, "name"),
                             body.value(QStringLiteral("email_verified")).toBool(true)};
            const std::string mode = body.value(QStringLiteral("mode")).toString(QStringLiteral("auto")).toStdString();
            // A missing mode has become "auto" by now, so only a wrong value is refused.
            if (mode != "auto" && mode != "picker" && mode != "deny")
                return http::error(res, 400, "mode is auto, picker or deny");
            m_idp->setPreset(id, mode);
        } else if (post && op == "id_token") {
            // A token signed with the service's key: defaults make it valid, the given
            // claims replace them (null removes one).
            const int64_t t = now() / 1000;
            QJsonObject claims;
            claims.insert(QStringLiteral("iss"), http::toQ(m_idp->issuer()));
            claims.insert(QStringLiteral("aud"), http::toQ(m_opts.googleClientId));
            claims.insert(QStringLiteral("azp"), http::toQ(m_opts.googleClientId));
            claims.insert(QStringLiteral("sub"), QStringLiteral("100000000000000000001"));
            claims.insert(QStringLiteral("email"), QStringLiteral("student@example.com"));
            claims.insert(QStringLiteral("email_verified"), true);
            // Token times count seconds, hence now() / 1000 above. The default token is valid for
            // an hour.
            claims.insert(QStringLiteral("iat"), qint64(t));
            claims.insert(QStringLiteral("exp"), qint64(t + 3600));
            const QJsonObject given = body.value(QStringLiteral("claims")).toObject();
            // Given {"exp": null, "aud": "x"}, the token has no exp, its aud is "x", and the other
            // defaults stay.
            for (auto it = given.begin(); it != given.end(); ++it) {
                if (it.value().isNull())
                    claims.remove(it.key());
                else
                    claims.insert(it.key(), it.value());
            }
            out.insert(QStringLiteral("id_token"),
                       http::toQ(m_idp->sign(body.value(QStringLiteral("header")).toObject(), claims)));
        } else if (post && op == "clock") {
            // Advances add up: two of 1000 make a shift of 2000 until a reset. A negative value
            // moves the clock back.
            m_test.clockShiftMs += body.value(QStringLiteral("advance_ms")).toInteger(0);
            out.insert(QStringLiteral("shift_ms"), qint64(m_test.clockShiftMs.load()));
        } else {
            // A known operation sent with the wrong method ends here too.
            return http::error(res, 404, "unknown control operation " + op);
        }
    } catch (const std::exception& e) {
        // Turns an exception from a branch, such as a failed query, into a 500 with its text, so a
        // test sees the cause.
        return http::error(res, 500, e.what());
    }
    // Operations that set nothing answer with an empty object.
    http::json(res, 200, out);
}
