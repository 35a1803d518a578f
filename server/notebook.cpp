/*
 * Handles an account's synchronised notebook: items with their photos, folders and settings. Each
 * handler works on rows of c.user.id and reports a refusal by throwing Fail. Photo bytes lie in
 * m_blobs under the user and the content hash, while rows in blobs tie an item and kind to a hash,
 * so several records can share one file. Hence a file may go only after the rows have changed and
 * dropUnreferenced finds none left. Database work is done under m_db.lock(), and replies are sent
 * after it is released.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "server/http.h"
#include "server/service.h"

namespace {

const char* const KINDS[] = {"img", "thumb", "sol", "orig"};
constexpr int ID_MAX = 200;

bool isKind(const std::string& k)
{
    return std::find(std::begin(KINDS), std::end(KINDS), k) != std::end(KINDS);
}

// The quotes are part of an HTTP entity tag. aPutItem and aBlob both use this form, so a client
// can send back either value in If-None-Match.
std::string etagOf(const std::string& hashHex)
{
    return "\"" + hashHex + "\"";
}

// The record's id: a non-empty string of reasonable length, else the request is refused.
std::string recordId(const QJsonObject& o, Lang lang)
{
    // Numbers are refused, not converted. The length is counted in UTF-16 units of the QString,
    // not in bytes.
    const QJsonValue v = o.value(QStringLiteral("id"));
    if (!v.isString() || v.toString().isEmpty() || v.toString().size() > ID_MAX)
        throw Fail{400, text(Msg::BadRequest, lang), {}};
    return http::fromQ(v.toString());
}

// The accepted type is stored with the photo and later sent by aBlob as its Content-Type.
bool validMime(const std::string& m)
{
    static const QRegularExpression re(
        QStringLiteral("^[A-Za-z0-9][A-Za-z0-9!#$&^_.+\\-]*/[A-Za-z0-9][A-Za-z0-9!#$&^_.+\\-]*$"));
    return m.size() <= 100 && re.match(http::toQ(m)).hasMatch();
}

// Turns whatever is stored for a day into exactly two counts. A missing day, a value that is not
// an array or an absent element reads as 0, so [3, 2.5] becomes [3, 0].
QJsonArray dayPair(const QJsonValue& v)
{
    const QJsonArray a = v.toArray();
    auto count = [&](int i) {
        const QJsonValue x = a.at(i);
        const double d = x.toDouble();
        // Whole numbers inside the 64-bit range only; converting anything else is undefined.
        const bool whole = x.isDouble() && std::trunc(d) == d && std::fabs(d) < 9.2e18;
        return whole ? qint64(d) : qint64(0);
    };
    return QJsonArray{count(0), count(1)};
}

// Day counts of two copies of the settings, each day taking the larger of each count, so
// that what one device recorded is never lost to another's upload.
QJsonObject mergeAct(const QJsonObject& stored, const QJsonObject& incoming)
{
    QJsonObject out;
    std::set<QString> days;
    for (auto it = stored.begin(); it != stored.end(); ++it)
        days.insert(it.key());
    for (auto it = incoming.begin(); it != incoming.end(); ++it)
        days.insert(it.key());
    // With [3, 1] stored and [2, 4] incoming the day becomes [3, 4]. Taking the larger value, not
    // the sum, means that uploading the same settings twice changes nothing.
    for (const QString& d : days) {
        const QJsonArray a = dayPair(stored.value(d));
        const QJsonArray b = dayPair(incoming.value(d));
        out.insert(d, QJsonArray{std::max(a.at(0).toInteger(), b.at(0).toInteger()),
                                 std::max(a.at(1).toInteger(), b.at(1).toInteger())});
    }
    return out;
}

// Looks for etag in a comma-separated If-None-Match list, ignoring a W/ prefix as the weak
// comparison for that header requires. Splitting at commas works because our tags are quoted hex.
// An empty header gives one empty tag, which matches nothing.
bool etagMatches(const std::string& header, const std::string& etag)
{
    size_t pos = 0;
    while (pos <= header.size()) {
        size_t comma = header.find(',', pos);
        if (comma == std::string::npos)
            comma = header.size();
        std::string tag = header.substr(pos, comma - pos);
        const auto b = tag.find_first_not_of(" \t");
        const auto e = tag.find_last_not_of(" \t");
        tag = b == std::string::npos ? std::string() : tag.substr(b, e - b + 1);
        if (tag.rfind("W/", 0) == 0)
            tag = tag.substr(2);
        if (tag == "*" || tag == etag)
            return true;
        pos = comma + 1;
    }
    return false;
}

} // namespace

// Caller holds the database lock.
int64_t Service::photoBytes(int64_t user)
{
    // SUM over no rows is NULL, hence COALESCE. The sum goes over records, so a photo used by two
    // items counts twice although its file is shared.
    auto st = m_db.q("SELECT COALESCE(SUM(size), 0) FROM blobs WHERE user_id=?", user);
    return st.step() ? st.i64(0) : 0;
}

// Caller holds the database lock: removes the files of hashes no record of the account uses.
void Service::dropUnreferenced(int64_t user, const std::vector<std::string>& hashes)
{
    // Must run after the rows were changed, or the old rows would still keep their files. The set
    // avoids asking twice about the same hash.
    for (const std::string& h : std::set<std::string>(hashes.begin(), hashes.end()))
        if (!m_db.q("SELECT 1 FROM blobs WHERE user_id=? AND hash=? LIMIT 1", user, h).step())
            m_blobs.remove(user, h);
}

void Service::aList(Ctx& c)
{
    QJsonArray items, folders;
    QJsonValue settings = QJsonValue::Null;
    {
        // One lock spans all the queries, so the items, photos, folders and settings in the reply
        // belong to the same moment.
        auto lock = m_db.lock();
        std::map<std::string, QJsonObject> blobs;
        auto b = m_db.q("SELECT item_id, kind, mime FROM blobs WHERE user_id=?", c.user.id);
        while (b.step())
            blobs[b.text(0)].insert(http::toQ(b.text(1)), http::toQ(b.text(2)));
        auto it = m_db.q("SELECT id, meta FROM items WHERE user_id=? ORDER BY seq", c.user.id);
        while (it.step()) {
            QJsonObject meta = http::parseObject(it.text(1));
            // Replaces any "blobs" member the client had put into the metadata. An item without
            // photos gets an empty object through operator[].
            meta.insert(QStringLiteral("blobs"), blobs[it.text(0)]);
            items.append(meta);
        }
        auto f = m_db.q("SELECT data FROM folders WHERE user_id=? ORDER BY seq", c.user.id);
        while (f.step())
            folders.append(http::parseObject(f.text(0)));
        auto s = m_db.q("SELECT settings FROM users WHERE id=?", c.user.id);
        if (s.step() && !s.isNull(0))
            settings = http::parseObject(s.text(0));
    }
    QJsonObject o;
    o.insert(QStringLiteral("items"), items);
    o.insert(QStringLiteral("folders"), folders);
    o.insert(QStringLiteral("settings"), settings);
    reply(c, o);
}

// Stores an item's metadata together with added, replaced and removed photos. Everything that can
// be refused from the request alone is checked first, then files are staged, and only then is the
// lock taken for the quota, the final file names and the rows.
void Service::aPutItem(Ctx& c)
{
    if (!c.req.is_multipart_form_data())
        throw Fail{400, text(Msg::BadRequest, c.lang), {}};
    // Holds pointers into c.parts, which must not change while the map is in use.
    std::map<std::string, const httplib::MultipartFormData*> parts;
    QJsonArray logged;
    for (const auto& part : c.parts) {
        QJsonObject p;
        p.insert(QStringLiteral("name"), http::toQ(part.name));
        p.insert(QStringLiteral("filename"), http::toQ(part.filename));
        p.insert(QStringLiteral("content_type"), http::toQ(part.content_type));
        p.insert(QStringLiteral("size"), qint64(part.content.size()));
        logged.append(p);
    }
    // Logged before the checks below, so refused uploads show up in the log too.
    if (c.logId)
        m_test.logParts(c.logId, logged);
    for (const auto& part : c.parts) {
        if (part.name != "meta" && part.name != "del" && !isKind(part.name))
            throw Fail{400, text(Msg::BadPart, c.lang), {}};
        // emplace fails when the name is already there, so a part sent twice is refused instead of
        // one copy silently winning.
        if (!parts.emplace(part.name, &part).second)
            throw Fail{400, text(Msg::BadRequest, c.lang), {}};
    }
    if (!parts.count("meta"))
        throw Fail{400, text(Msg::BadRequest, c.lang), {}};
    bool ok = false;
    const std::string metaText = parts["meta"]->content;
    const QJsonObject meta = http::parseObject(metaText, &ok);
    if (!ok)
        throw Fail{400, text(Msg::BadRequest, c.lang), {}};
    const std::string id = recordId(meta, c.lang);

    std::set<std::string> drop;
    // The optional "del" part is a JSON array of photo kinds to remove, such as ["sol"]; one bad
    // entry refuses the whole upload.
    if (parts.count("del")) {
        const QJsonDocument d = QJsonDocument::fromJson(QByteArray::fromStdString(parts["del"]->content));
        if (!d.isArray())
            throw Fail{400, text(Msg::BadRequest, c.lang), {}};
        for (const QJsonValue& v : d.array()) {
            const std::string k = http::fromQ(v.toString());
            if (!v.isString() || !isKind(k))
                throw Fail{400, text(Msg::BadPart, c.lang), {}};
            drop.insert(k);
        }
    }

    struct Photo
    {
        std::string kind, mime, hash, staged;
        int64_t size = 0;
    };
    std::vector<Photo> photos;
    for (const char* k : KINDS) {
        const auto it = parts.find(k);
        if (it == parts.end())
            continue;
        // No client takes an empty download for a photo: it would be asked for again at
        // every pull and never shown.
        if (it->second->content.empty())
            throw Fail{400, text(Msg::EmptyPhoto, c.lang), {}};
        // Drops parameters and the spaces before them: "image/png ; x=1" becomes "image/png".
        std::string mime = it->second->content_type.substr(0, it->second->content_type.find(';'));
        while (!mime.empty() && mime.back() == ' ')
            mime.pop_back();
        if (mime.empty())
            mime = "application/octet-stream";
        if (!validMime(mime))
            throw Fail{400, text(Msg::BadRequest, c.lang), {}};
        photos.push_back({k, mime, crypto::hex(crypto::sha256(it->second->content)), {},
                          int64_t(it->second->content.size())});
    }

    // Write and sync the files before taking the lock; they get their final names and the
    // records that refer to them only once they are safely on disk.
    auto discardAll = [&] {
        for (const Photo& p : photos)
            m_blobs.discard(p.staged);
    };
    for (Photo& p : photos) {
        p.staged = m_blobs.stage(c.user.id, parts[p.kind]->content);
        if (p.staged.empty()) {
            discardAll();
            throw Fail{500, text(Msg::ServerError, c.lang), {}};
        }
    }

    // Held from the quota sum to the commit, so two uploads cannot both pass on the same total.
    auto lock = m_db.lock();
    std::map<std::string, std::pair<int64_t, std::string>> held; // kind -> (size, hash)
    {
        auto st = m_db.q("SELECT kind, size, hash FROM blobs WHERE user_id=? AND item_id=?", c.user.id, id);
        while (st.step())
            held[st.text(0)] = {st.i64(1), st.text(2)};
    }
    const int64_t before = photoBytes(c.user.id);
    int64_t after = before;
    std::vector<std::string> old;
    for (const auto& [kind, sh] : held) {
        // A kind that is both in "del" and uploaded is subtracted once. The DELETE runs before the
        // INSERT below, so the uploaded photo is the one that stays.
        const bool replaced = drop.count(kind)
                              || std::any_of(photos.begin(), photos.end(), [&](const Photo& p) { return p.kind == kind; });
        if (replaced) {
            after -= sh.first;
            old.push_back(sh.second);
        }
    }
    for (const Photo& p : photos)
        after += p.size;
    const int64_t quota = m_opts.quotaMb << 20;
    // An account already over its quota may still shrink. With a quota of 100 MB and 120 MB held,
    // replacing a 30 MB photo by one of 20 MB gives 110 MB and is accepted.
    if (after > quota && after > before) {
        discardAll();
        const QString msg = http::toQ(text(Msg::QuotaExceeded, c.lang)).replace(QStringLiteral("{n}"),
                                                                                QString::number(m_opts.quotaMb));
        throw Fail{413, http::fromQ(msg), {}};
    }

    std::vector<std::string> placed;
    try {
        // Files get their final names before the rows are written, so a committed row does not
        // point to a file that is yet to be placed.
        for (Photo& p : photos) {
            if (!m_blobs.place(c.user.id, p.staged, p.hash))
                throw DbError("cannot store a photo file");
            // Clearing the name keeps discardAll from being handed a file that has been placed;
            // from here on the placed list accounts for it.
            p.staged.clear();
            placed.push_back(p.hash);
        }
        // Joins the metadata, removals and new photos into one change. tx belongs to the try block
        // and is destroyed before the handler below queries blobs.
        Db::Tx tx(m_db);
        m_db.q("INSERT INTO items(user_id, id, meta) VALUES(?,?,?) "
               "ON CONFLICT(user_id, id) DO UPDATE SET meta=excluded.meta",
               c.user.id, id, http::compact(meta))
            .run();
        for (const std::string& k : drop)
            m_db.q("DELETE FROM blobs WHERE user_id=? AND item_id=? AND kind=?", c.user.id, id, k).run();
        for (const Photo& p : photos)
            m_db.q("INSERT INTO blobs(user_id, item_id, kind, mime, hash, size) VALUES(?,?,?,?,?,?) "
                   "ON CONFLICT(user_id, item_id, kind) DO UPDATE SET mime=excluded.mime, hash=excluded.hash, "
                   "size=excluded.size",
                   c.user.id, id, p.kind, p.mime, p.hash, p.size)
                .run();
        tx.commit();
    } catch (...) {
        discardAll();
        // A placed file may have the same content as a photo that another record uses, so it is
        // removed only if no row refers to its hash.
        dropUnreferenced(c.user.id, placed);
        throw;
    }
    // When the same photo is uploaded again, its old hash is also the new one; the row just
    // written keeps the file.
    dropUnreferenced(c.user.id, old);
    lock.unlock();

    QJsonObject etags;
    for (const Photo& p : photos)
        etags.insert(http::toQ(p.kind), http::toQ(etagOf(p.hash)));
    QJsonObject o;
    o.insert(QStringLiteral("etags"), etags);
    reply(c, o);
}

void Service::aDelItem(Ctx& c)
{
    const std::string id = recordId(c.body, c.lang);
    auto lock = m_db.lock();
    // The hashes are collected before the DELETE and their files tested after it. An unknown id
    // matches nothing and is answered as a success, so a client can repeat the request.
    std::vector<std::string> hashes;
    auto st = m_db.q("SELECT hash FROM blobs WHERE user_id=? AND item_id=?", c.user.id, id);
    while (st.step())
        hashes.push_back(st.text(0));
    m_db.q("DELETE FROM items WHERE user_id=? AND id=?", c.user.id, id).run();
    dropUnreferenced(c.user.id, hashes);
    lock.unlock();
    reply(c, {});
}

void Service::aPutFolder(Ctx& c)
{
    const std::string id = recordId(c.body, c.lang);
    {
        auto lock = m_db.lock();
        // The whole body is stored as the folder's data, replacing the earlier data instead of
        // merging with it.
        m_db.q("INSERT INTO folders(user_id, id, data) VALUES(?,?,?) "
               "ON CONFLICT(user_id, id) DO UPDATE SET data=excluded.data",
               c.user.id, id, http::compact(c.body))
            .run();
    }
    reply(c, {});
}

void Service::aDelFolder(Ctx& c)
{
    const std::string id = recordId(c.body, c.lang);
    {
        auto lock = m_db.lock();
        m_db.q("DELETE FROM folders WHERE user_id=? AND id=?", c.user.id, id).run();
    }
    reply(c, {});
}

void Service::aPutSettings(Ctx& c)
{
    QJsonObject s = c.body;
    {
        // Reading, merging and writing stay under one lock, or two devices uploading at once could
        // each merge with the same old counts and one would be lost.
        auto lock = m_db.lock();
        Db::Tx tx(m_db);
        auto st = m_db.q("SELECT settings FROM users WHERE id=?", c.user.id);
        QJsonObject stored;
        if (st.step() && !st.isNull(0))
            stored = http::parseObject(st.text(0));
        const QString act = QStringLiteral("act");
        // Only "act" is merged; all other settings are taken from the upload as they are. An
        // upload without "act" keeps the stored counts, because toObject() then yields an empty
        // object.
        if (stored.value(act).isObject() || s.value(act).isObject())
            s.insert(act, mergeAct(stored.value(act).toObject(), s.value(act).toObject()));
        m_db.q("UPDATE users SET settings=? WHERE id=?", http::compact(s), c.user.id).run();
        tx.commit();
    }
    reply(c, {});
}

void Service::aBlob(Ctx& c)
{
    const std::string id = c.req.get_param_value("id");
    const std::string kind = c.req.get_param_value("k");
    if (id.empty() || !isKind(kind))
        throw Fail{400, text(Msg::BadRequest, c.lang), {}};
    std::string mime, hash;
    {
        auto lock = m_db.lock();
        auto st = m_db.q("SELECT mime, hash FROM blobs WHERE user_id=? AND item_id=? AND kind=?", c.user.id, id, kind);
        if (!st.step())
            throw Fail{404, text(Msg::NotFound, c.lang), {}};
        mime = st.text(0);
        hash = st.text(1);
    }
    const std::string etag = etagOf(hash);
    std::string bytes;
    const bool fresh = etagMatches(c.req.get_header_value("If-None-Match"), etag);
    // The file is read only when the client's copy is out of date, and outside the lock so that
    // disk access does not hold up other requests.
    if (!fresh && !m_blobs.read(c.user.id, hash, bytes))
        throw Fail{500, text(Msg::PhotoMissing, c.lang), {}};
    c.res.set_header("ETag", etag);
    // "no-cache" lets the client keep the photo but makes it ask again before each use, which the
    // 304 below answers without the bytes.
    c.res.set_header("Cache-Control", "private, no-cache");
    if (fresh) {
        c.res.status = 304;
        return;
    }
    c.res.status = 200;
    c.res.set_content(bytes, mime);
}
