#include "data/store.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

#include "app/i18n.h"

namespace {

QJsonArray kindArray(const QSet<QString>& kinds)
{
    QJsonArray a;
    for (const QString& k : kinds)
        a.append(k);
    return a;
}

QSet<QString> textSet(const QJsonValue& v)
{
    QSet<QString> s;
    for (const QJsonValue& e : v.toArray())
        s.insert(e.toString());
    return s;
}

template <typename Hash>
QStringList sortedKeys(const Hash& h)
{
    QStringList keys = h.keys();
    keys.sort();
    return keys;
}

QJsonObject opJson(const Store::Op& op)
{
    return QJsonObject{
        {QStringLiteral("type"), op.type},
        {QStringLiteral("id"), op.id},
        {QStringLiteral("up"), kindArray(op.up)},
    };
}

} // namespace

namespace {
Store* g_store = nullptr;
}

Store& Store::I()
{
    if (!g_store)
        g_store = new Store;
    return *g_store;
}

void Store::release()
{
    delete g_store;
    g_store = nullptr;
}

Store::Store()
{
    settings = Settings::defaults();

    saveTimer.setSingleShot(true);
    saveTimer.setInterval(400);
    connect(&saveTimer, &QTimer::timeout, this, &Store::persistNow);
    stepTimer.setSingleShot(true);
    connect(&stepTimer, &QTimer::timeout, this, &Store::step);
    retryTimer.setSingleShot(true);
    connect(&retryTimer, &QTimer::timeout, this, [this] { syncNow(true); });
    pollTimer.setInterval(120000);
    connect(&pollTimer, &QTimer::timeout, this, [this] { syncNow(true); });

    connect(&Api::I(), &Api::unauthorized, this, [this] {
        dropSession();
        emit needLogin();
    });

    // Many machines have no reachability backend; the retry and poll timers and the
    // user's own sync requests then bring the store back online.
    if (QNetworkInformation::loadDefaultBackend() && QNetworkInformation::instance())
        connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
                &Store::reachability);
}

Store::~Store() = default;

void Store::reachability(QNetworkInformation::Reachability r)
{
    if (user.id == 0)
        return;
    if (r == QNetworkInformation::Reachability::Online) {
        backoff = BACKOFF_START;
        syncNow(true);
    } else if (r == QNetworkInformation::Reachability::Disconnected) {
        syncState = Offline;
        syncMessage.clear();
        emit syncChanged();
    }
}

void Store::openSession()
{
    load();
    pollTimer.start();
    emit changed();
    syncNow(true);
}

QString Store::dataDir() const
{
    if (user.id == 0)
        return {};
    const QString loc = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (loc.isEmpty())
        return {};
    return loc + QStringLiteral("/u") + QString::number(user.id);
}

QString Store::blobDir() const
{
    // Signed out there is no folder at all, never a "/blobs" at the root.
    const QString d = dataDir();
    return d.isEmpty() ? QString() : d + QStringLiteral("/blobs");
}

void Store::load()
{
    items.clear();
    folders.clear();
    queue.clear();
    settings = Settings::defaults();
    serverKinds.clear();
    serverFolders.clear();
    blobMeta.clear();
    lastPull = 0;
    settingsOnServer = false;
    m_loadedFor = 0;
    m_dirty = false;
    if (dataDir().isEmpty())
        return;

    QDir().mkpath(blobDir());
    QFile f(dataDir() + QStringLiteral("/state.json"));
    if (!f.exists()) { // this user's first session on this computer
        m_loadedFor = user.id;
        return;
    }
    // A file that is there but cannot be read is left alone: writing the empty model
    // over it would lose the notebook and its unsent changes.
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
    m_loadedFor = user.id;

    for (const QJsonValue& v : root.value(QStringLiteral("items")).toArray()) {
        Item it = Item::fromJson(v.toObject());
        if (!it.id.isEmpty())
            items.append(std::move(it));
    }
    for (const QJsonValue& v : root.value(QStringLiteral("folders")).toArray()) {
        Folder fo = Folder::fromJson(v.toObject());
        if (!fo.id.isEmpty())
            folders.append(std::move(fo));
    }
    const QJsonValue s = root.value(QStringLiteral("settings"));
    settings = Settings::fromJson(s.toObject(), s.isObject());

    const QJsonObject kinds = root.value(QStringLiteral("serverKinds")).toObject();
    for (auto it = kinds.begin(); it != kinds.end(); ++it)
        serverKinds.insert(it.key(), textSet(it.value()));
    serverFolders = textSet(root.value(QStringLiteral("serverFolders")));
    settingsOnServer = root.value(QStringLiteral("settingsOnServer")).toBool(false);

    for (const QJsonValue& v : root.value(QStringLiteral("queue")).toArray()) {
        const QJsonObject o = v.toObject();
        Op op{o.value(QStringLiteral("type")).toString(), o.value(QStringLiteral("id")).toString(),
              textSet(o.value(QStringLiteral("up")))};
        if (!op.type.isEmpty())
            queue.append(std::move(op));
    }

    const QJsonObject meta = root.value(QStringLiteral("blobMeta")).toObject();
    for (auto it = meta.begin(); it != meta.end(); ++it) {
        const QJsonArray a = it.value().toArray();
        blobMeta.insert(it.key(), {a.at(0).toString().toUtf8(), jsonInt64(a.at(1))});
    }
    lastPull = jsonInt64(root.value(QStringLiteral("lastPull")));
    lastSubject = root.value(QStringLiteral("lastSubject")).toString();
    lastFolder = root.value(QStringLiteral("lastFolder")).toString();
}

void Store::persist()
{
    if (user.id == 0)
        return;
    m_dirty = true;
    saveTimer.start();
}

void Store::persistNow()
{
    saveTimer.stop();
    if (user.id == 0 || m_loadedFor != user.id)
        return;

    QJsonArray itemArr;
    for (const Item& it : std::as_const(items)) {
        QJsonObject o = it.toMeta();
        QJsonObject b;
        for (auto k = it.blobs.begin(); k != it.blobs.end(); ++k)
            b.insert(k.key(), k.value());
        o.insert(QStringLiteral("blobs"), b);
        itemArr.append(o);
    }
    QJsonArray folderArr;
    for (const Folder& fo : std::as_const(folders))
        folderArr.append(fo.toJson());
    QJsonArray queueArr;
    if (inflight)
        queueArr.append(opJson(*inflight));
    for (const Op& op : std::as_const(queue))
        queueArr.append(opJson(op));
    // A JSON object keeps its keys sorted: filled in sorted order, every insert is an
    // append instead of a shift of all the entries after it.
    QJsonObject kinds;
    for (const QString& k : sortedKeys(serverKinds))
        kinds.insert(k, kindArray(serverKinds.value(k)));
    QJsonObject meta;
    for (const QString& k : sortedKeys(blobMeta)) {
        const auto& m = blobMeta.value(k);
        meta.insert(k, QJsonArray{QString::fromUtf8(m.first), m.second});
    }

    const QJsonObject root{
        {QStringLiteral("items"), itemArr},
        {QStringLiteral("folders"), folderArr},
        {QStringLiteral("settings"), settings.toJson()},
        {QStringLiteral("queue"), queueArr},
        {QStringLiteral("serverKinds"), kinds},
        {QStringLiteral("serverFolders"), kindArray(serverFolders)},
        {QStringLiteral("settingsOnServer"), settingsOnServer},
        {QStringLiteral("blobMeta"), meta},
        {QStringLiteral("lastPull"), lastPull},
        {QStringLiteral("lastSubject"), lastSubject},
        {QStringLiteral("lastFolder"), lastFolder},
    };
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Compact);

    QDir().mkpath(dataDir());
    QSaveFile f(dataDir() + QStringLiteral("/state.json"));
    const bool saved = f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
    if (!saved) {
        // The previous file is intact; the changes stay in memory and the next save
        // tries again. Never pass this off as saved.
        m_dirty = true;
        const QString msg = T("변경 내용을 저장하지 못했어요");
        setSync(Error, msg);
        emit toast(msg);
        return;
    }
    m_dirty = false;
}
