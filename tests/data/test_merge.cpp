/*
 * Feeds hand-made JSON replies to Store::mergeList and checks what becomes of the local lists, the
 * queue, the record of what the server holds, and the cached photo files. The tests that merge
 * share one path: open a fresh Store, set up its local state and queue, merge, then compare. Where
 * cached files should disappear, persistNow has to run between the merge and the checks. The
 * settings test is driven by a table whose rows hold the reply, the local state and the expected
 * outcome.
 */
#include <QJsonArray>

#include "data/store.h"
#include "tests/support/storekit.h"
#include "tests/support/testmain.h"

// The merge of the server's list into the local model, driven directly.
class TestMerge : public QObject
{
    Q_OBJECT

    static QStringList ids(const Store& s)
    {
        // The order of the list is kept, so comparing the result checks the sequence as well as
        // the members.
        QStringList out;
        for (const Item& it : s.items)
            out << it.id;
        return out;
    }
    static QStringList folderIds(const Store& s)
    {
        QStringList out;
        for (const Folder& f : s.folders)
            out << f.id;
        return out;
    }
    // A cached photo with its meta entry, as a download or a local save leaves it.
    static void cache(Store& s, const Item& it, const QString& kind)
    {
        // QVERIFY returns from this helper alone: a failed write marks the test as failed, but the
        // caller carries on. The bytes are built from id and kind, so files of different photos
        // differ.
        QVERIFY(writeBytes(s.blobFile(it.id, kind), kit::jpeg(it.id.toUtf8() + kind.toUtf8())));
        // The entry records the item's updated value at caching time. When a merge brings in a
        // higher one, the photo counts as stale.
        s.blobMeta.insert(Store::bkey(it.id, kind), {QByteArray("\"e\""), it.updated});
    }

private slots:
    void cleanup()
    {
        // Qt Test runs this after each test function and after each data row, also when one fails,
        // so files of one case can't count as orphans in the next.
        clearUserData();
    }

    // Local changes still queued win; everything else follows the server.
    void items()
    {
        Store s;
        openStore(s, 3);
        const Item edited = kit::item("a", "local edit", {"img"});
        const Item plain = kit::item("b", "old", {"img", "sol"});
        const Item created = kit::item("d", "new here", {"img"});
        const Item goneElsewhere = kit::item("e", "gone", {"img", "thumb"});
        s.items = {edited, plain, created, goneElsewhere};
        for (const Item& it : s.items)
            for (auto k = it.blobs.begin(); k != it.blobs.end(); ++k)
                cache(s, it, k.key());
        // "c" was deleted here and its deletion waits; "d" is being sent right now.
        s.queue = {{"item", "a", {}}, {"delItem", "c", {}}};
        s.current = {"item", "d", {"img"}};
        // "d" is not in the queue, so this pointer is the one sign that it is still on its way.
        // Without it "d" would look like "e": held here, absent from the server, and dropped.
        s.inflight = &s.current;

        Item serverA = kit::item("a", "server edit", {"img"});
        // The server's copy is newer, yet the local title must stay: the queued change decides,
        // not the time stamp.
        serverA.updated += 5;
        Item serverB = kit::item("b", "server b", {"img"});
        serverB.updated += 5;
        const Item serverC = kit::item("c", "deleted here", {"img"});
        const Item serverF = kit::item("f", "from another device", {"thumb"});
        s.mergeList(QJsonObject{
            {"items", QJsonArray{kit::itemJson(serverA), kit::itemJson(serverB), kit::itemJson(serverC),
                                 QJsonObject{{"title", "no id"}}, kit::itemJson(serverF)}},
            {"folders", QJsonArray{}},
        });
        s.persistNow(); // dropped files go once the merged state is on disk

        // The server's order leads: a, b, c, f. "c" falls out because its deletion waits, the
        // entry without an id is skipped, and the unsent "d" goes to the end.
        QCOMPARE(ids(s), (QStringList{"a", "b", "f", "d"}));
        QCOMPARE(s.item("a")->title, QStringLiteral("local edit"));
        QCOMPARE(s.item("b")->title, QStringLiteral("server b"));
        QCOMPARE(s.item("d")->title, QStringLiteral("new here"));
        // What the server holds, including the item whose deletion is still on its way.
        QCOMPARE(s.serverKinds.keys().size(), 4);
        QCOMPARE(s.serverKinds.value("c"), QSet<QString>{"img"});
        QCOMPARE(s.serverKinds.value("f"), QSet<QString>{"thumb"});
        QVERIFY(!s.serverKinds.contains("d"));
        // b lost its solution on the server: the cached one goes; its photo stays (stale).
        QVERIFY(!QFile::exists(s.blobFile("b", "sol")) && !s.blobMeta.contains("b_sol"));
        QVERIFY(QFile::exists(s.blobFile("b", "img")) && s.blobMeta.contains("b_img"));
        // The cached entry still has the old updated value, while the merged item's is 5 higher.
        QVERIFY(!s.blobFresh(*s.item("b"), "img"));
        // e was deleted elsewhere: every cached file of it goes.
        QVERIFY(!QFile::exists(s.blobFile("e", "img")) && !QFile::exists(s.blobFile("e", "thumb")));
        QVERIFY(!s.blobMeta.contains("e_img") && !s.blobMeta.contains("e_thumb"));
        QVERIFY(QFile::exists(s.blobFile("a", "img")) && QFile::exists(s.blobFile("d", "img")));
    }

    void folders()
    {
        Store s;
        openStore(s, 3);
        // One folder for each case: "p" has a queued edit, "q" has none, "n" is queued and unknown
        // to the server, "x" is neither queued nor listed.
        s.folders = {kit::folder("p", "pending here"), kit::folder("q", "plain"), kit::folder("n", "new here"),
                     kit::folder("x", "gone")};
        s.queue = {{"folder", "p", {}}, {"folder", "n", {}}, {"delFolder", "r", {}}};
        s.mergeList(QJsonObject{
            {"items", QJsonArray{}},
            {"folders", QJsonArray{kit::folder("p", "server p").toJson(), kit::folder("r", "deleted here").toJson(),
                                   kit::folder("q", "server q").toJson(), kit::folder("s", "elsewhere").toJson()}},
        });
        // From the server's p, r, q, s the waiting deletion removes "r"; the queued "n" is
        // appended and "x" disappears.
        QCOMPARE(folderIds(s), (QStringList{"p", "q", "s", "n"}));
        QCOMPARE(s.folder("p")->name, QStringLiteral("pending here"));
        QCOMPARE(s.folder("q")->name, QStringLiteral("server q"));
        // "r" is recorded here though hidden from the list, since the server still holds it.
        QCOMPARE(s.serverFolders, (QSet<QString>{"p", "r", "q", "s"}));
    }

    void settings_data()
    {
        QTest::addColumn<QJsonValue>("server");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("changedHere");
        QTest::addColumn<int>("goal");        // local goal after the merge
        QTest::addColumn<int>("answers");     // today's counts after the merge
        QTest::addColumn<int>("correct");
        QTest::addColumn<bool>("upload");     // a settings operation is queued
        QTest::addColumn<bool>("onServer");

        const QJsonValue srv = QJsonObject{{"goal", 25}, {"act", QJsonObject{{"2024-05-01", QJsonArray{5, 4}}}},
                                           {"theme", "kept"}};
        QTest::newRow("server wins") << srv << false << true << 25 << 5 << 4 << false << true;
        // The queued local settings keep goal 12, but the day's counts go from 3 and 3 to the
        // server's 5 and 4.
        QTest::newRow("pending: only day counts meet") << srv << true << true << 12 << 5 << 4 << true << true;
        QTest::newRow("none on server, changed here") << QJsonValue() << false << true << 12 << 3 << 3 << true << false;
        // Untouched defaults are not worth sending, so nothing gets queued, unlike the row above.
        QTest::newRow("none on server, defaults here") << QJsonValue() << false << false << 10 << 0 << 0 << false << false;
        QTest::newRow("null on server") << QJsonValue(QJsonValue::Null) << false << false << 10 << 0 << 0 << false << false;
        // The settings operation is already queued, and the expected count of 1 shows that the
        // merge adds no second one.
        QTest::newRow("none on server, pending") << QJsonValue() << true << true << 12 << 3 << 3 << true << false;
    }
    void settings()
    {
        QFETCH(QJsonValue, server);
        QFETCH(bool, pending);
        QFETCH(bool, changedHere);
        QFETCH(int, goal);
        QFETCH(int, answers);
        QFETCH(int, correct);
        QFETCH(bool, upload);
        QFETCH(bool, onServer);

        Store s;
        openStore(s, 3);
        if (changedHere) {
            s.settings.goal = 12;
            // The pair holds answers first, then correct ones.
            s.settings.act.insert("2024-05-01", {3, 3});
        }
        if (pending)
            s.queue = {{"settings", QString(), {}}};
        QJsonObject reply{{"items", QJsonArray{}}, {"folders", QJsonArray{}}};
        if (!server.isUndefined())
            reply.insert("settings", server);
        s.mergeList(reply);

        QCOMPARE(s.settings.goal, goal);
        // A day without an entry yields a pair of zeros, which the rows with default settings
        // expect.
        const auto day = s.settings.act.value("2024-05-01");
        QCOMPARE(day.first, answers);
        QCOMPARE(day.second, correct);
        QCOMPARE(queued(s, "settings"), upload ? 1 : 0);
        QCOMPARE(s.settingsOnServer, onServer);
        // A key the app doesn't know must survive in extra when the server's settings replace the
        // local ones.
        if (onServer && !pending)
            QCOMPARE(s.settings.extra.value("theme").toString(), QStringLiteral("kept"));
    }

    // Cached files of items that no longer exist go; downloads being written stay.
    void orphans()
    {
        Store s;
        openStore(s, 3);
        // An id may contain an underscore itself, so "x_y_img" has to be split at the last one: id
        // "x_y", kind "img".
        s.items = {kit::item("a"), kit::item("x_y")};
        // "zz_img.part" stays although no item "zz" exists, because of its ending.
        const QStringList keep = {"a_img", "x_y_img", "zz_img.part", "a_thumb"};
        // These have no item behind them: "zz" and "x" are unknown ids, "noscore" has no
        // underscore to split at, and "_img" has an empty id.
        const QStringList drop = {"zz_img", "x_img", "noscore", "_img"};
        for (const QString& name : keep + drop)
            QVERIFY(writeBytes(s.blobDir() + "/" + name, "x"));
        // The reply lists no items, so without these queued changes both items would be dropped,
        // and their files with them.
        s.queue = {{"item", "a", {}}, {"item", "x_y", {}}};
        s.mergeList(QJsonObject{{"items", QJsonArray{}}, {"folders", QJsonArray{}}});
        s.persistNow();

        QCOMPARE(ids(s), (QStringList{"a", "x_y"}));
        for (const QString& name : keep)
            QVERIFY2(QFile::exists(s.blobDir() + "/" + name), qPrintable(name));
        for (const QString& name : drop)
            QVERIFY2(!QFile::exists(s.blobDir() + "/" + name), qPrintable(name));
    }
};

VEMRA_TEST_MAIN(TestMerge)
#include "test_merge.moc"
