#include "views/itemfilter.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <utility>
#include <vector>

#include "imaging/ocr.h"

namespace {

const QRegularExpression& spaces()
{
    static const QRegularExpression rx(QStringLiteral("\\s+"));
    return rx;
}

// What a search looks through: the fields one a line, lowered and folded. Written
// into one buffer and changed in place, as this runs for every item on every keystroke.
QString haystack(const Item& it)
{
    const QString* fields[] = {&it.title, &it.unit, &it.source, &it.memo, &it.answer, &it.subject, &it.errType};
    qsizetype size = it.ocr.size() + 8 + std::max<qsizetype>(0, it.tags.size() - 1);
    for (const QString* f : fields)
        size += f->size();
    for (const QString& t : it.tags)
        size += t.size();
    QString h(size, Qt::Uninitialized);
    QChar* out = h.data();
    auto put = [&out](const QString& text) { out = std::copy(text.cbegin(), text.cend(), out); };
    for (const QString* f : fields) {
        put(*f);
        *out++ = QLatin1Char('\n');
    }
    for (qsizetype i = 0; i < it.tags.size(); ++i) {
        if (i > 0)
            *out++ = QLatin1Char(' ');
        put(it.tags[i]);
    }
    *out++ = QLatin1Char('\n');
    put(it.ocr);
    return Ocr::fold(std::move(h).toLower());
}

bool space(QChar c)
{
    return c.unicode() <= 0x3000 && c.isSpace(); // nothing after U+3000 is white space
}

// Whether the text with its white space taken out contains what, without making that
// text: what has no white space of its own.
bool containsSqueezed(QStringView text, QStringView what)
{
    if (what.isEmpty())
        return true;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i] != what[0] || space(text[i]))
            continue;
        qsizetype j = i + 1, k = 1;
        while (k < what.size() && j < n) {
            if (space(text[j])) {
                ++j;
            } else if (text[j] == what[k]) {
                ++j;
                ++k;
            } else {
                break;
            }
        }
        if (k == what.size())
            return true;
    }
    return false;
}

// Collation keys of the texts sorted lately, in the language they were made for: a
// text is collated once, not in every comparison of every sort.
class SortKeys
{
public:
    QCollatorSortKey of(const QString& text, const QString& lang)
    {
        if (lang != m_lang || m_keys.size() > 200000) {
            m_keys.clear();
            m_lang = lang;
            m_coll = QCollator(QLocale(lang));
            m_coll.setNumericMode(true);
        }
        auto at = m_keys.constFind(text);
        if (at == m_keys.cend())
            at = m_keys.emplace(text, m_coll.sortKey(text));
        return *at;
    }

private:
    QString m_lang;
    QCollator m_coll;
    QHash<QString, QCollatorSortKey> m_keys;
};

// A stable sort by collated text, ties broken by then: the order a comparison of the
// texts by the collation would give.
template <typename Then>
void sortByText(QList<const Item*>& items, QString Item::*field, const QString& lang, Then then)
{
    thread_local SortKeys keys;
    std::vector<std::pair<QCollatorSortKey, const Item*>> keyed;
    keyed.reserve(size_t(items.size()));
    for (const Item* it : std::as_const(items))
        keyed.emplace_back(keys.of(it->*field, lang), it);
    std::stable_sort(keyed.begin(), keyed.end(), [&then, field](const auto& a, const auto& b) {
        // The collator puts an empty text before any other, even one it otherwise ignores.
        const bool ea = (a.second->*field).isEmpty(), eb = (b.second->*field).isEmpty();
        const int c = ea != eb ? (ea ? -1 : 1) : a.first.compare(b.first);
        return c != 0 ? c < 0 : then(a.second, b.second);
    });
    for (qsizetype i = 0; i < items.size(); ++i)
        items[i] = keyed[size_t(i)].second;
}

} // namespace

bool isFolderView(const QString& view)
{
    return view != QLatin1String("all") && view != QLatin1String("home") && view != QLatin1String("none")
           && view != QLatin1String("due");
}

QList<const Item*> visibleRefs(const QList<Item>& items, const ViewState& state, const QSet<QString>& folders,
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

    QList<const Item*> out;
    out.reserve(items.size());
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
            if (!h.contains(q) && !containsSqueezed(h, q2))
                continue;
        }
        out.append(&it);
    }

    // Pointers are sorted, never whole items; texts are collated once each, not anew in
    // every comparison.
    const QString& sort = state.sort;
    auto by = [&out](auto less) { std::stable_sort(out.begin(), out.end(), less); };
    if (sort == QLatin1String("old")) {
        by([](const Item* a, const Item* b) { return a->created < b->created; });
    } else if (sort == QLatin1String("subject")) {
        sortByText(out, &Item::subject, lang, [](const Item* a, const Item* b) { return a->created > b->created; });
    } else if (sort == QLatin1String("title")) {
        sortByText(out, &Item::title, lang, [](const Item*, const Item*) { return false; });
    } else if (sort == QLatin1String("due")) {
        by([](const Item* a, const Item* b) { return a->nextReview < b->nextReview; });
    } else if (sort == QLatin1String("diff")) {
        by([](const Item* a, const Item* b) { return a->difficulty > b->difficulty; });
    } else {
        by([](const Item* a, const Item* b) { return a->created > b->created; });
    }
    return out;
}

QList<Item> visibleItems(const QList<Item>& items, const ViewState& state, const QSet<QString>& folders,
                         const QString& lang)
{
    const QList<const Item*> refs = visibleRefs(items, state, folders, lang);
    QList<Item> out;
    out.reserve(refs.size());
    for (const Item* it : refs)
        out.append(*it);
    return out;
}
