/*
 * Checks the edits a Store makes in memory and the traces they leave: folder and item lookups,
 * time stamps, photo files, blobMeta and the queue of operations for the server. The tests fill
 * the public lists directly or through the save and delete calls, then compare the model, the
 * files on disk and the queued operations. Photo files of dropped or deleted records go only once
 * a state that no longer lists them is written, so those tests call persistNow() before they look.
 * Many clear the queue halfway, so that only the last edit is counted.
 */
#include <QJsonArray>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>

#include <csignal>

#include <sys/resource.h>

#include "data/store.h"
#include "tests/support/storefixture.h"
#include "tests/support/testmain.h"

namespace {

// With the default parent the folder gets an empty parentId, which is what kids(QString()) lists
// as the top level.
Folder fo(const char* id, const QString& name, const char* parent = "")
{
    Folder f;
    f.id = QString::fromLatin1(id);
    f.name = name;
    f.parentId = QString::fromLatin1(parent);
    return f;
}

// The pairs are photo kind and MIME type. They only fill the record's map; no photo file is
// written, so a test that needs the bytes has to save or write them itself.
Item itemWith(const char* id, std::initializer_list<std::pair<const char*, const char*>> blobs = {})
{
    Item it;
    it.id = QString::fromLatin1(id);
    for (const auto& [k, m] : blobs)
        it.blobs.insert(QString::fromLatin1(k), QString::fromLatin1(m));
    return it;
}

// Copies the names out at once, because the pointers lead into Store::folders and may dangle after
// that list changes.
QStringList names(const QList<Folder*>& list)
{
    QStringList out;
    for (const Folder* f : list)
        out << f->name;
    return out;
}

// Files of the process cannot grow past a few bytes while it lives: a full disk, also
// for a test that runs as root.
class FileSizeLimit
{
public:
    // The limit holds for the whole process, other threads included, so its scope should cover
    // nothing but the write that is meant to fail.
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Growing a file past the limit raises SIGXFSZ, which by default ends the process. With
        // the signal ignored, the write fails with an error instead, as the code under test
        // expects.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit small = m_old;
        // Only the soft limit is lowered. A process without privileges cannot raise a hard limit
        // again, so the destructor could not restore the old value.
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }
    // A copy would restore the old limit at the end of its own scope, perhaps while the first
    // object still needs the small one.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
};

// Both photos are a signature followed by readable filler: enough to tell the type and to tell
// them apart, but not images that could be decoded.
const QByteArray PNG("\x89PNG\r\n\x1a\n-png-bytes", 19);
const QByteArray JPEG("\xFF\xD8\xFF\xE0-jpeg-bytes", 15);

} // namespace

class TestStoreEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { memoryKeyring(); }

    void cleanup() { clearUserData(); }

    // One tree with the awkward cases: a child listed before its parent, a parent
    // that is gone, a loop, names that only sort right by their numbers.
    void folderQueries()
    {
        // No user is applied and nothing is loaded; these queries work on the folders list alone.
        Store s;
        s.folders = {
            fo("g1", QStringLiteral("심화"), "c1"),
            fo("u10", QStringLiteral("단원 10")),
            fo("c1", QStringLiteral("기본"), "u2"),
            fo("u2", QStringLiteral("단원 2")),
            fo("u1", QStringLiteral("단원 1")),
            fo("lost", QStringLiteral("고아"), "gone"),
            fo("x", QStringLiteral("엑스"), "y"),
            fo("y", QStringLiteral("와이"), "x"),
        };

        // Plain text order would put 단원 10 before 단원 2. The orphan and the two folders of the loop
        // are absent, because their parentId is set even though it leads to no top-level folder.
        QCOMPARE(names(s.kids(QString())), (QStringList{"단원 1", "단원 2", "단원 10"}));
        QCOMPARE(names(s.kids(QStringLiteral("u2"))), QStringList{"기본"});
        QVERIFY(s.kids(QStringLiteral("nope")).isEmpty());
        QCOMPARE(s.kids(QStringLiteral("c1")).first(), &s.folders[0]); // points into the list

        // The start is part of the set, and g1 is found through c1 although it stands before c1 in
        // the list.
        QCOMPARE(s.descendants(QStringLiteral("u2")), (QSet<QString>{"u2", "c1", "g1"}));
        QCOMPARE(s.descendants(QStringLiteral("g1")), QSet<QString>{"g1"});
        // x and y are each other's parent, so the search has to stop at ids it already holds.
        QCOMPARE(s.descendants(QStringLiteral("x")), (QSet<QString>{"x", "y"}));
        // The id itself is returned even if no such folder exists.
        QCOMPARE(s.descendants(QStringLiteral("nope")), QSet<QString>{"nope"});

        QCOMPARE(s.folderNames(QStringLiteral("g1")), (QStringList{"단원 2", "기본", "심화"}));
        QCOMPARE(s.folderPath(QStringLiteral("g1")), QStringLiteral("단원 2 / 기본 / 심화"));
        // A parent that is gone simply ends the path, so the orphan is named alone.
        QCOMPARE(s.folderNames(QStringLiteral("lost")), QStringList{"고아"});
        const QStringList loop = s.folderNames(QStringLiteral("x"));
        // The climb through a loop stops at 100 names. They run from the top down, so the start,
        // x, comes last. Climbing gives x on odd steps and y on even ones, so the hundredth, y,
        // comes first.
        QCOMPARE(loop.size(), 100);
        QCOMPARE(loop.last(), QStringLiteral("엑스"));
        QCOMPARE(loop.first(), QStringLiteral("와이"));
        QVERIFY(s.folderNames(QString()).isEmpty());
        QCOMPARE(s.folderPath(QStringLiteral("nope")), QString());

        QVERIFY(!s.folder(QString()));
        QCOMPARE(s.folder(QStringLiteral("u1")), &s.folders[4]);
    }

    void choicesAndDue()
    {
        Store s;
        s.settings.subjects = {QStringLiteral("수학"), QStringLiteral("수학")};
        s.settings.errTypes = {QStringLiteral("계산 실수")};
        Item a = itemWith("a"), b = itemWith("b"), c = itemWith("c"), d = itemWith("d");
        a.subject = QStringLiteral("영어");
        b.subject = QStringLiteral("수학");
        c.subject = QStringLiteral("영어");
        a.errType = QStringLiteral("헷갈림");
        b.errType = QStringLiteral("계산 실수");
        const qint64 now = nowMs();
        a.nextReview = 0;                 // new: due at once
        b.nextReview = now - 1000;        // overdue
        c.nextReview = now + 86400000;    // tomorrow
        d.nextReview = now - 1000;
        d.status = QStringLiteral("mastered"); // never due
        s.items = {a, b, c, d};

        // The settings come first, with their repeat removed, and the items then add what is not
        // listed yet: 영어 once, although a and c both have it.
        QCOMPARE(s.subjects(), (QStringList{"수학", "영어"}));
        QCOMPARE(s.errTypes(), (QStringList{"계산 실수", "헷갈림"}));
        QCOMPARE(s.dueCount(), 2);
    }

    // The rows pair touch with a created of 0, which means not set yet. A created that is set is
    // kept; a zero one takes whatever value updated ends up with, so 5 for the untouched new item.
    void saveItemStamps_data()
    {
        QTest::addColumn<bool>("touch");
        QTest::addColumn<qint64>("created");
        QTest::addColumn<qint64>("updated");
        QTest::addColumn<bool>("updatedNow");
        QTest::addColumn<qint64>("createdOut"); // -1: the new updated value

        QTest::newRow("touched, new") << true << qint64(0) << qint64(5) << true << qint64(-1);
        QTest::newRow("touched, old") << true << qint64(7) << qint64(9) << true << qint64(7);
        QTest::newRow("untouched, new") << false << qint64(0) << qint64(5) << false << qint64(5);
        // With both stamps at 0 there is nothing to take over, so created stays 0.
        QTest::newRow("untouched, never") << false << qint64(0) << qint64(0) << false << qint64(0);
    }

    void saveItemStamps()
    {
        QFETCH(bool, touch);
        QFETCH(qint64, created);
        QFETCH(qint64, updated);
        QFETCH(bool, updatedNow);
        QFETCH(qint64, createdOut);

        Store s;
        openStore(s, 1);
        Item it = itemWith("i");
        it.created = created;
        it.updated = updated;
        QSignalSpy changed(&s, &Store::changed);
        // Taking the time on both sides of the call bounds the new stamp without knowing its exact
        // millisecond.
        const qint64 before = nowMs();
        s.saveItem(it, touch);
        const Item& got = s.items.at(0);
        if (updatedNow)
            QVERIFY(got.updated >= before && got.updated <= nowMs());
        else
            QCOMPARE(got.updated, updated);
        QCOMPARE(got.created, createdOut < 0 ? got.updated : createdOut);
        // The checks from here on hold for the untouched rows too: touch governs the stamps, not
        // whether the edit is announced, saved and queued.
        QCOMPARE(changed.size(), 1);
        QVERIFY(s.saveTimer.isActive());
        QCOMPARE(queued(s, QStringLiteral("item"), QStringLiteral("i")), 1);
    }

    // Bytes that match no known signature count as JPEG, which is what the last six rows expect.
    void mimeSniffing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("mime");

        QTest::newRow("jpeg") << JPEG << "image/jpeg";
        QTest::newRow("png") << PNG << "image/png";
        // The length is given because the zero bytes would otherwise end the literal after five
        // characters.
        QTest::newRow("webp") << QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16) << "image/webp";
        QTest::newRow("gif") << QByteArray("GIF89a\x01\0") << "image/gif";
        // Two near misses in one: FF alone does not make a JPEG, and GIF8 does not count when it
        // starts at the third byte.
        QTest::newRow("FF not followed by D8") << QByteArray("\xFF\x00GIF8", 6) << "image/jpeg";
        // The text has 11 bytes. The mark WEBP would fill bytes 8 to 11, so the last letter is
        // missing and a comparison must not run past the end.
        QTest::newRow("WebP needs 12 bytes") << QByteArray("RIFF1234WEB") << "image/jpeg";
        QTest::newRow("RIFF of another kind") << QByteArray("RIFF1234WAVEfmt ") << "image/jpeg";
        QTest::newRow("PNG not at the start") << QByteArray("xx\x89PNG") << "image/jpeg";
        QTest::newRow("text") << QByteArray("hello") << "image/jpeg";
        QTest::newRow("one byte") << QByteArray("\x89") << "image/jpeg";
    }

    // The type comes from the bytes, whatever the item claimed before.
    void mimeSniffing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, mime);
        Store s;
        openStore(s, 2);
        s.saveItem(itemWith("i", {{"img", "image/gif"}}), true, {{QStringLiteral("img"), bytes}});
        QCOMPARE(s.items.at(0).blobs.value(QStringLiteral("img")), mime);
        QCOMPARE(s.readBlob(QStringLiteral("i"), QStringLiteral("img")), bytes);
    }

    void saveItemPhotos()
    {
        Store s;
        openStore(s, 3);
        // The stored version lists a solution photo the new one drops; "img" is kept
        // without new bytes, "thumb" arrives new, "orig" comes as empty bytes.
        s.saveItem(itemWith("i", {{"img", "image/png"}, {"sol", "image/png"}}), true,
                   {{QStringLiteral("img"), PNG}, {QStringLiteral("sol"), PNG}});
        // The neighbours show whether the second save replaces the item in place or moves it to an
        // end of the list.
        s.items.prepend(itemWith("before"));
        s.items.append(itemWith("after"));
        s.queue.clear();
        const QString sol = s.blobFile(QStringLiteral("i"), QStringLiteral("sol"));
        QVERIFY(QFile::exists(sol));

        // Without the pause both saves could fall into the same millisecond, and the kept photo
        // would look fresh even if nothing had carried it over.
        QTest::qWait(2); // a later updated value
        Item next = s.items.at(1);
        next.blobs.remove(QStringLiteral("sol"));
        next.title = QStringLiteral("새 제목");
        s.saveItem(next, true, {{QStringLiteral("thumb"), JPEG}, {QStringLiteral("orig"), QByteArray()}});
        // The state on disk still lists the photo at this point, and a restart now would load that
        // state and want the file.
        QVERIFY(QFile::exists(sol)); // until a state that no longer lists it is on disk
        s.persistNow();

        QCOMPARE(s.items.size(), 3);
        const Item& got = s.items.at(1); // same place in the list
        QCOMPARE(got.title, QStringLiteral("새 제목"));
        // img keeps its type without new bytes, thumb gets its type from the bytes, and orig is
        // neither listed nor written because empty bytes do not count as a photo.
        QCOMPARE(got.blobs, (QMap<QString, QString>{{"img", "image/png"}, {"thumb", "image/jpeg"}}));
        QVERIFY(!QFile::exists(sol));
        QVERIFY(!s.blobMeta.contains(QStringLiteral("i_sol")));
        QVERIFY(!QFile::exists(s.blobFile(QStringLiteral("i"), QStringLiteral("orig"))));
        QCOMPARE(s.readBlob(QStringLiteral("i"), QStringLiteral("thumb")), JPEG);
        // A photo added here has no ETag yet; its stamp is the updated value of the version it
        // came with.
        QCOMPARE(s.blobMeta.value(QStringLiteral("i_thumb")), std::make_pair(QByteArray(), got.updated));
        // The unchanged photo stays fresh for the new version.
        QVERIFY(s.blobFresh(got, QStringLiteral("img")));
        QVERIFY(s.blobFresh(got, QStringLiteral("thumb")));
        QCOMPARE(s.queue.size(), 1);
        // Only the new kind is uploaded: img did not change and sol is gone.
        QCOMPARE(s.queue.at(0).up, QSet<QString>{QStringLiteral("thumb")});
    }

    // Photos that cannot be written (a full disk) are reported; the record keeps the
    // photo it had for each of those kinds, and nothing queued tells the server of a
    // photo that is new or gone.
    void photoWriteFails()
    {
        Store s;
        openStore(s, 4);
        // sol is listed without any file, while img is really saved. Together with the new thumb
        // below, the failing write meets a photo with a file, one with only an entry, and one with
        // neither.
        s.saveItem(itemWith("i", {{"sol", "image/png"}}), true, {{QStringLiteral("img"), PNG}});
        s.persistNow();
        s.queue.clear();
        const QString img = s.blobFile(QStringLiteral("i"), QStringLiteral("img"));
        QCOMPARE(fileBytes(img), PNG);

        Item next = s.items.at(0);
        next.title = QStringLiteral("새 제목");
        next.blobs.insert(QStringLiteral("thumb"), QStringLiteral("image/jpeg")); // listed by the caller
        QStringList failed;
        {
            // Four bytes are fewer than the photo has, so no write can complete. The inner scope
            // lifts the limit again before persistNow() has to write the state file.
            const FileSizeLimit full(4);
            failed = s.saveItem(next, true, {{QStringLiteral("img"), JPEG}, {QStringLiteral("thumb"), JPEG},
                                             {QStringLiteral("sol"), JPEG}});
        }
        // Sorting frees the comparison from the order in which the kinds were tried.
        failed.sort();
        QCOMPARE(failed, (QStringList{"img", "sol", "thumb"}));
        const Item& got = s.items.at(0);
        QCOMPARE(got.title, QStringLiteral("새 제목"));
        // img and sol keep the PNG type they had, although JPEG bytes were offered. thumb had no
        // earlier photo, so its entry goes even though the caller listed it.
        QCOMPARE(got.blobs, (QMap<QString, QString>{{"img", "image/png"}, {"sol", "image/png"}}));
        QCOMPARE(s.readBlob(QStringLiteral("i"), QStringLiteral("img")), PNG);
        QVERIFY(s.blobFresh(got, QStringLiteral("img"))); // still this record's photo
        // The new title is still sent, but as an operation without photos.
        QCOMPARE(s.queue.size(), 1);
        QVERIFY(s.queue.at(0).up.isEmpty());
        s.persistNow();
        QCOMPARE(fileBytes(img), PNG);
        QCOMPARE(QDir(s.blobDir()).entryList(QDir::Files), QStringList{"i_img"}); // no half-written leftovers
    }

    // The id index answers as a walk through the lists would, whatever happened to them.
    void indexMatchesWalk()
    {
        Store s;
        openStore(s, 8);
        // The fixed seed gives the same steps on every run, so a failure reported with its step
        // number can be repeated.
        QRandomGenerator rng(11);
        auto walkItem = [&s](const QString& id) -> const Item* {
            for (const Item& it : s.items) {
                if (it.id == id)
                    return &it;
            }
            return nullptr;
        };
        // An empty id matches no folder here, just as folder(QString()) has to give null.
        auto walkFolder = [&s](const QString& id) -> const Folder* {
            for (const Folder& f : s.folders) {
                if (!id.isEmpty() && f.id == id)
                    return &f;
            }
            return nullptr;
        };
        // Only forty ids exist for each letter, so 600 steps keep hitting ones that are already
        // there, were deleted or are named twice in one call.
        auto id = [&rng](char c) { return QStringLiteral("%1%2").arg(QLatin1Char(c)).arg(rng.bounded(40)); };
        for (int step = 0; step < 600; ++step) {
            // The draw gives 0 to 7: two of the values save an item, and default stands for 7
            // alone.
            switch (rng.bounded(8)) {
            case 0:
            case 1: s.saveItem(itemWith(qPrintable(id('i'))), true); break;
            case 2: s.saveItems({itemWith(qPrintable(id('i'))), itemWith(qPrintable(id('i')))}); break;
            case 3: s.deleteItems({id('i'), id('i')}); break;
            case 4: {
                Folder f;
                f.id = id('f');
                s.saveFolder(f);
                break;
            }
            case 5: s.deleteFolders({id('f')}); break;
            case 6: { // a pull: the server's list, with the queue deciding what stays
                // With no unsent edits left, the server's list decides alone and can remove
                // records. Its ids are drawn with repeats, so it may also name one twice.
                s.queue.clear();
                QJsonArray items, folders;
                for (int n = rng.bounded(20); n > 0; --n)
                    items.append(QJsonObject{{"id", id('i')}});
                for (int n = rng.bounded(8); n > 0; --n)
                    folders.append(QJsonObject{{"id", id('f')}});
                s.mergeList(QJsonObject{{"items", items}, {"folders", folders}});
                break;
            }
            default: // a reload, or a switch of users
                // Saving first puts the current lists on disk, so a later return to this user
                // loads them again. The load replaces both lists as a whole, and the index has to
                // follow.
                s.persistNow();
                openStore(s, rng.bounded(2) ? 8 : 9);
            }
            for (int k = 0; k < 40; ++k) {
                const QString i = QStringLiteral("i%1").arg(k), f = QStringLiteral("f%1").arg(k);
                // Addresses are compared, not contents: for an id that occurs twice the index must
                // give the first copy, and for an absent one null.
                QVERIFY2(s.item(i) == walkItem(i), qPrintable(QStringLiteral("%1 after step %2").arg(i).arg(step)));
                QVERIFY2(s.folder(f) == walkFolder(f), qPrintable(QStringLiteral("%1 after step %2").arg(f).arg(step)));
            }
            QVERIFY(!s.folder(QString()));
        }
    }

    // Saves several records with one call, as when items are moved to a folder: one changed
    // signal, one queued operation for each record, and no photo to upload.
    void saveItems()
    {
        Store s;
        openStore(s, 5);
        Item old = itemWith("a", {{"img", "image/jpeg"}});
        old.created = 100;
        old.updated = 200;
        s.items = {itemWith("z"), old};
        QVERIFY(writeBytes(s.blobFile(QStringLiteral("a"), QStringLiteral("img")), JPEG));
        // The entry's stamp equals the item's updated value of 200. The save gives the item a
        // newer one, so the freshness of the photo has to be carried over or it would count as
        // outdated.
        s.blobMeta.insert(QStringLiteral("a_img"), {QByteArray("\"e\""), 200});

        Item moved = old;
        moved.folderId = QStringLiteral("f1");
        // Lower than the stored 100, to show that the caller's value is taken as it is.
        moved.created = 50;
        Item fresh = itemWith("b");
        QSignalSpy changed(&s, &Store::changed);
        const qint64 before = nowMs();
        s.saveItems({moved, fresh});

        QCOMPARE(changed.size(), 1);
        QCOMPARE(s.items.size(), 3);
        QCOMPARE(s.items.at(1).folderId, QStringLiteral("f1"));
        QCOMPARE(s.items.at(1).created, qint64(50));
        QVERIFY(s.items.at(1).updated >= before);
        QCOMPARE(s.items.at(2).id, QStringLiteral("b"));
        QCOMPARE(s.items.at(2).created, qint64(0)); // not filled in here
        // The photo still belongs to the moved item, with its ETag.
        QVERIFY(s.blobFresh(s.items.at(1), QStringLiteral("img")));
        QCOMPARE(s.blobMeta.value(QStringLiteral("a_img")).first, QByteArray("\"e\""));
        QCOMPARE(queued(s, QStringLiteral("item")), 2);
        for (const Store::Op& op : s.queue)
            QVERIFY(op.up.isEmpty());
    }

    void deleteItems()
    {
        Store s;
        openStore(s, 6);
        // The id a occurs twice and both copies must go; removing only the first match would leave
        // two items instead of one.
        s.items = {itemWith("a", {{"img", "image/jpeg"}}), itemWith("keep"), itemWith("a")};
        s.serverKinds.insert(QStringLiteral("a"), {QStringLiteral("img")});
        // Every kind gets a file and a blobMeta entry although the record lists only img, so the
        // delete cannot go by the record's own list of photos.
        for (const QString& k : KINDS) {
            QVERIFY(writeBytes(s.blobFile(QStringLiteral("a"), k), JPEG));
            s.blobMeta.insert(Store::bkey(QStringLiteral("a"), k), {QByteArray(), 0});
        }
        QVERIFY(writeBytes(s.blobFile(QStringLiteral("keep"), QStringLiteral("img")), JPEG));

        QSignalSpy changed(&s, &Store::changed);
        s.deleteItems({QStringLiteral("a"), QStringLiteral("unknown")});
        s.persistNow(); // the files go with the state that no longer lists them
        QCOMPARE(changed.size(), 1);
        QCOMPARE(s.items.size(), 1);
        QCOMPARE(s.items.at(0).id, QStringLiteral("keep"));
        for (const QString& k : KINDS)
            QVERIFY(!QFile::exists(s.blobFile(QStringLiteral("a"), k)));
        QVERIFY(s.blobMeta.isEmpty());
        QVERIFY(QFile::exists(s.blobFile(QStringLiteral("keep"), QStringLiteral("img"))));
        // The server may hold either one.
        QCOMPARE(queued(s, QStringLiteral("delItem"), QStringLiteral("a")), 1);
        QCOMPARE(queued(s, QStringLiteral("delItem"), QStringLiteral("unknown")), 1);
    }

    void folderEdits()
    {
        Store s;
        openStore(s, 7);
        // The id p stands at both ends with k between, so that an edit or a delete that stops at
        // the first match is noticed.
        s.folders = {fo("p", QStringLiteral("부모")), fo("k", QStringLiteral("자식"), "p"), fo("p", QStringLiteral("사본"))};
        QSignalSpy changed(&s, &Store::changed);

        Folder renamed = fo("p", QStringLiteral("새 이름"));
        renamed.extra.insert(QStringLiteral("color"), QStringLiteral("red"));
        s.saveFolder(renamed);
        QCOMPARE(s.folders.size(), 3);
        QCOMPARE(s.folders.at(0).toJson(), renamed.toJson());
        QCOMPARE(s.folders.at(2).toJson(), renamed.toJson()); // every copy of the id
        s.saveFolder(fo("n", QStringLiteral("새 폴더")));
        QCOMPARE(s.folders.size(), 4);
        QCOMPARE(s.folders.last().id, QStringLiteral("n"));

        Item inside = itemWith("i");
        inside.folderId = QStringLiteral("p");
        s.items = {inside};
        s.serverFolders = {QStringLiteral("p")};
        s.deleteFolders({QStringLiteral("p")}); // the caller passes the subtree
        // Four folders less the two copies of p leave k and n.
        QCOMPARE(s.folders.size(), 2);
        QCOMPARE(s.folders.at(0).id, QStringLiteral("k"));
        // Neither the child's parentId nor the folderId of the item inside is changed; both still
        // name the deleted folder. A caller that wants the subfolders gone as well has to pass
        // their ids, as descendants() gives them.
        QCOMPARE(s.folders.at(0).parentId, QStringLiteral("p"));
        QCOMPARE(s.items.at(0).folderId, QStringLiteral("p"));
        QCOMPARE(queued(s, QStringLiteral("delFolder"), QStringLiteral("p")), 1);

        s.saveSettings();
        QCOMPARE(queued(s, QStringLiteral("settings")), 1);
        // One signal for each call: two of saveFolder(), one of deleteFolders() and one of
        // saveSettings(). Assigning s.items directly gives none.
        QCOMPARE(changed.size(), 4);
        QVERIFY(s.saveTimer.isActive());
    }
};

VEMRA_TEST_MAIN(TestStoreEdit)
#include "test_storeedit.moc"
