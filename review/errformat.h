#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QFile;

// The .err backup format. Version 2 (written and read): the magic "VEMRAERR2 ", the
// header length in decimal, a line feed, a compact JSON header and the photo files
// back to back. Version 1 (read only): one JSON object with photos as data URLs.
//
// A backup may come from anyone, so the reader trusts no length or offset: it keeps
// only ranges that lie wholly inside the file and reads each photo when it is needed,
// never the whole binary part.
namespace ErrFormat {

inline constexpr char MAGIC[] = "VEMRAERR2 ";
inline constexpr int MAGIC_LEN = 10;
inline constexpr qint64 MAX_HEADER = 64LL << 20; // bytes of JSON header
inline constexpr qint64 MAX_PHOTO = 64LL << 20;  // bytes of one photo
inline constexpr qint64 MAX_V1 = 256LL << 20;    // a version-1 file is read whole

// What one file may bring, far above any real notebook. Its JSON is counted before it
// is parsed (every object or array, every value), so that a file of tiny entries
// cannot make the parsed form many times its own size.
inline constexpr qsizetype MAX_ITEMS = 200000;
inline constexpr qsizetype MAX_FOLDERS = 20000;
inline constexpr qsizetype MAX_LIST = 1000; // subjects, error types, a folder path
inline constexpr qint64 MAX_CONTAINERS = 2000000;
inline constexpr qint64 MAX_VALUES = 16000000;

// One photo of an entry: a range of the file (version 2) or bytes already decoded
// (version 1).
struct Photo
{
    qint64 pos = -1; // absolute file position; -1 when the bytes are inline or absent
    qint64 len = 0;
    QByteArray bytes;

    bool present() const { return pos >= 0 || !bytes.isEmpty(); }
};

struct Entry
{
    QJsonObject obj; // the item without "img", "sol" and "orig"
    Photo img;
    Photo sol;
    Photo orig;
    QStringList folderPath; // version-1 single-item form only
    bool damaged = false;   // a photo reference that cannot be read as given
};

struct Parsed
{
    int version = 0;
    bool hasSettings = false;
    QJsonObject settings;
    QJsonArray folders;
    QList<Entry> entries;
};

// Reads the file at path. False with a translated error when it is no backup, is
// damaged as a whole or brings more than the caps; parsed is then left as it was.
bool parse(const QString& path, Parsed& parsed, QString& error);

// The bytes after the first comma of a data URL, as standard base64 (characters outside
// the alphabet skipped); empty without a comma.
QByteArray fromDataUrl(const QString& text);

// The bytes of one photo; for a range, read from the open backup file. False when the
// file no longer holds the range in full.
bool readPhoto(QFile& file, const Photo& photo, QByteArray& out);

// What goes into one backup: the header's items carry "img", "sol" and "orig" as null
// or as {"off", "len", "type"} into the binary part, and each source lists the file
// and length that fill those ranges, in order, and which reference it fills: the
// position in "items" and the photo kind (no item: a source nothing may replace).
// settled is where the photo ends up when path is a new photo's file waiting for the
// state that lists it: the store may put it in place while the backup is written.
struct Source
{
    QString path;
    qint64 len = 0;
    qsizetype item = -1;
    QString kind;
    QString settled;
};

// Builds the header object.
QJsonObject header(qint64 saved, const QJsonObject& settings, const QJsonArray& folders, const QJsonArray& items);

// Writes preamble, header and sources through a QSaveFile, copying each source in
// chunks. progress(bytes written, total) returning false cancels. A source that no
// longer gives exactly its length (the photo was replaced or removed meanwhile) is
// written as null: the header is written again with the later photos moved up, padded
// with blanks to its first length, and the source's index goes to dropped. One that
// fills no reference cancels: a backup is complete or not written.
enum class WriteResult { Ok, OpenFailed, SourceChanged, Cancelled, WriteFailed };
WriteResult write(const QString& path, const QJsonObject& header, const QList<Source>& sources,
                  const std::function<bool(qint64, qint64)>& progress = {}, QList<qsizetype>* dropped = nullptr);

} // namespace ErrFormat
