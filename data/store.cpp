#include "data/store.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

#include "app/i18n.h"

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
    connect(&saveTimer, &QTimer::timeout, this, &Store::persistAsync);
    m_writer = std::make_unique<StateWriter>([this] {
        QMetaObject::invokeMethod(this, [this] { collectWrites(); }, Qt::QueuedConnection);
    });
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

// The writer finishes the write in progress and any waiting one before it ends.
Store::~Store() = default;

void Store::reachability(QNetworkInformation::Reachability r)
{
    if (user.id == 0)
        return;
    if (r == QNetworkInformation::Reachability::Online) { // syncNow waits for the loaded state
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

