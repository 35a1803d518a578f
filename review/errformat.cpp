#include "review/errformat.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>
#include <QSaveFile>

#include <cstring>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

#include "app/i18n.h"

namespace ErrFormat {

namespace {

const QString APP = QStringLiteral("vemra-manager");
const char* const PHOTO_KEYS[] = {"img", "sol", "orig"};

QString damagedText()
{
    return T(QStringLiteral("파일이 손상됐어요"));
}

QString notErrText()
{
    return T(QStringLiteral(".err 파일이 아니에요"));
}

QString tooBigText()
{
    return T(QStringLiteral("파일이 너무 커서 읽을 수 없어요"));
}

// Counts the objects, arrays and values of a JSON text without parsing it (every value
// but the first of a container follows a comma, every member value a colon); false as
// soon as either passes its cap. Parsed, each costs tens to hundreds of bytes, so a few
// megabytes of "[1]," would otherwise take gigabytes.
bool withinShape(const QByteArray& json)
{
    qint64 containers = 0;
    qint64 values = 0;
    const char* p = json.constData();
    const char* const end = p + json.size();
    while (p < end) {
        const char c = *p++;
        if (c == '"') {
            // Skip the string: to the first quote not escaped by an odd run of backslashes.
            for (;;) {
                const char* q = static_cast<const char*>(memchr(p, '"', size_t(end - p)));
                if (!q)
                    return true; // cut short: the parser says so
                const char* b = q;
                while (b > p && b[-1] == '\\')
                    --b;
                p = q + 1;
                if ((q - b) % 2 == 0)
                    break;
            }
            continue; // a string is a value, counted by the comma, colon or bracket before it
        } else if (c == '{' || c == '[') {
            ++containers;
            ++values;
        } else if (c == ',' || c == ':') {
            ++values;
        } else {
            continue;
        }
        if (containers > MAX_CONTAINERS || values > MAX_VALUES)
            return false;
    }
    return true;
}

// Whether the parsed file stays within the entry caps.
bool withinCaps(const QJsonObject& root)
{
    const QJsonObject settings = root.value(QLatin1String("settings")).toObject();
    return root.value(QLatin1String("items")).toArray().size() <= MAX_ITEMS
           && root.value(QLatin1String("folders")).toArray().size() <= MAX_FOLDERS
           && settings.value(QLatin1String("subjects")).toArray().size() <= MAX_LIST
           && settings.value(QLatin1String("errTypes")).toArray().size() <= MAX_LIST
           && root.value(QLatin1String("folderPath")).toArray().size() <= MAX_LIST;
}

// The element at i as an object of its own: the list lets go of it, so that removing
// the photo keys changes it in place instead of copying it.
QJsonObject takeObject(QJsonArray& list, qsizetype i)
{
    QJsonValue v = list.at(i);
    list[i] = QJsonValue();
    const QJsonObject o = v.toObject();
    v = QJsonValue();
    return o;
}

Photo& photoOf(Entry& e, int k)
{
    return k == 0 ? e.img : k == 1 ? e.sol : e.orig;
}

// A photo reference of version 2: null, or a range wholly inside the binary part
// [base, base + binLen). Anything else is a damaged photo.
bool readRef(const QJsonValue& v, qint64 base, qint64 binLen, Photo& p)
{
    if (v.isNull() || v.isUndefined())
        return true;
    if (!v.isObject())
        return false;
    const QJsonObject o = v.toObject();
    const QJsonValue offV = o.value(QLatin1String("off"));
    const QJsonValue lenV = o.value(QLatin1String("len"));
    if (!offV.isDouble() || !lenV.isDouble())
        return false;
    // toInteger refuses fractions and values beyond 64 bits.
    const qint64 off = offV.toInteger(-1);
    const qint64 len = lenV.toInteger(-1);
    if (off < 0 || len <= 0 || len > MAX_PHOTO)
        return false;
    if (off > binLen || len > binLen - off) // no overflow: both sides stay within binLen
        return false;
    p.pos = base + off;
    p.len = len;
    return true;
}

// A version-1 photo: a data URL. A value that is no text means no photo; text that
// yields no bytes is a damaged photo.
bool readDataUrl(const QJsonValue& v, Photo& p)
{
    if (!v.isString())
        return true;
    const QString text = v.toString();
    if (text.isEmpty())
        return true;
    p.bytes = fromDataUrl(text);
    return !p.bytes.isEmpty() && p.bytes.size() <= MAX_PHOTO;
}

void takeTree(const QJsonObject& root, Parsed& out)
{
    const QJsonValue s = root.value(QLatin1String("settings"));
    out.hasSettings = s.isObject();
    out.settings = s.toObject();
    out.folders = root.value(QLatin1String("folders")).toArray();
}

bool parseV2(QFile& f, Parsed& out, QString& error)
{
    const qint64 size = f.size();
    // The length line: at most 19 digits and a few blanks before the line feed.
    const QByteArray line = f.read(64);
    const int nl = line.indexOf('\n');
    const QByteArray digits = nl < 0 ? QByteArray() : line.left(nl).trimmed();
    bool digitsOnly = !digits.isEmpty() && digits.size() <= 18;
    for (const char c : digits)
        digitsOnly = digitsOnly && c >= '0' && c <= '9';
    if (!digitsOnly) {
        error = damagedText();
        return false;
    }
    const qint64 len = digits.toLongLong();
    const qint64 headPos = MAGIC_LEN + nl + 1;
    if (len > MAX_HEADER || len > size - headPos || !f.seek(headPos)) {
        error = damagedText();
        return false;
    }
    QByteArray head = f.read(len);
    if (head.size() != len) {
        error = damagedText();
        return false;
    }
    if (!withinShape(head)) {
        error = tooBigText();
        return false;
    }
    QJsonParseError perr{};
    QJsonDocument doc = QJsonDocument::fromJson(head, &perr);
    head = QByteArray();
    if (perr.error != QJsonParseError::NoError || !doc.isObject()) {
        error = damagedText();
        return false;
    }
    QJsonObject root = doc.object();
    doc = QJsonDocument();
    // Held only while looked at: the list must be the items' one owner below.
    if (const QJsonValue::Type t = root.value(QLatin1String("items")).type();
        t != QJsonValue::Array && t != QJsonValue::Undefined) {
        error = damagedText();
        return false;
    }
    if (!withinCaps(root)) {
        error = tooBigText();
        return false;
    }

    Parsed p;
    p.version = 2;
    takeTree(root, p);
    const qint64 base = headPos + len;
    const qint64 binLen = size - base;
    QJsonArray list = root.take(QLatin1String("items")).toArray();
    p.entries.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        Entry e;
        e.obj = takeObject(list, i);
        for (int k = 0; k < 3; ++k) {
            const QLatin1String key(PHOTO_KEYS[k]);
            if (!readRef(e.obj.value(key), base, binLen, photoOf(e, k))) {
                e.damaged = true;
                photoOf(e, k) = {};
            }
            e.obj.remove(key);
        }
        p.entries.append(std::move(e));
    }
    out = std::move(p);
    return true;
}

bool parseV1(QFile& f, Parsed& out, QString& error)
{
    if (f.size() > MAX_V1) {
        error = T(QStringLiteral("파일이 너무 커서 읽을 수 없어요"));
        return false;
    }
    f.seek(0);
    QByteArray all = f.readAll();
    // Broken JSON that starts like one is a damaged backup; anything else is some other
    // kind of file.
    const bool looksJson = all.left(64).trimmed().startsWith('{');
    if (!withinShape(all)) {
        error = looksJson ? tooBigText() : notErrText();
        return false;
    }
    QJsonParseError perr{};
    QJsonDocument doc = QJsonDocument::fromJson(all, &perr);
    all = QByteArray();
    if (perr.error != QJsonParseError::NoError) {
        error = looksJson ? damagedText() : notErrText();
        return false;
    }
    QJsonObject root = doc.object();
    doc = QJsonDocument();
    if (root.value(QLatin1String("app")).toString() != APP) {
        error = notErrText();
        return false;
    }
    if (!withinCaps(root)) {
        error = tooBigText();
        return false;
    }

    Parsed p;
    p.version = 1;
    const QJsonValue item = root.value(QLatin1String("item"));
    if (root.value(QLatin1String("type")).toString() == QLatin1String("err") && item.isObject()) {
        Entry e;
        e.obj = item.toObject();
        for (int k = 0; k < 3; ++k)
            e.damaged |= !readDataUrl(root.value(QLatin1String(PHOTO_KEYS[k])), photoOf(e, k));
        for (const QJsonValue& name : root.value(QLatin1String("folderPath")).toArray())
            e.folderPath.append(name.toString());
        p.entries.append(std::move(e));
        out = std::move(p);
        return true;
    }
    if (!root.value(QLatin1String("items")).isArray()) {
        error = notErrText();
        return false;
    }
    takeTree(root, p);
    QJsonArray list = root.take(QLatin1String("items")).toArray();
    p.entries.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        Entry e;
        e.obj = takeObject(list, i);
        for (int k = 0; k < 3; ++k) {
            const QLatin1String key(PHOTO_KEYS[k]);
            e.damaged |= !readDataUrl(e.obj.value(key), photoOf(e, k));
            e.obj.remove(key);
        }
        p.entries.append(std::move(e));
    }
    out = std::move(p);
    return true;
}

// The commit waits until the whole file is on disk. Starting the writing-out of what is
// already written, as it goes, leaves that wait short instead of gigabytes long.
void startWriteback([[maybe_unused]] QSaveFile& out, [[maybe_unused]] qint64 written)
{
#ifdef Q_OS_LINUX
    constexpr qint64 STRIDE = 32LL << 20;
    if (written % STRIDE != 0 || !out.flush())
        return;
    ::sync_file_range(out.handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

} // namespace

bool parse(const QString& path, Parsed& parsed, QString& error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = T(QStringLiteral("읽을 수 없어요"));
        return false;
    }
    if (f.read(MAGIC_LEN) == QByteArray(MAGIC, MAGIC_LEN))
        return parseV2(f, parsed, error);
    return parseV1(f, parsed, error);
}

QByteArray fromDataUrl(const QString& text)
{
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma < 0)
        return {};
    return QByteArray::fromBase64(text.mid(comma + 1).toLatin1());
}

bool readPhoto(QFile& file, const Photo& photo, QByteArray& out)
{
    if (photo.pos < 0) {
        out = photo.bytes;
        return true;
    }
    out.clear();
    if (!file.seek(photo.pos))
        return false;
    out = file.read(photo.len);
    return out.size() == photo.len;
}

QJsonObject header(qint64 saved, const QJsonObject& settings, const QJsonArray& folders, const QJsonArray& items)
{
    return QJsonObject{
        {QStringLiteral("app"), APP},
        {QStringLiteral("version"), 2},
        {QStringLiteral("saved"), saved},
        {QStringLiteral("settings"), settings},
        {QStringLiteral("folders"), folders},
        {QStringLiteral("items"), items},
    };
}

WriteResult write(const QString& path, const QJsonObject& head, const QList<Source>& sources,
                  const std::function<bool(qint64, qint64)>& progress, QList<qsizetype>* dropped)
{
    const QByteArray json = QJsonDocument(head).toJson(QJsonDocument::Compact);
    if (json.size() > MAX_HEADER) // the reader would refuse it: better no backup than one that cannot come back
        return WriteResult::WriteFailed;
    qint64 total = 0;
    for (const Source& s : sources)
        total += s.len;

    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return WriteResult::OpenFailed;
    const QByteArray pre = QByteArray(MAGIC, MAGIC_LEN) + QByteArray::number(json.size()) + '\n';
    if (out.write(pre) != pre.size() || out.write(json) != json.size()) {
        out.cancelWriting();
        return WriteResult::WriteFailed;
    }
    const qint64 base = pre.size() + json.size();

    constexpr qint64 CHUNK = 1 << 20;
    QByteArray buf(CHUNK, Qt::Uninitialized);
    QList<qsizetype> gone;
    qint64 at = 0;      // where the next source goes in the binary part
    qint64 written = 0; // every byte written, for the write-back pacing
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const Source& s = sources[i];
        QFile in(s.path);
        bool opened = in.open(QIODevice::ReadOnly);
        if (!opened && !s.settled.isEmpty()) {
            in.setFileName(s.settled);
            opened = in.open(QIODevice::ReadOnly);
        }
        bool whole = opened && in.size() == s.len;
        qint64 copied = 0;
        while (whole && copied < s.len) {
            const qint64 n = in.read(buf.data(), std::min(CHUNK, s.len - copied));
            if (n <= 0) {
                whole = false;
                break;
            }
            if (out.write(buf.constData(), n) != n) {
                out.cancelWriting();
                return WriteResult::WriteFailed;
            }
            copied += n;
            written += n;
            startWriteback(out, written);
            if (progress && !progress(at + copied, total)) {
                out.cancelWriting();
                return WriteResult::Cancelled;
            }
        }
        // A file that grew since its length was taken is not the photo that was listed.
        char extra = 0;
        if (whole && in.read(&extra, 1) == 0) {
            at += s.len;
            continue;
        }
        if (s.item < 0) {
            out.cancelWriting();
            return WriteResult::SourceChanged;
        }
        // The photo goes as null, and every later one moves up by its length: the header
        // can only get shorter.
        gone.append(i);
        total -= s.len;
        QJsonArray items = head.value(QLatin1String("items")).toArray();
        qint64 off = 0;
        for (qsizetype j = 0; j < sources.size(); ++j) {
            const Source& t = sources[j];
            if (t.item < 0 || t.item >= items.size())
                continue;
            QJsonObject item = items[t.item].toObject();
            if (gone.contains(j)) {
                item.insert(t.kind, QJsonValue::Null);
            } else {
                QJsonObject ref = item.value(t.kind).toObject();
                ref.insert(QStringLiteral("off"), off);
                item.insert(t.kind, ref);
                off += t.len;
            }
            items[t.item] = item;
        }
        QJsonObject again = head;
        again.insert(QStringLiteral("items"), items);
        QByteArray text = QJsonDocument(again).toJson(QJsonDocument::Compact);
        if (text.size() > json.size() || !out.seek(pre.size())) {
            out.cancelWriting();
            return WriteResult::WriteFailed;
        }
        text.append(QByteArray(json.size() - text.size(), ' '));
        if (out.write(text) != text.size() || !out.seek(base + at)) {
            out.cancelWriting();
            return WriteResult::WriteFailed;
        }
    }
    // A photo given up half-way may have left bytes past the end.
    if (!gone.isEmpty() && (!out.flush() || !out.resize(base + at))) {
        out.cancelWriting();
        return WriteResult::WriteFailed;
    }
    if (!out.commit())
        return WriteResult::WriteFailed;
    if (dropped)
        *dropped = gone;
    return WriteResult::Ok;
}

} // namespace ErrFormat
