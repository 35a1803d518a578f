#pragma once

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QNetworkInformation>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>

#include "data/api.h"
#include "data/models.h"
#include "data/statewriter.h"

// The single owner of the signed-in user's notebook: items, folders and settings,
// the queue of server operations and what the server is known to hold. It lives in
// memory, is written to <data>/u<id>/state.json and keeps photos under blobs/.
//
// The work is spread over files by job: store.cpp (instance, timers, reachability,
// the state file), store_session.cpp (who is signed in), store_edit.cpp (queries,
// edits, review scheduling), store_blobs.cpp (photo cache and downloads),
// store_queue.cpp (operation queue and sender), store_pull.cpp (pull and merge),
// store_state.cpp (what state.json holds), store_stage.cpp (new photos waiting for
// the state that lists them).
class Store : public QObject
{
    Q_OBJECT

public:
    // One queued server operation; it carries no data besides the id: the sender reads
    // the record as it is when the operation goes out.
    struct Op
    {
        QString type; // "item", "delItem", "folder", "delFolder" or "settings"
        QString id;   // item or folder id; empty for "settings"
        QSet<QString> up; // photo kinds of an "item" whose local files must be uploaded
    };

    enum Sync { Idle = 0, Syncing = 1, Offline = 2, Error = 3 };

    static Store& I();
    // Deletes the instance; the entry point calls it while the application still exists.
    static void release();
    Store();
    ~Store() override;
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    QJsonObject config;
    QList<Item> items;
    QList<Folder> folders;
    Settings settings;
    QString lastSubject;
    QString lastFolder;
    User user;
    QList<Op> queue;
    Op* inflight = nullptr; // points to current while an operation is being sent
    Op current;
    bool busy = false;
    bool pullPending = false;
    QSet<QString> failed; // "type:id" of operations the server refused
    QHash<QString, QSet<QString>> serverKinds;
    QSet<QString> serverFolders;
    bool settingsOnServer = false;
    QHash<QString, std::pair<QByteArray, qint64>> blobMeta; // blob key -> (ETag, rev)
    QHash<QString, QList<std::function<void(QString)>>> waiters;
    QStringList fetchQueue; // "id|kind"
    int fetchesInFlight = 0;
    Sync syncState = Idle;
    QString syncMessage;
    qint64 lastPull = 0;
    static constexpr int BACKOFF_START = 5; // seconds before the first retry
    int backoff = BACKOFF_START;
    QTimer saveTimer;
    QTimer stepTimer;
    QTimer retryTimer;
    QTimer pollTimer;

    // Notebook, timers and the state file.
    void openSession();
    void load();
    void persist();
    // Hands a snapshot of the state to the writer thread and returns at once.
    void persistAsync();
    // Writes the state and returns once it is on disk (or the write failed).
    void persistNow();
    // Waits for the writes handed over so far and takes their results.
    void flushWrites();
    QString dataDir() const;
    QString blobDir() const;
    // Changes that have not reached state.json yet (pending, or the last write failed).
    bool unsaved() const { return m_dirty; }
    // This user's state.json has been read in this session: only then is anything
    // written, sent, pulled or cleaned.
    bool loaded() const { return user.id != 0 && m_loadedFor == user.id; }
    // This session found its state.json unreadable and set it aside.
    bool unreadState() const { return user.id != 0 && m_unreadIn == m_session; }
    // What a change of network reachability does while a user is signed in.
    void reachability(QNetworkInformation::Reachability r);
    // Changes whenever a session ends or another user takes over: a reply handler
    // compares it with the value taken at sending and touches nothing when it moved.
    quint64 session() const { return m_session; }

    // Session and account state.
    void loadConfig(const std::function<void()>& done);
    void refreshMe(const std::function<void(const ApiResult&)>& done);
    // Takes a sign-in reply; false (and nothing changed) when it starts no session.
    bool signedIn(const QJsonObject& reply);
    void applyUser(const User& u);
    User cachedUser() const;
    void logout(const std::function<void()>& done);
    void dropSession();

    // Queries and edits.
    Item* item(const QString& id);
    // Without a copy of the list when a pending write shares it.
    const Item* item(const QString& id) const;
    Folder* folder(const QString& id);
    QList<Folder*> kids(const QString& parent);
    QSet<QString> descendants(const QString& id) const;
    QStringList folderNames(const QString& id) const;
    QString folderPath(const QString& id) const;
    QStringList subjects() const;
    QStringList errTypes() const;
    int dueCount() const;
    // Returns the photo kinds whose files could not be written (empty: all written).
    QStringList saveItem(Item it, bool touch, const QMap<QString, QByteArray>& blobs = {});
    // New photos may be written away from the GUI thread: stagedPath names the file one
    // is to be written to (empty for an id that names no file, or without a session),
    // and saveStaged then takes the written files as saveItem takes bytes: kind to file,
    // an empty path for a photo that could not be written. A file it does not take is
    // the writer's to remove.
    QString stagedPath(const QString& id, const QString& kind);
    QStringList saveStaged(Item it, bool touch, const QMap<QString, QString>& files);
    void saveItems(const QList<Item>& list);
    void saveFolder(const Folder& f);
    // saveFolder for many at once, in time linear in the folders and the queue.
    void saveFolders(const QList<Folder>& list);
    void deleteItems(const QList<QString>& ids);
    void deleteFolders(const QSet<QString>& ids);
    void saveSettings();

    // Review scheduling and activity.
    void recordReview(Item& item, bool right);
    void logActivity(bool right);

    // Photo cache and downloads.
    // The key of one photo in blobMeta and waiters, and its file name: id "_" kind.
    static QString bkey(const QString& id, const QString& kind);
    // Only an id that cannot leave the blob folder, or name a hidden or odd file, is
    // used in a file name; ids made by uid() are digits and lower-case letters.
    // Importers apply the same rule to ids read from outside.
    static bool safeId(const QString& id);
    // The file holding the photo's newest bytes: the cache file, or the staged file of
    // a new photo until the state that lists it is on disk.
    QString blobFile(const QString& id, const QString& kind) const;
    // The item's record as state.json holds it: its JSON form with its "blobs".
    static QJsonObject recordJson(const Item& it);
    QByteArray readBlob(const QString& id, const QString& kind) const;
    bool blobFresh(const Item& it, const QString& kind) const;
    void touchBlobs(const Item& it);
    void dropBlobs(const QString& id, const QList<QString>& kinds);
    QString blobNow(const Item& it, const QString& kind);
    void ensureBlob(const QString& id, const QString& kind, std::function<void(const QString&)> cb = {});
    void pumpFetch();
    void prefetch();
    // The same, taking a photo for present when its file name is in files (a listing
    // of the photo folder) instead of asking the disk for each.
    void prefetch(const QSet<QString>& files);
    // Lets photos whose last download failed be tried again; every pull and syncNow
    // calls it, so a failure never turns into a download loop.
    void clearBlobCooldown();

    // Operation queue and sender.
    void enqueue(const Op& op);
    void scheduleSync(int ms);
    void syncNow(bool full);
    void step();
    void send(const Op& op);
    void finishOp(const Op& op, const ApiResult& r);
    void setSync(Sync s, const QString& msg);
    // Changes still to reach the server: those queued and the one being sent.
    int pendingChanges() const { return int(queue.size()) + (inflight ? 1 : 0); }

    // Pull and merge.
    void pull();
    void mergeList(const QJsonObject& reply);
    // The server's notebook read into records, with the names of the files in the
    // photo folder at that moment: what a pull reads away from the GUI thread.
    struct ServerList
    {
        bool notebook = false; // both lists were there
        QList<Item> items;
        QList<Folder> folders;
        QJsonValue settings;
        bool listed = false;
        QStringList files;
    };
    static ServerList readList(const QJsonObject& reply);
    static ServerList readListBody(const QByteArray& body, const QString& blobDir);
    void mergeServer(ServerList& list);
    // Merges a pull's answer once it is read, then saves, steps and prefetches.
    void listRead(ServerList& list);

signals:
    void changed();
    void syncChanged();
    void needLogin();
    void needVerify();
    void toast(const QString& message);
    void blobReady(const QString& id, const QString& kind);

private:
    // Empties the notebook, the queue and the cache state of a session.
    void clearModel();
    // Empties the records, the queue and what the server is known to hold.
    void emptyNotebook();
    // What the writer thread turns into state.json: copies that share the data.
    struct Snapshot
    {
        QList<Item> items;
        QList<Folder> folders;
        Settings settings;
        QList<Op> queue; // the operation in flight first
        QHash<QString, QSet<QString>> serverKinds;
        QSet<QString> serverFolders;
        bool settingsOnServer = false;
        QHash<QString, std::pair<QByteArray, qint64>> blobMeta;
        qint64 lastPull = 0;
        QString lastSubject;
        QString lastFolder;
    };
    Snapshot snapshot() const;
    static QByteArray stateBytes(const Snapshot& s);
    // Reads the state file; false when it is there but cannot be read.
    bool readState(const QString& path);
    // The same on several threads for a large file; false (nothing read) when the file
    // is small or its layout is not the plain one.
    bool readStateSplit(const QByteArray& bytes);
    // Everything but the items and the two large tables.
    void readRest(const QJsonObject& root);
    // Moves an unreadable state file out of the way, under a new name beside it.
    bool setAside(const QString& path);
    // Takes the writer's results on the GUI thread.
    void collectWrites();
    // Names the staged files after the record that lists them, once it is final.
    void sealStaged(const Item& it, const QMap<QString, QString>& staged);
    // After a crash: puts in place the staged photos of the record the state holds and
    // removes the others.
    void recoverStaged();
    // The cache file's own path (empty for an unsafe id or without a session).
    QString blobPath(const QString& id, const QString& kind) const;
    // Position of the first item / folder with that id, or -1.
    qsizetype itemPos(const QString& id) const;
    qsizetype folderPos(const QString& id) const;
    void indexItems() const;
    void indexFolders() const;
    void unindex() { m_itemsIndexed = m_foldersIndexed = -1; }
    void appendItem(const Item& it);
    // Ends the photo bookkeeping of a session: every waiter hears an empty path.
    void resetBlobs();
    // Drops queued deletions of a record that is queued for upload again.
    void cancelDeletion(const QString& type, const QString& id);
    // enqueue of an upload for each of many folders, in one pass over the queue.
    void enqueueFolders(const QList<QString>& ids);
    void stepOnce();
    // Arms the retry timer with the current wait and doubles the next one, up to a limit.
    void retryLater();

    // The user whose state.json was read in this session (0: none). Only that
    // user's file is ever written, so an unloaded, empty model never replaces a
    // real notebook and its unsent queue.
    qint64 m_loadedFor = 0;
    // Changes not yet on disk: set by every persist, cleared by a good write.
    bool m_dirty = false;
    quint64 m_session = 0;
    // Photos whose last download failed; not tried again until clearBlobCooldown.
    QSet<QString> m_blobCooldown;
    // step() runs its passes in a loop instead of recursing through operations that
    // finish without a call.
    bool m_stepping = false;
    bool m_stepAgain = false;

    std::unique_ptr<StateWriter> m_writer;
    // File steps for the next state written: staged photos to put in place, photo
    // files the state no longer lists.
    QList<StateWriter::Step> m_afterSave;
    // Blob key to the staged file holding its newest bytes, until they are in place.
    QHash<QString, QString> m_staged;
    struct Promotion
    {
        quint64 seq = 0; // the write that puts it in place; 0 until handed over
        QString key;
        QString path;
    };
    QList<Promotion> m_promoting;
    // Removals of staged copies already put in place; flushWrites waits for them.
    QList<QFuture<void>> m_unlinks;
    quint64 m_edits = 0;               // persist calls so far
    QList<std::pair<quint64, quint64>> m_writes; // write request -> m_edits it holds
    // The session whose state.json could not be read: it never removes orphan photos.
    quint64 m_unreadIn = ~quint64(0);
    QString m_loadError;
    // id -> position in items / folders; checked on use and rebuilt when stale.
    mutable QHash<QString, qsizetype> m_itemAt;
    mutable QHash<QString, qsizetype> m_folderAt;
    // The lists as they were indexed: a list replaced, grown or shrunk by anyone
    // differs in size or storage.
    mutable qsizetype m_itemsIndexed = -1;
    mutable qsizetype m_foldersIndexed = -1;
    mutable const Item* m_itemsData = nullptr;
    mutable const Folder* m_foldersData = nullptr;
};
