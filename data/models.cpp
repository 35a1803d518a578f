/*
 * Converts items, folders, users and settings between their structs and JSON, and supplies default
 * settings and status names. Reading is lenient: jint, jlong and jstr turn a missing or mistyped
 * value into a default instead of failing the whole object. For items, folders and settings,
 * unknown keys travel in extra; writing starts from extra and lays the struct's own fields over
 * it, so the fields win. Item::toMeta leaves out blobs, although Item::fromJson reads them.
 */
#include "data/models.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QVariant>

#include <cmath>
#include <limits>

#include "app/i18n.h"

const QStringList KINDS = {QStringLiteral("img"), QStringLiteral("thumb"), QStringLiteral("sol"),
                           QStringLiteral("orig")};

namespace {

// A double truncated toward zero, when it fits; never an out-of-range conversion.
template <typename I>
bool truncFits(double d, I* out)
{
    // NaN compares false with both bounds below and would reach the cast, which is undefined for
    // it.
    if (!std::isfinite(d))
        return false;
    d = std::trunc(d);
    // The upper bound of the integer type is a power of two exactly as a double.
    constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
    // The maximum of qint64 would round up to 2^63 as a double and let 2^63 itself through; the
    // negated minimum with >= refuses it. For int, 2147483647.9 truncates and fits, 2147483648
    // does not.
    constexpr double hi = -lo;
    if (d < lo || d >= hi)
        return false;
    *out = static_cast<I>(d);
    return true;
}

template <typename I>
bool fromNumber(const QJsonValue& v, I* out)
{
    // The variant shows whether the value is held as an integer. Through a double,
    // 9007199254740993 would come back as 9007199254740992.
    const QVariant var = v.toVariant();
    if (var.typeId() == QMetaType::LongLong) { // integers are kept exactly
        const qint64 i = var.toLongLong();
        if (i < std::numeric_limits<I>::min() || i > std::numeric_limits<I>::max())
            return false;
        *out = static_cast<I>(i);
        return true;
    }
    return truncFits(v.toDouble(), out);
}

// Takes a number or a numeric string. The number 7.5 gives 7, but the text "7.5" gives def,
// because toInt refuses it; so does a value outside int.
int jint(const QJsonObject& o, const QString& key, int def)
{
    const QJsonValue v = o.value(key);
    int r = def;
    if (v.isDouble())
        return fromNumber(v, &r) ? r : def;
    if (v.isString()) {
        bool ok = false;
        r = v.toString().toInt(&ok);
        return ok ? r : def;
    }
    return def;
}

// Text is read as a double, so "1.5e3" gives 1500, and text that is no number gives 0. Numbers go
// through jsonInt64, which keeps integers exact.
qint64 jlong(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (v.isString()) {
        qint64 r = 0;
        return truncFits(v.toString().toDouble(), &r) ? r : 0;
    }
    return jsonInt64(v);
}

// A number becomes text of at most six significant digits: 3 gives "3", 0.1234567 gives
// "0.123457". Null, booleans, arrays, objects and a missing key give an empty string.
QString jstr(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 6);
    return {};
}

QJsonArray strArray(const QStringList& l)
{
    QJsonArray a;
    for (const QString& s : l)
        a.append(s);
    return a;
}

// jstr reads the null back as an empty string, so the value survives a round trip.
QJsonValue nullIfEmpty(const QString& s)
{
    return s.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(s);
}

} // namespace

qint64 jsonInt64(const QJsonValue& v)
{
    qint64 r = 0;
    return v.isDouble() && fromNumber(v, &r) ? r : 0;
}

QJsonObject Item::toMeta() const
{
    QJsonObject o = extra;
    o[QStringLiteral("id")] = id;
    o[QStringLiteral("title")] = title;
    o[QStringLiteral("subject")] = subject;
    o[QStringLiteral("unit")] = unit;
    o[QStringLiteral("source")] = source;
    o[QStringLiteral("errType")] = errType;
    o[QStringLiteral("difficulty")] = difficulty;
    o[QStringLiteral("tags")] = strArray(tags);
    o[QStringLiteral("folderId")] = nullIfEmpty(folderId);
    o[QStringLiteral("memo")] = memo;
    o[QStringLiteral("answer")] = answer;
    o[QStringLiteral("status")] = status;
    o[QStringLiteral("streak")] = streak;
    o[QStringLiteral("reviews")] = reviews;
    o[QStringLiteral("wrongCount")] = wrongCount;
    // Zero stands for no time in both review fields, but is written differently: null here, no key
    // at all for lastReview. jlong reads either form back as 0.
    o[QStringLiteral("nextReview")] = nextReview ? QJsonValue(nextReview) : QJsonValue(QJsonValue::Null);
    if (lastReview)
        o[QStringLiteral("lastReview")] = lastReview;
    else
        o.remove(QStringLiteral("lastReview"));
    o[QStringLiteral("created")] = created;
    o[QStringLiteral("updated")] = updated;
    o[QStringLiteral("ocr")] = ocr;
    return o;
}

Item Item::fromJson(const QJsonObject& obj)
{
    // A key listed here stays out of extra, so toMeta writes it back only if it sets that key
    // itself.
    static const QSet<QString> KNOWN = {
        QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("subject"),
        QStringLiteral("unit"), QStringLiteral("source"), QStringLiteral("errType"),
        QStringLiteral("difficulty"), QStringLiteral("tags"), QStringLiteral("folderId"),
        QStringLiteral("memo"), QStringLiteral("answer"), QStringLiteral("status"),
        QStringLiteral("streak"), QStringLiteral("reviews"), QStringLiteral("wrongCount"),
        QStringLiteral("nextReview"), QStringLiteral("lastReview"), QStringLiteral("created"),
        QStringLiteral("updated"), QStringLiteral("ocr"), QStringLiteral("blobs"),
        // keys of an older item format, dropped on reading
        QStringLiteral("img"), QStringLiteral("thumb"), QStringLiteral("sol"),
        QStringLiteral("orig"), QStringLiteral("file"), QStringLiteral("fileMod"),
    };

    Item it;
    it.id = jstr(obj, QStringLiteral("id"));
    it.title = jstr(obj, QStringLiteral("title"));
    it.subject = jstr(obj, QStringLiteral("subject"));
    it.unit = jstr(obj, QStringLiteral("unit"));
    it.source = jstr(obj, QStringLiteral("source"));
    it.errType = jstr(obj, QStringLiteral("errType"));
    it.folderId = jstr(obj, QStringLiteral("folderId"));
    it.memo = jstr(obj, QStringLiteral("memo"));
    it.answer = jstr(obj, QStringLiteral("answer"));
    it.status = jstr(obj, QStringLiteral("status"));
    // Covers a missing or null status as well as an empty one.
    if (it.status.isEmpty())
        it.status = QStringLiteral("new");
    it.ocr = jstr(obj, QStringLiteral("ocr"));
    it.difficulty = jint(obj, QStringLiteral("difficulty"), 3);
    it.streak = jint(obj, QStringLiteral("streak"), 0);
    it.reviews = jint(obj, QStringLiteral("reviews"), 0);
    it.wrongCount = jint(obj, QStringLiteral("wrongCount"), 0);
    it.nextReview = jlong(obj, QStringLiteral("nextReview"));
    it.lastReview = jlong(obj, QStringLiteral("lastReview"));
    it.created = jlong(obj, QStringLiteral("created"));
    it.updated = jlong(obj, QStringLiteral("updated"));

    // A value that is no array yields no tags, and entries that are not strings turn empty and are
    // dropped. Duplicates stay.
    for (const QJsonValue& t : obj.value(QStringLiteral("tags")).toArray()) {
        const QString s = t.toString().trimmed();
        if (!s.isEmpty())
            it.tags << s;
    }

    const QJsonObject b = obj.value(QStringLiteral("blobs")).toObject();
    // Only the kinds in KINDS are kept, and a value that is not a string counts as JPEG: {"img":
    // true, "pdf": "x"} leaves just img with image/jpeg.
    for (const QString& k : KINDS) {
        if (!b.contains(k))
            continue;
        const QJsonValue v = b.value(k);
        it.blobs.insert(k, v.isString() ? v.toString() : QStringLiteral("image/jpeg"));
    }

    for (auto i = obj.begin(); i != obj.end(); ++i) {
        if (!KNOWN.contains(i.key()))
            it.extra.insert(i.key(), i.value());
    }
    return it;
}

QJsonObject Folder::toJson() const
{
    QJsonObject o = extra;
    o[QStringLiteral("id")] = id;
    o[QStringLiteral("name")] = name;
    o[QStringLiteral("parentId")] = nullIfEmpty(parentId);
    o[QStringLiteral("created")] = created;
    return o;
}

Folder Folder::fromJson(const QJsonObject& obj)
{
    Folder f;
    f.id = jstr(obj, QStringLiteral("id"));
    f.name = jstr(obj, QStringLiteral("name"));
    f.parentId = jstr(obj, QStringLiteral("parentId"));
    f.created = jlong(obj, QStringLiteral("created"));
    // Starts as the whole object and loses the keys that have a field, leaving the unknown ones.
    f.extra = obj;
    for (const char* k : {"id", "name", "parentId", "created"})
        f.extra.remove(QLatin1String(k));
    return f;
}

QJsonObject User::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("email"), email},
        {QStringLiteral("created"), created},
        {QStringLiteral("verified"), verified},
        {QStringLiteral("google"), google},
    };
}

User User::fromJson(const QJsonObject& obj)
{
    User u;
    u.id = jlong(obj, QStringLiteral("id"));
    u.name = jstr(obj, QStringLiteral("name"));
    u.email = jstr(obj, QStringLiteral("email"));
    u.created = jstr(obj, QStringLiteral("created"));
    // Only a JSON true counts; 1 or "true" reads as false.
    u.verified = obj.value(QStringLiteral("verified")) == QJsonValue(true);
    u.google = obj.value(QStringLiteral("google")) == QJsonValue(true);
    return u;
}

QJsonObject Settings::toJson() const
{
    QJsonObject o = extra;
    o[QStringLiteral("subjects")] = strArray(subjects);
    o[QStringLiteral("errTypes")] = strArray(errTypes);
    o[QStringLiteral("goal")] = goal;
    QJsonObject a;
    for (auto it = act.begin(); it != act.end(); ++it)
        a.insert(it.key(), QJsonArray{it.value().first, it.value().second});
    o[QStringLiteral("act")] = a;
    // Built on the notify object that was read, so that unknown keys inside it survive too.
    QJsonObject n = extra.value(QStringLiteral("notify")).toObject();
    n[QStringLiteral("on")] = notifyOn;
    n[QStringLiteral("time")] = notifyTime;
    o[QStringLiteral("notify")] = n;
    return o;
}

// Without a stored object the defaults are returned as they are. Otherwise each field starts from
// its default and is replaced only when obj holds something usable for it.
Settings Settings::fromJson(const QJsonObject& obj, bool present)
{
    Settings s = defaults();
    if (!present)
        return s;
    // Known keys stay in extra as well; toJson overwrites them with the current fields.
    s.extra = obj;

    auto list = [&](const char* key, QStringList* out) {
        const QJsonValue v = obj.value(QLatin1String(key));
        if (!v.isArray())
            return;
        // An empty array is a valid choice and empties the list; only a missing key or another
        // type keeps the defaults.
        out->clear();
        for (const QJsonValue& e : v.toArray())
            out->append(e.toString());
    };
    list("subjects", &s.subjects);
    list("errTypes", &s.errTypes);

    if (obj.contains(QStringLiteral("goal")))
        s.goal = jint(obj, QStringLiteral("goal"), 10);

    const QJsonObject a = obj.value(QStringLiteral("act")).toObject();
    for (auto it = a.begin(); it != a.end(); ++it) {
        const QJsonArray pair = it.value().toArray();
        // at() past the end gives an undefined value, which toInt turns into 0, so [5] reads as
        // (5, 0).
        s.act.insert(it.key(), {pair.at(0).toInt(0), pair.at(1).toInt(0)});
    }

    const QJsonObject n = obj.value(QStringLiteral("notify")).toObject();
    // A missing or empty object keeps the defaults. In {"time": "08:30"} the missing switch counts
    // as on, and {"on": false} gets 19:00.
    if (!n.isEmpty()) {
        const QJsonValue on = n.value(QStringLiteral("on"));
        s.notifyOn = on.isBool() ? on.toBool() : true;
        const QJsonValue t = n.value(QStringLiteral("time"));
        s.notifyTime = t.isString() ? t.toString() : QString();
        if (s.notifyTime.isEmpty())
            s.notifyTime = QStringLiteral("19:00");
    }
    return s;
}

Settings Settings::defaults()
{
    // The lists hold the text T returns at this call, and toJson saves that text. The other fields
    // keep the initial values from the struct.
    Settings s;
    for (const char* k : {TKEY("국어"), TKEY("수학"), TKEY("영어"), TKEY("과학"), TKEY("사회"),
                          TKEY("한국사"), TKEY("기타")})
        s.subjects << T(QString::fromUtf8(k));
    for (const char* k : {TKEY("개념 부족"), TKEY("계산 실수"), TKEY("문제 오독"), TKEY("시간 부족"),
                          TKEY("헷갈림(찍음)"), TKEY("기타")})
        s.errTypes << T(QString::fromUtf8(k));
    return s;
}

QStringList commaList(const QString& text)
{
    static const QRegularExpression commas(QStringLiteral("[,\\x{FF0C}\\x{3001}\\x{060C}]"));
    QStringList out;
    for (const QString& piece : text.split(commas)) {
        const QString t = piece.trimmed();
        if (!t.isEmpty())
            out.append(t);
    }
    return out;
}

// Pairs of stored key and shown name. statusName repeats these names, so a new status has to be
// added in both.
QList<QPair<QString, QString>> statusList()
{
    return {
        {QStringLiteral("new"), T("새 오답")},
        {QStringLiteral("learning"), T("복습중")},
        {QStringLiteral("mastered"), T("완벽 이해")},
    };
}

QString statusName(const QString& key)
{
    if (key == QLatin1String("learning"))
        return T("복습중");
    if (key == QLatin1String("mastered"))
        return T("완벽 이해");
    // An unknown or empty key is shown as new.
    return T("새 오답");
}

bool Item::isDue() const
{
    if (status == QLatin1String("mastered"))
        return false;
    // Zero means no review is scheduled, which makes the item due at once; a time equal to now is
    // due too.
    return nextReview == 0 || nextReview <= nowMs();
}
