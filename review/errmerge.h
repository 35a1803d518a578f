#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>

#include "data/models.h"
#include "review/errformat.h"

class QFile;
class Store;

// Merging one read backup into the store: missing folders, missing subjects and error
// types, and items that are missing or older locally. Everything taken goes through
// the store, so it is queued for upload like a local change.
namespace ErrMerge {

inline constexpr int MAX_DEPTH = 32; // folder levels a backup may bring in
inline constexpr int BATCH = 16;     // entries made ready at a time

struct Outcome
{
    int imported = 0;
    int damaged = 0;          // entries skipped because they cannot be read as given
    bool writeFailed = false; // the store could not write a photo; the merge stopped there
};

// One entry to take: chosen on the GUI thread, its photos then read, checked and
// written by prepare().
struct Job
{
    Item item;
    QStringList folderPath;
    std::array<ErrFormat::Photo, 3> photos; // img, sol, orig
    // Photo kind to the file the store named for it; after prepare the kinds written,
    // an empty path where writing failed.
    QMap<QString, QString> files;
    bool damaged = false;
};

struct Batch
{
    QString path; // the backup file
    QList<Job> jobs;
};

// A merge in steps, so that reading, decoding and writing photos can run on a worker
// while the window goes on. The constructor merges folders and settings; next() picks
// the following entries (GUI thread, a few milliseconds at most); prepare() reads and
// writes their photos (any thread, touches no store); commit() saves them (GUI thread).
class Merge
{
public:
    // parsed must outlive the merge.
    Merge(Store& store, const QString& path, const ErrFormat::Parsed& parsed);
    bool done() const;
    Batch next();
    static void prepare(Batch& batch);
    // False once the store could not take a photo: the merge ends there.
    bool commit(Batch& batch);
    // Removes what prepare wrote, for a batch that will not be committed.
    static void discard(const Batch& batch);
    const Outcome& outcome() const { return m_out; }

private:
    Store& m_st;
    QString m_path;
    const ErrFormat::Parsed& m_parsed;
    QHash<QString, QString> m_folderIds; // id in the file -> id in the store
    qsizetype m_next = 0;
    Outcome m_out;
};

// All steps on the calling thread; file is the open backup.
Outcome merge(Store& store, QFile& file, const ErrFormat::Parsed& parsed);

// View keys of the main window, which no folder id may take.
bool reservedId(const QString& id);

} // namespace ErrMerge
