/*
 * Filtering, searching and sorting of question lists are tested here without a window: hand-built
 * items and a ViewState go through visibleItems, and the ids that come back are compared as an
 * ordered list. A wrong order therefore fails just as a missing or extra item does. Qt Test runs
 * each function ending in _data first and then calls the test of the same name once per row. Every
 * test builds its own items and state, so none depends on another having run.
 */
#include "data/times.h"
#include "tests/support/testmain.h"
#include "views/itemfilter.h"

namespace {

// Fields not set here keep the Item defaults, and the tests lean on that: an item without a folder
// counts as unfiled, one without a review time as never scheduled, and one without a status passes
// the "new" filter.
Item item(const QString& id, qint64 created = 0)
{
    Item it;
    it.id = id;
    it.created = created;
    return it;
}

QStringList ids(const QList<Item>& list)
{
    QStringList out;
    for (const Item& it : list)
        out << it.id;
    return out;
}

// The folder set matters when the view is a folder id, so tests of the other views may leave it
// empty. The language decides how titles are collated.
QStringList run(const QList<Item>& items, const ViewState& st, const QSet<QString>& folders = {},
                const QString& lang = QStringLiteral("ko"))
{
    return ids(visibleItems(items, st, folders, lang));
}

} // namespace

class TestItemFilter : public QObject
{
    Q_OBJECT

private slots:
    // One item per field that the search reads; the query decides which ones stay.
    void search_data()
    {
        // QFETCH looks columns up by name and type, so a column renamed or retyped here must be
        // changed in search() as well.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("spaces only list everything") << "   " << QStringList{"t", "u", "g", "o", "s"};
        QTest::newRow("upper case finds lower case") << "QUADRATIC" << QStringList{"t"};
        // With its space dropped the query is "x2", which the unit "x2 and friends" contains; the
        // next row is the reverse, where "y 3" in the text has to close up to "y3".
        QTest::newRow("space in the query, none in the text") << "x 2" << QStringList{"u"};
        QTest::newRow("no space in the query, one in the text") << "y3" << QStringList{"o"};
        QTest::newRow("superscript query finds the plain digit") << QString::fromUtf8("x²") << QStringList{"u"};
        QTest::newRow("plain query finds the superscript") << "z2" << QStringList{"s"};
        QTest::newRow("two tags as one phrase") << "exam trap" << QStringList{"g"};
        QTest::newRow("two tags written together") << "examtrap" << QStringList{"g"};
        QTest::newRow("recognised text is searched") << "theorem" << QStringList{"o"};
        QTest::newRow("leading and trailing white space ignored") << "  quadratic\t" << QStringList{"t"};
        QTest::newRow("nothing matches") << "absent" << QStringList{};
    }

    void search()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);

        // Creation times fall from 5 to 1 in list order, so newest first and store order give the
        // same sequence and the expected lists hold under either.
        Item t = item("t", 5);
        t.title = QStringLiteral("Quadratic roots");
        Item u = item("u", 4);
        u.unit = QStringLiteral("x2 and friends");
        Item g = item("g", 3);
        g.tags = {QStringLiteral("exam"), QStringLiteral("trap")};
        Item o = item("o", 2);
        o.ocr = QStringLiteral("Theorem y 3 holds");
        Item s = item("s", 1);
        s.memo = QString::fromUtf8("area z² only");

        ViewState st;
        st.view = QStringLiteral("all");
        st.query = query;
        QCOMPARE(run({t, u, g, o, s}, st), expected);
    }

    // A query without its spaces is matched against the text without its own, across
    // the fields, after a start that fails, and not where a letter is missing.
    void searchWithoutSpaces_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("found");
        QTest::newRow("Hangul split by a space") << "이차 함수" << "" << "이차함수" << true;
        QTest::newRow("across two fields") << "이차" << "함수" << "이차함수" << true;
        // Without spaces the title is "xx2y". A match begun at the first x fails on the second, so
        // the search must start again one character later to find "x2y".
        QTest::newRow("a false start first") << "x x2 y" << "" << "x2y" << true;
        QTest::newRow("runs of white space") << "a \t\u3000 b" << "" << "ab" << true;
        QTest::newRow("a letter between") << "x2 z y" << "" << "x2y" << false;
        QTest::newRow("only the start") << "x 2" << "" << "x2y" << false;
    }

    void searchWithoutSpaces()
    {
        QFETCH(QString, title);
        QFETCH(QString, memo);
        QFETCH(QString, query);
        QFETCH(bool, found);
        Item it = item("a");
        it.title = title;
        it.memo = memo;
        ViewState st;
        st.view = QStringLiteral("all");
        st.query = query;
        QCOMPARE(run({it}, st), found ? QStringList{"a"} : QStringList{});
    }

    // The views and the exact filters, each against a fixture that tempts it.
    void viewsAndFilters()
    {
        const qint64 past = nowMs() - 1000;
        // A full day ahead, so that item c cannot fall due while the test runs.
        const qint64 future = nowMs() + 86400000;

        Item a = item("a", 6); // unfiled, due (never scheduled)
        a.subject = QStringLiteral("수학");
        Item b = item("b", 5); // in the shown folder, due
        b.folderId = QStringLiteral("f1");
        b.nextReview = past;
        b.subject = QStringLiteral("수학 "); // trailing space: another subject
        Item c = item("c", 4); // in a subfolder, not yet due
        c.folderId = QStringLiteral("f2");
        c.nextReview = future;
        c.errType = QStringLiteral("계산 실수");
        Item d = item("d", 3); // mastered with a past review time: never due
        d.status = QStringLiteral("mastered");
        d.nextReview = past;
        d.folderId = QStringLiteral("other");
        Item e = item("e", 2); // mastered, never scheduled
        e.status = QStringLiteral("mastered");
        const QList<Item> all = {a, b, c, d, e};
        const QSet<QString> tree = {QStringLiteral("f1"), QStringLiteral("f2")};

        ViewState st;
        QCOMPARE(run(all, st, tree), QStringList({"a", "b", "c", "d", "e"})); // home: no restriction
        st.view = QStringLiteral("none");
        QCOMPARE(run(all, st, tree), QStringList({"a", "e"}));
        st.view = QStringLiteral("due");
        // Item a has no review time and b's has passed, so both are due; c waits until tomorrow,
        // and d and e are left out as mastered.
        QCOMPARE(run(all, st, tree), QStringList({"a", "b"}));
        st.view = QStringLiteral("f1");
        // Item c lies in f2, not f1, and is listed because the folder set holds both ids; d is in
        // a folder outside the set.
        QCOMPARE(run(all, st, tree), QStringList({"b", "c"}));
        // A folder set that (wrongly) holds the empty id still never lists unfiled items.
        QCOMPARE(run(all, st, tree + QSet<QString>{QString()}), QStringList({"b", "c"}));

        st.view = QStringLiteral("all");
        st.subject = QStringLiteral("수학");
        QCOMPARE(run(all, st), QStringList({"a"}));
        // Filters add up, so each is cleared before the next is tried: c has no subject, and a
        // subject left over would empty the list.
        st.subject.clear();
        st.errType = QStringLiteral("계산 실수");
        QCOMPARE(run(all, st), QStringList({"c"}));
        st.errType.clear();
        st.status = QStringLiteral("mastered");
        QCOMPARE(run(all, st), QStringList({"d", "e"}));
        // The filters and the search apply on the dashboard too.
        st.view = QStringLiteral("home");
        // Status "new" leaves a, b and c, and the query then drops c, which has no subject. Item b
        // stays although the exact subject filter above refused it, because the search looks for
        // the text inside the subject.
        st.status = QStringLiteral("new");
        st.query = QStringLiteral("수학");
        QCOMPARE(run(all, st), QStringList({"a", "b"}));
    }

    void sort_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QStringList>("expected");
        // Store order p, q, r, s, t; see the fixture below.
        QTest::newRow("new") << "new" << QStringList{"r", "p", "q", "t", "s"};
        // Sort names are case sensitive: "NEW" is not recognised and falls back to the
        // newest-first order.
        QTest::newRow("unknown sorts newest first") << "NEW" << QStringList{"r", "p", "q", "t", "s"};
        QTest::newRow("old, ties in store order") << "old" << QStringList{"s", "t", "p", "q", "r"};
        // The two subjects group as r, q and then p, t, s; within each group creation time falls,
        // 40, 30 and then 30, 20, 10.
        QTest::newRow("subject, newer first on ties") << "subject" << QStringList{"r", "q", "p", "t", "s"};
        QTest::newRow("title, numbers by value, ties in store order")
            << "title" << QStringList{"q", "s", "r", "p", "t"};
        QTest::newRow("due, never scheduled first") << "due" << QStringList{"q", "s", "r", "p", "t"};
        QTest::newRow("diff, hardest first, ties in store order") << "diff" << QStringList{"r", "t", "p", "q", "s"};
    }

    void sort()
    {
        QFETCH(QString, sort);
        QFETCH(QStringList, expected);

        // A next value of 0 stands for never scheduled, which is why q and s lead the "due" order
        // ahead of 200, 500 and 900.
        auto mk = [](const char* id, qint64 created, const char* subject, const char* title, qint64 next, int diff) {
            Item it = item(QString::fromLatin1(id), created);
            it.subject = QString::fromUtf8(subject);
            it.title = QString::fromUtf8(title);
            it.nextReview = next;
            it.difficulty = diff;
            return it;
        };
        // p and q share the creation time 30, so the "new" and "old" rows both expect p before q:
        // reversing the sort must not reverse ties.
        const QList<Item> all = {
            mk("p", 30, "영어", "Unit 10", 500, 3),
            mk("q", 30, "수학", "Unit 2", 0, 3),
            mk("r", 40, "수학", "Unit 9", 200, 5),
            mk("s", 10, "영어", "Unit 2", 0, 1),
            mk("t", 20, "영어", "Unit 10", 900, 5),
        };
        ViewState st;
        st.view = QStringLiteral("all");
        st.sort = sort;
        QCOMPARE(run(all, st), expected);
    }

    // Numeric collation holds in every language of the program, not only Korean.
    void numericInOtherLanguages()
    {
        // The list starts in the wrong order on purpose. Comparing character by character would
        // also put "Chapter 10" first, since 1 sorts before 2, so only comparison by number gives
        // two, ten.
        QList<Item> all = {item("ten"), item("two")};
        all[0].title = QStringLiteral("Chapter 10");
        all[1].title = QStringLiteral("Chapter 2");
        ViewState st;
        st.sort = QStringLiteral("title");
        for (const char* lang : {"en", "de", "ar", "zh-CN", "ja"})
            QCOMPARE(run(all, st, {}, QLatin1String(lang)), QStringList({"two", "ten"}));
    }
};

VEMRA_TEST_MAIN(TestItemFilter)
#include "test_itemfilter.moc"
