#include "data/store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>

#include "data/savefile.h"

// New photo bytes never replace a cached file before the state that lists them is on
// disk: they wait in a staged file named after the record (blob key, a sequence number,
// a digest of the record, ".part"), which the state writer puts in place right after
// that state. A start after a crash thus tells from the state it finds whether a staged
// photo belongs to it.

namespace {

const QString STAGED_SUFFIX = QStringLiteral(".part");
const QString UNSEALED = QStringLiteral("new");

quint64 nextStageSeq()
{
    static quint64 last = 0;
    last = std::max(last + 1, quint64(nowMs()) * 1000);
    return last;
}

struct StagedName
{
    QString key;
    quint64 seq = 0;
    QString tag;
};

// "<key>.<seq>.<tag>.part"; false for any other name.
bool parseStaged(const QString& name, StagedName* out)
{
    if (!name.endsWith(STAGED_SUFFIX))
        return false;
    const QString stem = name.chopped(STAGED_SUFFIX.size());
    const qsizetype t = stem.lastIndexOf(QLatin1Char('.'));
    if (t <= 0)
        return false;
    const qsizetype q = stem.lastIndexOf(QLatin1Char('.'), t - 1);
    if (q <= 0)
        return false;
    bool ok = false;
    out->seq = stem.mid(q + 1, t - q - 1).toULongLong(&ok);
    out->tag = stem.mid(t + 1);
    out->key = stem.left(q);
    return ok && !out->tag.isEmpty() && out->key.contains(QLatin1Char('_'));
}

} // namespace

// The record as a later start reads it back, so that both sides compare equal.
static QString recordTag(const Item& it)
{
    const QJsonObject once = Store::recordJson(Item::fromJson(Store::recordJson(it)));
    return QString::fromLatin1(
        QCryptographicHash::hash(QJsonDocument(once).toJson(QJsonDocument::Compact), QCryptographicHash::Sha1)
            .toHex()
            .left(16));
}

// New bytes for a photo go to a file of their own first; the state that lists them then
// puts them in place.
QString Store::stagedPath(const QString& id, const QString& kind)
{
    const QString target = blobPath(id, kind);
    if (target.isEmpty())
        return {};
    QDir().mkpath(blobDir());
    return target + QLatin1Char('.') + QString::number(nextStageSeq()) + QLatin1Char('.') + UNSEALED + STAGED_SUFFIX;
}

void Store::sealStaged(const Item& it, const QMap<QString, QString>& staged)
{
    if (staged.isEmpty())
        return;
    const QString tag = recordTag(it);
    for (auto s = staged.begin(); s != staged.end(); ++s) {
        QString sealed = s.value();
        sealed.replace(sealed.size() - STAGED_SUFFIX.size() - UNSEALED.size(), UNSEALED.size(), tag);
        if (!QFile::rename(s.value(), sealed))
            sealed = s.value(); // still put in place by this session; a crash loses it
        const QString key = bkey(it.id, s.key());
        m_staged.insert(key, sealed);
        m_afterSave.append({StateWriter::Step::Copy, sealed, blobPath(it.id, s.key())});
        m_promoting.append({0, key, sealed});
    }
}

void Store::recoverStaged()
{
    const QString dir = blobDir();
    if (dir.isEmpty())
        return;
    QHash<QString, QList<StagedName>> byKey;
    // Every start walks the whole cache (a few files per item): names are looked at as
    // they come, without a pattern matched against each or a sorted list of them all.
    QDirIterator files(dir, QDir::Files | QDir::Hidden);
    while (files.hasNext()) {
        files.next();
        const QString name = files.fileName();
        StagedName n;
        if (name.endsWith(STAGED_SUFFIX) && parseStaged(name, &n))
            byKey[n.key].append(n);
    }
    bool repaired = false;
    QStringList done;
    for (auto k = byKey.begin(); k != byKey.end(); ++k) {
        const QString& key = k.key();
        const qsizetype cut = key.lastIndexOf(QLatin1Char('_'));
        const QString id = key.left(cut);
        const QString kind = key.mid(cut + 1);
        const Item* it = item(id);
        const QString tag = it && it->blobs.contains(kind) ? recordTag(*it) : QString();
        std::sort(k->begin(), k->end(), [](const StagedName& a, const StagedName& b) { return a.seq < b.seq; });
        const StagedName* mine = nullptr;
        for (const StagedName& n : *k) {
            if (!tag.isEmpty() && n.tag == tag)
                mine = &n;
        }
        auto pathOf = [&](const StagedName& n) {
            return dir + QLatin1Char('/') + n.key + QLatin1Char('.') + QString::number(n.seq) + QLatin1Char('.') + n.tag
                   + STAGED_SUFFIX;
        };
        bool keep = false;
        if (mine) {
            // The state lists this photo: it takes its place, and goes up again in case
            // the server never got it.
            const QString from = pathOf(*mine);
            if (!copyWhole(from, blobPath(id, kind))) {
                keep = true;
                m_staged.insert(key, from);
                m_afterSave.append({StateWriter::Step::Copy, from, blobPath(id, kind)});
                m_promoting.append({0, key, from});
            }
            blobMeta.insert(key, {QByteArray(), it->updated});
            bool queued = false;
            for (Op& op : queue) {
                if (op.type == QLatin1String("item") && op.id == id) {
                    op.up.insert(kind);
                    queued = true;
                    break;
                }
            }
            if (!queued)
                queue.append(Op{QStringLiteral("item"), id, {kind}});
            repaired = true;
        }
        for (const StagedName& n : *k) {
            if (!(keep && &n == mine))
                done.append(pathOf(n));
        }
    }
    // The repaired state goes to disk before the staged files do, or a second crash
    // would find neither.
    if (repaired)
        persistNow();
    for (const QString& f : std::as_const(done))
        QFile::remove(f);
}
