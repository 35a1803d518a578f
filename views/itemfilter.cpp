#include "views/itemfilter.h"

#include <QCollator>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

#include "imaging/ocr.h"

namespace {

const QRegularExpression& spaces()
{
    static const QRegularExpression rx(QStringLiteral("\\s+"));
    return rx;
}

QString haystack(const Item& it)
{
    const QStringList parts = {it.title,   it.unit,    it.source,
                               it.memo,    it.answer,  it.subject,
                               it.errType, it.tags.join(QLatin1Char(' ')), it.ocr};
    return Ocr::fold(parts.join(QLatin1Char('\n')).toLower());
}

// The text without its white space; a plain loop, as this runs for every item on
// every keystroke.
QString squeeze(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        if (!c.isSpace())
            out.append(c);
    }
    return out;
}

} // namespace

bool isFolderView(const QString& view)
{
    return view != QLatin1String("all") && view != QLatin1String("home") && view != QLatin1String("none")
           && view != QLatin1String("due");
}

QList<Item> visibleItems(const QList<Item>& items, const ViewState& state, const QSet<QString>& folders,
                         const QString& lang)
{
    const QString& view = state.view;
    const bool inFolder = isFolderView(view);
    const bool unfiled = view == QLatin1String("none");
    const bool due = view == QLatin1String("due");

    const QString needle = state.query.trimmed().toLower();
    const bool searching = !needle.isEmpty();
    const QString q = Ocr::fold(needle);
    const QString q2 = QString(q).remove(spaces());

    QList<Item> out;
    for (const Item& it : items) {
        if (unfiled && !it.folderId.isEmpty())
            continue;
        if (due && !it.isDue())
            continue;
        if (inFolder && (it.folderId.isEmpty() || !folders.contains(it.folderId)))
            continue;
        if (!state.subject.isEmpty() && it.subject != state.subject)
            continue;
        if (!state.errType.isEmpty() && it.errType != state.errType)
            continue;
        if (!state.status.isEmpty() && it.status != state.status)
            continue;
        if (searching) {
            const QString h = haystack(it);
            if (!h.contains(q) && !squeeze(h).contains(q2))
                continue;
        }
        out.append(it);
    }

    QCollator coll{QLocale(lang)};
    coll.setNumericMode(true);
    const QString& sort = state.sort;
    auto by = [&out](auto less) { std::stable_sort(out.begin(), out.end(), less); };
    if (sort == QLatin1String("old")) {
        by([](const Item& a, const Item& b) { return a.created < b.created; });
    } else if (sort == QLatin1String("subject")) {
        by([&coll](const Item& a, const Item& b) {
            const int c = coll.compare(a.subject, b.subject);
            return c != 0 ? c < 0 : a.created > b.created;
        });
    } else if (sort == QLatin1String("title")) {
        by([&coll](const Item& a, const Item& b) { return coll.compare(a.title, b.title) < 0; });
    } else if (sort == QLatin1String("due")) {
        by([](const Item& a, const Item& b) { return a.nextReview < b.nextReview; });
    } else if (sort == QLatin1String("diff")) {
        by([](const Item& a, const Item& b) { return a.difficulty > b.difficulty; });
    } else {
        by([](const Item& a, const Item& b) { return a.created > b.created; });
    }
    return out;
}
