/*
 * Checks how a Store keeps one user's notebook on disk: where the state file lies, what survives a
 * save and a load, what a damaged or very large file does, and when writes happen. The tests
 * either put bytes at the path from stateFile() and compare the fields of a store opened for that
 * user id, or fill a store and read the file after persistNow(). applyUser() only chooses the
 * user; until the state is loaded, nothing may be written for that user. Several tests hand a
 * second store the first one's file, so that only the disk can carry values across.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QStandardPaths>

#include <unistd.h>

#include "data/store.h"
#include "tests/support/storekit.h"
#include "tests/support/testmain.h"

namespace {

// Spells the path out by hand instead of asking Store, so a change of the layout on disk makes the
// tests fail rather than follow it. For id 7 the result ends in /u7/state.json.
QString stateFile(qint64 id)
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/u%1/state.json").arg(id);
}

} // namespace

class TestStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { memoryKeyring(); }

    // Qt Test calls this after every test function and every data row, also when a check failed
    // and the function returned early, so no state file is left for the next one.
    void cleanup() { clearUserData(); }

    void folders()
    {
        Store s;
        // Without a user both paths are empty, so nothing can land in a folder shared by all
        // users.
        QCOMPARE(s.dataDir(), QString());
        QCOMPARE(s.blobDir(), QString());
        s.applyUser(testUser(42));
        const QString loc = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // With an empty location the two comparisons below could still pass, on a bare /u42 at the
        // root of the file system.
        QVERIFY(!loc.isEmpty());
        QCOMPARE(s.dataDir(), loc + QStringLiteral("/u42"));
        QCOMPARE(s.blobDir(), loc + QStringLiteral("/u42/blobs"));
    }

    void roundTrip()
    {
        Store a;
        openStore(a, 7);
        Item it;
        it.id = QStringLiteral("i1");
        it.title = QStringLiteral("이차방정식");
        // The stamp does not fit in 32 bits, and its last three digits would be lost if it were
        // kept in whole seconds.
        it.updated = 1700000000123;
        it.blobs = {{QStringLiteral("img"), QStringLiteral("image/jpeg")}, {QStringLiteral("thumb"), QStringLiteral("image/png")}};
        it.extra.insert(QStringLiteral("future"), QJsonObject{{"x", 1}});
        Item plain;
        plain.id = QStringLiteral("i2");
        a.items = {it, plain};
        Folder fo;
        fo.id = QStringLiteral("f1");
        fo.name = QStringLiteral("수학");
        fo.extra.insert(QStringLiteral("color"), QStringLiteral("red"));
        a.folders = {fo};
        a.settings.goal = 25;
        a.settings.act.insert(QStringLiteral("2024-05-01"), {4, 3});
        a.current = {QStringLiteral("item"), QStringLiteral("i1"), {QStringLiteral("img")}};
        // The running operation is held in current, outside the queue, with inflight pointing at
        // it. The save has to add it: one in flight and two queued make the three operations
        // checked after the reload.
        a.inflight = &a.current;
        a.queue = {{QStringLiteral("delFolder"), QStringLiteral("f9"), {}},
                   {QStringLiteral("settings"), QString(), {}}};
        // The second item maps to an empty set on purpose. An item known to have no photos differs
        // from an id that is absent, and the contains() check after the reload tells the two
        // apart.
        a.serverKinds = {{QStringLiteral("i1"), {QStringLiteral("img"), QStringLiteral("thumb")}},
                         {QStringLiteral("i2"), {}}};
        a.serverFolders = {QStringLiteral("f1")};
        a.settingsOnServer = true;
        // The quotes belong to the ETag itself, so they must be escaped in the JSON and come back
        // as part of the bytes.
        a.blobMeta.insert(QStringLiteral("i1_img"), {QByteArray("\"etag-1\""), 1700000000123});
        a.lastPull = 1700000009999;
        a.lastSubject = QStringLiteral("수학");
        a.lastFolder = QStringLiteral("f1");
        // The file is read on the next line, so persistNow() must have finished the write when it
        // returns.
        a.persistNow();

        const QByteArray bytes = fileBytes(stateFile(7));
        // Compact JSON has no line breaks, and one inside a text is written as an escape, so a raw
        // one would mean indented output.
        QVERIFY(!bytes.contains('\n'));
        const QJsonObject root = QJsonDocument::fromJson(bytes).object();
        // A new top-level member in the state has to raise this count.
        QCOMPARE(root.keys().size(), 11);
        // The operation in flight already stands first in the file, so its place does not depend
        // on the loader.
        QCOMPARE(root.value("queue").toArray().first().toObject().value("id").toString(), QStringLiteral("i1"));

        Store b;
        openStore(b, 7);
        QCOMPARE(b.items.size(), 2);
        QCOMPARE(b.items[0].toMeta(), it.toMeta());
        QCOMPARE(b.items[0].blobs, it.blobs);
        QCOMPARE(b.items[1].id, QStringLiteral("i2"));
        QCOMPARE(b.folders.size(), 1);
        QCOMPARE(b.folders[0].toJson(), fo.toJson());
        QCOMPARE(b.settings.toJson(), a.settings.toJson());
        // The operation in flight comes back first, to be sent again.
        QCOMPARE(b.queue.size(), 3);
        QCOMPARE(b.queue[0].type, QStringLiteral("item"));
        QCOMPARE(b.queue[0].up, QSet<QString>{QStringLiteral("img")});
        QCOMPARE(b.queue[1].id, QStringLiteral("f9"));
        QCOMPARE(b.queue[2].type, QStringLiteral("settings"));
        // The new session has no request running; the operation that was in flight is now an
        // ordinary queue entry.
        QVERIFY(!b.inflight);
        QCOMPARE(b.serverKinds, a.serverKinds);
        QVERIFY(b.serverKinds.contains(QStringLiteral("i2")));
        QCOMPARE(b.serverFolders, a.serverFolders);
        QCOMPARE(b.settingsOnServer, true);
        QCOMPARE(b.blobMeta, a.blobMeta);
        QCOMPARE(b.lastPull, a.lastPull);
        QCOMPARE(b.lastSubject, a.lastSubject);
        QCOMPARE(b.lastFolder, a.lastFolder);
    }

    // A file that parses but holds values of the wrong type is not unreadable: bad entries are
    // dropped, bad fields fall back to defaults, and the rest is loaded.
    void lenientLoad()
    {
        // Of the five items, the empty id, the missing id and the number 5 are dropped, which
        // leaves the two with id a. Of the two folders only f has an id.
        QVERIFY(writeBytes(stateFile(3), R"({
            "items": [{"id": ""}, {"title": "no id"}, 5, {"id": "a", "title": "one"}, {"id": "a", "title": "two"}],
            "folders": [{"name": "no id"}, {"id": "f"}],
            "settings": "not an object",
            "queue": [{"id": "x"}, {"type": "item"}, {"type": "delItem", "id": "d", "up": "nope"}, 7],
            "serverKinds": {"a": 5, "b": ["img"]},
            "serverFolders": "nope",
            "settingsOnServer": "true",
            "blobMeta": {"a_img": ["e1", 12.9], "a_sol": "nope"},
            "lastPull": "123"
        })"));
        Store s;
        openStore(s, 3);
        QCOMPARE(s.items.size(), 2); // duplicates are kept as they are
        QCOMPARE(s.items[1].title, QStringLiteral("two"));
        QCOMPARE(s.folders.size(), 1);
        QCOMPARE(s.settings.toJson(), Settings::defaults().toJson());
        // An operation needs a type but no id: the entry with only an id and the number 7 go, the
        // other two stay.
        QCOMPARE(s.queue.size(), 2);
        QCOMPARE(s.queue[0].type, QStringLiteral("item"));
        QCOMPARE(s.queue[0].id, QString());
        QVERIFY(s.queue[1].up.isEmpty());
        // value() also gives an empty set for a missing key, so it takes the contains() below to
        // prove that the key was kept although 5 is no list of kinds.
        QCOMPARE(s.serverKinds.value(QStringLiteral("a")), QSet<QString>());
        QVERIFY(s.serverKinds.contains(QStringLiteral("a")));
        QVERIFY(s.serverFolders.isEmpty());
        // The text "true" is not the boolean true, just as the text "123" is not a number for
        // lastPull; neither is converted.
        QCOMPARE(s.settingsOnServer, false);
        // The stamp 12.9 is cut to 12, not rounded to 13.
        QCOMPARE(s.blobMeta.value(QStringLiteral("a_img")), std::make_pair(QByteArray("e1"), qint64(12)));
        // value() builds this same pair for a missing key, so the check holds whether the bad
        // entry was skipped or stored empty.
        QCOMPARE(s.blobMeta.value(QStringLiteral("a_sol")), std::make_pair(QByteArray(), qint64(0)));
        QCOMPARE(s.lastPull, 0);
        QVERIFY(!s.unreadState());
    }

    // A state file that cannot be read: the user hears of it, the file is kept under
    // another name, the session saves new work, and no photo of the unread notebook is
    // removed as an orphan.
    void unreadableState_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("folder"); // a folder where the file should be
        QTest::addColumn<bool>("locked"); // no read permission
        QTest::newRow("not JSON") << QByteArray(R"({"items": [{"id": "a")") << false << false;
        QTest::newRow("not an object") << QByteArray(R"([{"id": "a"}])") << false << false;
        QTest::newRow("empty") << QByteArray() << false << false;
        QTest::newRow("cannot be opened") << QByteArray() << true << false;
        QTest::newRow("no read permission") << QByteArray(R"({"items":[{"id":"a"}]})") << false << true;
    }
    void unreadableState()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, folder);
        QFETCH(bool, locked);
        if (locked && geteuid() == 0)
            QSKIP("root reads any file");
        const QString path = stateFile(13);
        // mkpath() creates state.json itself as a folder on the way to its child.
        if (folder)
            QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
        else
            QVERIFY(writeBytes(path, bytes));
        if (locked)
            QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        // The name joins an item id and a photo kind. With the model empty after the failed load,
        // no record lists item a, so its photo looks like an orphan.
        const QString photo = QFileInfo(path).path() + QStringLiteral("/blobs/a_img");
        QVERIFY(writeBytes(photo, "photo of the unread notebook"));

        Store s;
        s.applyUser(testUser(13));
        // The store is opened in separate steps so that the spy listens before load() runs;
        // otherwise the toast would be missed.
        QSignalSpy toasts(&s, &Store::toast);
        s.load();
        const QString msg = QStringLiteral("저장된 노트를 읽지 못했어요. 파일은 따로 보관해 두었어요");
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first().first().toString(), msg);
        QCOMPARE(s.syncState, Store::Error);
        QCOMPARE(s.syncMessage, msg);
        // The session counts as loaded although nothing could be read, and the save of new work
        // further down relies on that.
        QVERIFY(s.unreadState() && s.loaded());
        QVERIFY(s.items.isEmpty());

        // AllEntries is needed because in the folder row the entry set aside is itself a folder.
        const QStringList aside = QDir(QFileInfo(path).path()).entryList({"state-unreadable-*"}, QDir::AllEntries);
        QCOMPARE(aside.size(), 1);
        const QString kept = QFileInfo(path).path() + "/" + aside.first();
        QCOMPARE(QFileInfo(kept).isDir(), folder);
        // The content can be compared only where the entry is a file that this process may read.
        if (!folder && !locked)
            QCOMPARE(fileBytes(kept), bytes);

        // New work is saved; a pull finds nothing to clean and the error stays shown.
        s.saveItem(kit::item("new"), true, {{"img", kit::jpeg("n")}});
        // The server's list names exactly the item the store has, so the merge drops no record.
        // The photo of item a, unknown to both sides, is what a careless clean-up would remove.
        s.mergeList(QJsonObject{{"items", QJsonArray{kit::itemJson(*s.item("new"))}}, {"folders", QJsonArray{}}});
        s.persistNow();
        QVERIFY(!s.unsaved());
        QCOMPARE(Item::fromJson(QJsonDocument::fromJson(fileBytes(path)).object().value("items")[0].toObject()).id,
                 QStringLiteral("new"));
        QCOMPARE(fileBytes(photo), QByteArray("photo of the unread notebook"));
        QVERIFY(QFileInfo::exists(kept));
        Api::I().setToken(QStringLiteral("t"), false);
        s.queue.clear(); // nothing to send: the sync settles at once
        s.step();
        QCOMPARE(s.syncState, Store::Error);
        QCOMPARE(s.syncMessage, msg);
        // Api::I() is reached without the store, so the token set above would stay for later tests
        // unless it is taken back.
        Api::I().setToken(QString(), false);

        // The next session reads the new file and cleans as usual.
        openStore(s, 14);
        // Going through user 14 first leaves user 13, so this is a fresh load of the file saved
        // above.
        openStore(s, 13);
        QVERIFY(!s.unreadState());
        QCOMPARE(s.items.size(), 1);
        // The same merge as before, now on a state that was read: the orphaned photo goes with the
        // next save, while the file set aside stays.
        s.mergeList(QJsonObject{{"items", QJsonArray{kit::itemJson(*s.item("new"))}}, {"folders", QJsonArray{}}});
        s.persistNow();
        QVERIFY(!QFileInfo::exists(photo));
        QVERIFY(QFileInfo::exists(kept));
    }

    // A user whose state was never read in this session never gets the empty model
    // written over the real notebook and its unsent queue.
    void neverWritesUnloaded()
    {
        // One item and one unsent operation, so writing an empty model over the file would change
        // its bytes.
        const QByteArray real = R"({"items":[{"id":"keep"}],"queue":[{"type":"item","id":"keep","up":[]}]})";
        QVERIFY(writeBytes(stateFile(5), real));

        Store s;
        s.applyUser(testUser(5)); // e.g. an unverified user on the verification page
        s.persist();
        // The timer starts even though the state was not loaded. It is the write that is refused,
        // which is why the file is compared after persistNow().
        QVERIFY(s.saveTimer.isActive());
        s.persistNow();
        QCOMPARE(fileBytes(stateFile(5)), real);
        s.dropSession(); // e.g. a 401 before the session was opened
        QCOMPARE(fileBytes(stateFile(5)), real);

        // Another account taking over a loaded session: the first one's notebook goes
        // to its own file, and none of it to the newcomer's.
        openStore(s, 5);
        // No persist() follows these edits, so the subject found in user 5's file below can only
        // have been written by the switch in applyUser().
        s.lastSubject = QStringLiteral("국어");
        s.lastFolder = QStringLiteral("f5");
        s.applyUser(testUser(6));
        QVERIFY(s.items.isEmpty() && s.queue.isEmpty());
        s.persistNow();
        // User 6 is applied but not loaded, so persistNow() must not leave even an empty notebook
        // behind.
        QVERIFY(!QFile::exists(stateFile(6)));
        const QJsonObject five = QJsonDocument::fromJson(fileBytes(stateFile(5))).object();
        QCOMPARE(five.value("lastSubject").toString(), QStringLiteral("국어"));
        QCOMPARE(five.value("queue").toArray().size(), 1);
        // The newcomer's first notebook starts without the other's last choices.
        openStore(s, 6);
        QVERIFY(s.lastSubject.isEmpty() && s.lastFolder.isEmpty());
    }

    // Follows a delayed write: persist() starts or restarts the timer, unsaved() stays true until
    // the write is confirmed, and persistNow() cuts the wait short.
    void saveTimer()
    {
        Store s;
        openStore(s, 8);
        QVERIFY(s.unsaved() == false);
        s.persist();
        QTest::qWait(100);
        s.lastSubject = QStringLiteral("과학");
        s.persist(); // restarts the wait: one write, 400 ms after the last edit
        // After the 100 ms wait, a timer that had not been restarted would have at most 300 of its
        // 400 ms left, so more than 300 proves the restart.
        QVERIFY(s.saveTimer.remainingTime() > 300);
        QVERIFY(!QFile::exists(stateFile(8)));
        QVERIFY(s.unsaved());
        // The macro runs the event loop while it waits; without that the timer could not fire.
        QTRY_VERIFY_WITH_TIMEOUT(!s.unsaved(), 2000); // once the writer's word is back
        QVERIFY(QFile::exists(stateFile(8)));
        QVERIFY(fileBytes(stateFile(8)).contains("과학"));

        s.lastSubject = QStringLiteral("사회");
        s.persist();
        s.persistNow(); // writes at once and cancels the pending write
        QVERIFY(!s.saveTimer.isActive());
        QVERIFY(fileBytes(stateFile(8)).contains("사회"));

        Store out; // signed out: nothing to write, no timer
        out.persist();
        QVERIFY(!out.saveTimer.isActive());
    }

    // Writes happen on their own thread, in order, the last one winning; a store that
    // goes away (the program quits) first finishes the write it handed over.
    void writesInOrder()
    {
        {
            // The inner scope destroys the store while writes may still be waiting, so the file
            // read afterwards shows what its end let finish.
            Store s;
            openStore(s, 15);
            for (int n = 1; n <= 30; ++n) {
                s.lastSubject = QString::number(n);
                s.persist();
                // Thirty writes are handed over without waiting for any of them. If an earlier one
                // overtook the last, the file would hold a number below 30.
                s.persistAsync();
            }
        }
        QCOMPARE(QJsonDocument::fromJson(fileBytes(stateFile(15))).object().value("lastSubject").toString(),
                 QStringLiteral("30"));
        Store s;
        openStore(s, 15);
        QCOMPARE(s.lastSubject, QStringLiteral("30"));
        QVERIFY(!s.unsaved());
    }

    // A large file is read in parts on several threads; what comes out is what one
    // whole parse gives, texts that look like JSON included, and a flaw anywhere still
    // makes the file unreadable.
    void largeFile()
    {
        Store a;
        openStore(a, 16);
        for (int i = 0; i < 3000; ++i) {
            // Quotes, brackets, braces and a backslash right before the closing quote would
            // mislead a splitter that counts brackets without following strings and escapes.
            Item it = kit::item(QStringLiteral("i%1").arg(i), QStringLiteral("제목 \"%1\", [x], {y}: z\\").arg(i), {"img"});
            // Repeating 0 to 6 times makes the items differ in length and leaves every seventh
            // memo empty.
            it.memo = QStringLiteral("줄\n바꿈\t탭 \u00e9 😀 ").repeated(i % 7);
            it.extra.insert(QStringLiteral("later"), QJsonObject{{"a", QJsonArray{1, "]", QJsonObject{{"}", ","}}}}});
            a.items.append(it);
            a.serverKinds.insert(it.id, {QStringLiteral("img")});
            a.blobMeta.insert(Store::bkey(it.id, "img"), {"\"e,]\"", i});
        }
        a.folders = {kit::folder("f1", "폴더, [1]")};
        a.queue = {{"item", "i1", {"img"}}};
        a.lastSubject = QStringLiteral("수학");
        a.persistNow();
        const QByteArray bytes = fileBytes(stateFile(16));
        // Guards the premise of the test: the file has to be large for reading in parts to come
        // into play.
        QVERIFY(bytes.size() > 512 * 1024);

        Store b;
        openStore(b, 16);
        QCOMPARE(b.items.size(), 3000);
        QVERIFY(!b.unreadState());
        b.persistNow();
        // Saving the reloaded model must give the same bytes, which compares all saved fields at
        // once, order included.
        QCOMPARE(fileBytes(stateFile(16)), bytes);

        // The search starts at the middle, and adding 1 puts cut between the closing brace and the
        // comma. No match gives -1 + 1 = 0, which the next check catches.
        const qsizetype cut = bytes.indexOf("},{\"answer\"", bytes.size() / 2) + 1; // between two items
        QVERIFY(cut > 1);
        // Three flaws, each on a fresh copy: a doubled comma between two items, a stray x just
        // before an item's closing brace, and a file that lacks the last brace of the root.
        for (const QByteArray& broken : {QByteArray(bytes).insert(cut, ","), QByteArray(bytes).insert(cut - 1, "x"),
                                         bytes.left(bytes.size() - 1)}) {
            QVERIFY(writeBytes(stateFile(16), broken));
            Store c;
            openStore(c, 16);
            QVERIFY(c.unreadState());
            QVERIFY(c.items.isEmpty());
            // cleanup() runs only after the whole function, so each flaw needs its own clearing
            // here.
            clearUserData();
        }
    }

    // A key written a second time with escapes is the same key to the parser, which
    // keeps the last one; a large file read in parts keeps the same.
    void largeFileEscapedKeys_data()
    {
        QTest::addColumn<QByteArray>("members"); // @A a large list of items, @B a small one
        QTest::newRow("escaped after") << QByteArray(R"("items":@A,"lastSubject":"s","it\u0065ms":@B)");
        // The reverse order: the large list comes last, so its 3000 ids are expected and b1 is
        // not.
        QTest::newRow("escaped before") << QByteArray(R"("it\u0065ms":@B,"items":@A,"lastPull":3)");
        QTest::newRow("escaped only") << QByteArray(R"("lastPull":5,"\u0069tems":@A)");
        QTest::newRow("escaped table")
            << QByteArray(R"("items":@A,"serverKinds":{"x":["img"]},"server\u004binds":{"y":["sol"]})");
        QTest::newRow("escaped other key") << QByteArray(R"("items":@A,"lastSubject":"a","lastSubj\u0065ct":"b")");
    }
    void largeFileEscapedKeys()
    {
        QFETCH(QByteArray, members);
        QJsonArray large, small;
        for (int i = 0; i < 3000; ++i)
            large.append(kit::itemJson(kit::item(QStringLiteral("a%1").arg(i), QStringLiteral("긴 제목 ").repeated(8))));
        small.append(kit::itemJson(kit::item(QStringLiteral("b1"))));
        // The text is put together by hand because a QJsonObject cannot hold the same key twice.
        const QByteArray bytes = '{' +
                                 members.replace("@A", QJsonDocument(large).toJson(QJsonDocument::Compact))
                                     .replace("@B", QJsonDocument(small).toJson(QJsonDocument::Compact)) +
                                 '}';
        QVERIFY(bytes.size() > 512 * 1024);
        QVERIFY(writeBytes(stateFile(17), bytes));

        // What one whole parse reads.
        const QJsonObject whole = QJsonDocument::fromJson(bytes).object();
        // The expected ids come from Qt's own parser, so the rows need no column for the result.
        QStringList ids;
        for (const QJsonValue& v : whole.value("items").toArray())
            ids << v.toObject().value("id").toString();
        // Two empty lists would compare equal and prove nothing.
        QVERIFY(!ids.isEmpty());

        Store s;
        openStore(s, 17);
        QVERIFY(!s.unreadState());
        QStringList got;
        for (const Item& it : s.items)
            got << it.id;
        QCOMPARE(got, ids);
        QCOMPARE(QStringList(s.serverKinds.keys()), whole.value("serverKinds").toObject().keys());
        QCOMPARE(s.lastSubject, whole.value("lastSubject").toString());
        QCOMPARE(s.lastPull, whole.value("lastPull").toInteger());
    }

    void saveFailure()
    {
        Store s;
        openStore(s, 9);
        // This must come after openStore(), or the load would already meet the folder and treat
        // the state as unreadable.
        QDir().mkpath(stateFile(9) + QStringLiteral("/blocked")); // state.json cannot be replaced
        QSignalSpy toasts(&s, &Store::toast);
        s.persist();
        s.persistNow();
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first().first().toString(), QStringLiteral("변경 내용을 저장하지 못했어요"));
        QCOMPARE(s.syncState, Store::Error);
        QCOMPARE(s.syncMessage, QStringLiteral("변경 내용을 저장하지 못했어요"));
        QVERIFY(s.unsaved());

        QDir(stateFile(9)).removeRecursively();
        s.persistNow();
        QVERIFY(!s.unsaved());
        QVERIFY(QFileInfo(stateFile(9)).isFile());
        // The save that succeeded adds no toast, so the count is still the one from the failure.
        QCOMPARE(toasts.size(), 1);
    }

    void reachability()
    {
        Store s;
        QSignalSpy sync(&s, &Store::syncChanged);
        s.reachability(QNetworkInformation::Reachability::Disconnected);
        QCOMPARE(s.syncState, Store::Idle); // signed out: ignored
        QCOMPARE(sync.size(), 0);

        openStore(s, 11);
        // Both values are set by hand so that a change shows. Going offline must clear the
        // message, while the backoff stays at 40 through the unclear states and drops to 5 only
        // with Online.
        s.syncMessage = QStringLiteral("old");
        s.backoff = 40;
        s.reachability(QNetworkInformation::Reachability::Disconnected);
        QCOMPARE(s.syncState, Store::Offline);
        QCOMPARE(s.syncMessage, QString());
        QCOMPARE(sync.size(), 1);
        for (auto r : {QNetworkInformation::Reachability::Unknown, QNetworkInformation::Reachability::Local,
                       QNetworkInformation::Reachability::Site}) {
            s.reachability(r);
            QCOMPARE(s.backoff, 40);
        }
        s.reachability(QNetworkInformation::Reachability::Online);
        QCOMPARE(s.backoff, 5);
    }

    void openSession()
    {
        QVERIFY(writeBytes(stateFile(12), R"({"items":[{"id":"x"}]})"));
        Store s;
        s.applyUser(testUser(12));
        // Attached after applyUser(), so that only the signals of openSession() are counted.
        QSignalSpy changed(&s, &Store::changed);
        s.openSession();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(s.items.size(), 1);
        QVERIFY(s.pollTimer.isActive());
        // In milliseconds: a poll every two minutes.
        QCOMPARE(s.pollTimer.interval(), 120000);
        QVERIFY(QFileInfo(s.blobDir()).isDir());
    }
};

VEMRA_TEST_MAIN(TestStore)
#include "test_store.moc"
