/*
 * Turns a snapshot of items into the header and the ordered list of photo files that
 * ErrFormat::write then streams out. Each usable photo gets the next free range of the binary
 * part, so the order of the sources and the offsets in the header must agree. A photo that can't
 * be used becomes null, and its item is kept.
 */
#include "review/errexport.h"

#include <QFileInfo>
#include <QJsonArray>

#include "data/store.h"

namespace ErrExport {

std::optional<Plan> plan(const Store& st, const QList<Item>& items, const PathFn& pathFor, const StepFn& step)
{
    Plan p;
    QJsonArray list;
    // Offset of the next photo: files of 100 and 250 bytes get 0 and 100, and leave bin at 350.
    qint64 bin = 0;
    const int total = int(items.size());
    for (int n = 1; n <= total; ++n) {
        if (step && !step(n, total))
            return std::nullopt;
        const Item& it = items[n - 1];
        QJsonObject obj = it.toMeta();
        for (const char* k : {"img", "sol", "orig"}) {
            const QString kind = QLatin1String(k);
            QJsonValue ref = QJsonValue::Null;
            if (it.blobs.contains(kind)) {
                const QString path = pathFor(it, kind);
                const QFileInfo fi(path);
                // An empty file, or one the reader would refuse, is no photo either.
                if (!path.isEmpty() && fi.isFile() && fi.isReadable() && fi.size() > 0
                    && fi.size() <= ErrFormat::MAX_PHOTO) {
                    const QString type = it.blobs.value(kind);
                    ref = QJsonObject{
                        {QStringLiteral("off"), bin},
                        {QStringLiteral("len"), fi.size()},
                        {QStringLiteral("type"), type.isEmpty() ? QStringLiteral("image/jpeg") : type},
                    };
                    // A second path for write to try when the first no longer opens; n - 1 lets it
                    // find the item whose reference must become null.
                    const QString settled = st.blobDir() + QLatin1Char('/') + Store::bkey(it.id, kind);
                    p.sources.append({path, fi.size(), n - 1, kind, settled == path ? QString() : settled});
                    bin += fi.size();
                }
            }
            // Only a lacking question photo counts; the other two kinds may be absent.
            if (ref.isNull() && kind == QLatin1String("img"))
                ++p.unrestorable;
            obj.insert(kind, ref);
        }
        list.append(obj);
    }

    QJsonArray folders;
    for (const Folder& f : st.folders)
        folders.append(f.toJson());
    p.header = ErrFormat::header(nowMs(), st.settings.toJson(), folders, list);
    return p;
}

} // namespace ErrExport
