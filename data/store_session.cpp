#include "data/store.h"

#include <QDir>
#include <QJsonDocument>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>

#include "app/i18n.h"

namespace {

const QString USER_KEY = QStringLiteral("auth/user");

} // namespace

void Store::loadConfig(const std::function<void()>& done)
{
    QPointer<Store> self(this);
    Api::I().get(QStringLiteral("config"), [self, done](const ApiResult& r) {
        if (self && r.ok)
            self->config = r.json;
        if (done)
            done();
    });
}

void Store::refreshMe(const std::function<void(const ApiResult&)>& done)
{
    QPointer<Store> self(this);
    const QString sentWith = Api::I().token;
    Api::I().get(QStringLiteral("me"), [self, done, sentWith](const ApiResult& r) {
        ApiResult out = r;
        // An answer for a token that is no longer ours describes an earlier session.
        if (self && r.ok && Api::I().token == sentWith) {
            const User u = User::fromJson(r.json.value(QStringLiteral("user")).toObject());
            if (u.id == 0) {
                out.ok = false;
                out.error = T("서버 오류 {n}", {{QStringLiteral("n"), r.status}});
            } else if (self->user.id != 0 && u.id != self->user.id) {
                // Never switch accounts under a loaded notebook: end this session.
                self->dropSession();
                emit self->needLogin();
                out.ok = false;
                out.error = T("로그인이 필요해요");
            } else {
                self->applyUser(u);
            }
        }
        if (done)
            done(out);
    });
}

bool Store::signedIn(const QJsonObject& reply)
{
    if (reply.contains(QStringLiteral("signup")))
        return false;
    const QString t = reply.value(QStringLiteral("token")).toString();
    const User u = User::fromJson(reply.value(QStringLiteral("user")).toObject());
    if (t.isEmpty() || u.id == 0)
        return false;
    const QJsonValue rem = reply.value(QStringLiteral("remember"));
    Api::I().setToken(t, rem.isBool() ? rem.toBool() : true);
    applyUser(u);
    return true;
}

void Store::applyUser(const User& u)
{
    // The loaded notebook belongs to its user alone: save it and let go of it before
    // another account takes its place.
    if (m_loadedFor != 0 && u.id != m_loadedFor) {
        persistNow();
        pollTimer.stop();
        stepTimer.stop();
        retryTimer.stop();
        clearModel();
    }
    if (u.id != user.id)
        ++m_session;
    user = u;
    QSettings s;
    s.setValue(USER_KEY, QJsonDocument(u.toJson()).toJson(QJsonDocument::Compact));
    s.sync();
}

User Store::cachedUser() const
{
    const QByteArray raw = QSettings().value(USER_KEY).toByteArray();
    return User::fromJson(QJsonDocument::fromJson(raw).object());
}

void Store::logout(const std::function<void()>& done)
{
    const QString dir = dataDir();
    const qint64 id = user.id;
    const QString loc = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QPointer<Store> self(this);
    const quint64 gen = session();
    Api::I().post(QStringLiteral("logout"), QJsonObject(), [self, done, dir, id, loc, gen](const ApiResult&) {
        // A session begun while the answer was on its way is not the one logging out.
        // (A drop meanwhile, such as the 401 of this very call, leaves nobody signed
        // in: the logout is completed.)
        const bool newer = self && self->session() != gen && self->user.id != 0;
        if (self && !newer)
            self->dropSession();
        if (!newer) {
            QSettings s;
            s.remove(USER_KEY);
            s.sync();
        }
        // Only ever this user's own folder, spelled out exactly, and never while it is
        // in use again.
        const bool inUse = self && self->user.id == id;
        if (id != 0 && !inUse && !loc.isEmpty() && !dir.isEmpty() && dir == loc + QStringLiteral("/u") + QString::number(id))
            QDir(dir).removeRecursively();
        if (done)
            done();
    });
}

void Store::dropSession()
{
    ++m_session;
    persistNow();
    Api::I().setToken(QString(), false);
    pollTimer.stop();
    stepTimer.stop();
    retryTimer.stop();
    user = User();
    clearModel();
    setSync(Idle, QString());
}

void Store::clearModel()
{
    emptyNotebook();
    inflight = nullptr;
    busy = false;
    // The last choices of the item form belong to this notebook, not the next one.
    lastSubject.clear();
    lastFolder.clear();
    m_loadedFor = 0;
    m_dirty = false;
    // Staged photos of a state that never reached the disk stay where they are; the
    // next start of that user sorts them out.
    m_staged.clear();
    m_promoting.clear();
    m_afterSave.clear();
    m_writer->dropSteps();
    m_loadError.clear();
    resetBlobs();
}
