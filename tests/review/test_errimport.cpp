#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include "app/theme.h"
#include "imaging/imaging.h"
#include "data/store.h"
#include "review/errfile.h"
#include "review/errmerge.h"
#include "tests/review/errfiles.h"
#include "tests/support/imagefixtures.h"
#include "tests/support/storekit.h"
#include "tests/support/testmain.h"

namespace {

// The text of the toast showing over the window.
QString toastText(QWidget* win)
{
    for (QLabel* l : win->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (l->testAttribute(Qt::WA_TransparentForMouseEvents))
            return l->text();
    return {};
}

// Everything an import may change, to show that a refused file changed nothing.
QByteArray snapshot(Store& st)
{
    QJsonArray items;
    for (const Item& it : st.items)
        items.append(kit::itemJson(it));
    QJsonArray folders;
    for (const Folder& f : st.folders)
        folders.append(f.toJson());
    QStringList blobs = QDir(st.blobDir()).entryList(QDir::Files, QDir::Name);
    return QJsonDocument(QJsonObject{{"items", items},
                                     {"folders", folders},
                                     {"settings", st.settings.toJson()},
                                     {"queue", int(st.queue.size())},
                                     {"blobs", QJsonArray::fromStringList(blobs)}})
        .toJson();
}

// Types a file name into the dialog and presses Enter, as a user would.
void typeName(QFileDialog* d, const QString& path)
{
    auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(edit);
    edit->setText(path);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Ids of the store's items, in store order.
QStringList ids(const Store& st)
{
    QStringList out;
    for (const Item& it : st.items)
        out << it.id;
    return out;
}

// The number of steps from a folder to the top level; -1 when it never gets there.
int depth(const QHash<QString, QString>& parents, const QString& id)
{
    int d = 0;
    for (QString at = parents.value(id); !at.isEmpty(); at = parents.value(at)) {
        if (++d > 100000 || !parents.contains(at))
            return -1;
    }
    return d;
}

} // namespace

class TestErrImport : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QWidget win;
    int serial = 0;

    QString file(const QByteArray& bytes)
    {
        const QString path = dir.filePath(QStringLiteral("in%1.err").arg(++serial));
        writeBytes(path, bytes);
        return path;
    }

    // A signed-in store with an empty notebook.
    Store& fresh(qint64 user = 1)
    {
        Store& st = Store::I();
        st.dropSession();
        clearUserData();
        openStore(st, user);
        return st;
    }

    // A local item with a question photo, older than anything the files bring.
    void seed(Store& st, const QString& id, const QByteArray& photo)
    {
        Item it = kit::item(id);
        it.updated = 1000;
        st.saveItem(it, false, {{"img", photo}});
    }

private slots:
    void initTestCase()
    {
        memoryKeyring();
        Theme::apply(false);
        win.resize(600, 400);
        win.show();
    }

    void cleanup() { Store::I().stepTimer.stop(); }

    // Files refused as a whole: the toast names the file and the reason, the count is
    // still reported, and the store is exactly as before.
    void refusedFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        const QByteArray good = errfile::v2(errfile::header({errfile::item("n", 0, 10)}), QByteArray(10, 'x'));
        QTest::newRow("negative length") << errfile::raw("-40", "{}") << "파일이 손상됐어요";
        QTest::newRow("length past the end") << errfile::raw("400", "{}") << "파일이 손상됐어요";
        QTest::newRow("length not digits") << errfile::raw("0x10", "{}") << "파일이 손상됐어요";
        QTest::newRow("header cut") << good.left(good.size() - 30) << "파일이 손상됐어요";
        QTest::newRow("broken version 1") << QByteArray("{\"app\":\"vemra-manager\",\"items\":[") << "파일이 손상됐어요";
        QTest::newRow("not a backup") << QByteArray("GIF89a...") << ".err 파일이 아니에요";

        // More than one file may bring: refused before anything is merged.
        const QString tooBig = QStringLiteral("파일이 너무 커서 읽을 수 없어요");
        const QByteArray photo = errfile::png(1);
        auto v2 = [](const QByteArray& members, const QByteArray& bin = {}) {
            const QByteArray head = "{\"app\":\"vemra-manager\",\"version\":2," + members + "}";
            return errfile::raw(QByteArray::number(head.size()), head, bin);
        };
        const QByteArray shared = "{\"id\":\"t\",\"img\":{\"off\":0,\"len\":" + QByteArray::number(photo.size()) + "}}";
        QTest::newRow("items over the cap, sharing one photo")
            << v2("\"items\":[" + errfile::repeat(shared, ErrFormat::MAX_ITEMS + 1) + "]", photo) << tooBig;
        QTest::newRow("version 1 of tiny items")
            << "{\"app\":\"vemra-manager\",\"items\":[" + errfile::repeat("{\"id\":\"a\",\"img\":\"data:,YQ==\"}", 2000000) + "]}"
            << tooBig;
        QByteArray folders;
        for (int i = 0; i < 100000; ++i) { // a chain, every tenth folder closing a cycle
            folders += (i ? "," : "") + QStringLiteral("{\"id\":\"f%1\",\"name\":\"x\",\"parentId\":\"f%2\"}")
                                            .arg(i)
                                            .arg(i % 10 == 9 ? i - 9 : i + 1)
                                            .toUtf8();
        }
        QTest::newRow("100 000 folders") << v2("\"folders\":[" + folders + "]") << tooBig;
        QTest::newRow("100 000 subjects") << v2("\"settings\":{\"subjects\":[" + errfile::repeat("\"과목\"", 100000) + "]}")
                                          << tooBig;
    }

    void refusedFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        Store& st = fresh();
        seed(st, "keep", errfile::png(1));
        st.persistNow(); // the photo is in place: the import's waits may run the save timer
        const QByteArray before = snapshot(st);
        const QString path = file(bytes);
        QCOMPARE(ErrFile::importFiles({path}, &win), 0);
        QCOMPARE(snapshot(st), before);
        QCOMPARE(toastText(&win), QFileInfo(path).fileName() + ": " + reason + "\n.err 에서 0개를 불러왔어요");
    }

    // Entries of a readable file: each is taken, skipped, or skipped and counted as
    // damaged; a damaged entry never touches the local item of the same id.
    void entries_data()
    {
        QTest::addColumn<QJsonArray>("items");
        QTest::addColumn<QByteArray>("bin");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<int>("damaged");
        const QByteArray p1 = errfile::png(10);
        const QByteArray p2 = errfile::png(20);
        const QByteArray both = p1 + p2;
        const qint64 n1 = p1.size();
        const qint64 n2 = p2.size();
        auto it = [](const char* id, qint64 off, qint64 len) { return errfile::item(id, off, len, 5000); };

        QTest::newRow("two good") << QJsonArray{it("a", 0, n1), it("b", n1, n2)} << both << QStringList{"a", "b"} << 0;
        QTest::newRow("shared range") << QJsonArray{it("a", 0, n1), it("b", 0, n1), it("c", 0, n1)} << both
                                      << QStringList{"a", "b", "c"} << 0;
        QTest::newRow("truncated photo over an older local item")
            << QJsonArray{it("old", n1, n2 + 1), it("b", 0, n1)} << both << QStringList{"b"} << 1;
        QTest::newRow("range past the end") << QJsonArray{it("a", 0, n1 + n2 + 5)} << both << QStringList{} << 1;
        QTest::newRow("overflowing range") << QJsonArray{it("a", qint64(9223372036854775807LL), 2)} << both << QStringList{} << 1;
        QTest::newRow("sol out of range")
            << QJsonArray{[&] {
                   QJsonObject o = it("a", 0, n1);
                   o["sol"] = errfile::ref(n1, n2 + 100);
                   return o;
               }()}
            << both << QStringList{} << 1;
        // Bytes no decoder of this build reads (a newer format, say) are kept unchanged,
        // without a thumbnail: the item comes back whole with the next program.
        QTest::newRow("photo this build cannot decode") << QJsonArray{it("a", 0, 4), it("b", n1, n2)}
                                                        << QByteArray("JUNK") + p1.mid(4) + p2 << QStringList{"a", "b"} << 0;
        // Photos whose decoder would allocate hundreds of megabytes: no question photo.
        const QByteArray bomb = Fixture::bombPng();
        const QByteArray screen = Fixture::gifScreen(8192, 27694);
        QTest::newRow("decompression bomb") << QJsonArray{it("a", 0, bomb.size()), it("b", bomb.size(), n1)} << bomb + p1
                                            << QStringList{"b"} << 1;
        QTest::newRow("gif on a huge screen") << QJsonArray{it("a", 0, screen.size())} << screen << QStringList{} << 1;
        QTest::newRow("unsafe ids") << QJsonArray{it("../evil", 0, n1), it("a/b", 0, n1), it(".hid", 0, n1), it("c:x", 0, n1),
                                                  it("ok", 0, n1)}
                                    << both << QStringList{"ok"} << 4;
        QTest::newRow("no id, no photo: skipped silently")
            << QJsonArray{it("", 0, n1), QJsonObject{{"id", "np"}, {"updated", 5}, {"img", QJsonValue()}}} << both
            << QStringList{} << 0;
        QTest::newRow("local copy as new") << QJsonArray{errfile::item("old", 0, n1, 1000)} << both << QStringList{} << 0;
    }

    void entries()
    {
        QFETCH(QJsonArray, items);
        QFETCH(QByteArray, bin);
        QFETCH(QStringList, taken);
        QFETCH(int, damaged);
        Store& st = fresh();
        const QByteArray oldPhoto = errfile::png(99);
        seed(st, "old", oldPhoto);
        QFile f(file(errfile::v2(errfile::header(items), bin)));
        ErrFormat::Parsed parsed;
        QString error;
        QVERIFY(ErrFormat::parse(f.fileName(), parsed, error));
        QVERIFY(f.open(QIODevice::ReadOnly));

        const ErrMerge::Outcome o = ErrMerge::merge(st, f, parsed);
        QCOMPARE(o.imported, int(taken.size()));
        QCOMPARE(o.damaged, damaged);
        QVERIFY(!o.writeFailed);
        QCOMPARE(ids(st), QStringList{"old"} + taken);
        QCOMPARE(st.item("old")->updated, qint64(1000));
        QCOMPARE(st.readBlob("old", "img"), oldPhoto);
        for (const QString& id : taken) {
            const Item* it = st.item(id);
            const ErrFormat::Entry& e = *std::find_if(parsed.entries.begin(), parsed.entries.end(),
                                                       [&](const ErrFormat::Entry& x) { return x.obj.value("id").toString() == id; });
            const QByteArray photo = bin.mid(e.img.pos - (f.size() - bin.size()), e.img.len);
            QCOMPARE(st.readBlob(id, "img"), photo);
            const bool decodes = !Img::fromBytes(photo, 0).isNull();
            QCOMPARE(it->blobs.contains("thumb"), decodes);
            QCOMPARE(st.readBlob(id, "thumb").isEmpty(), !decodes);
        }
        // Nothing named by an unsafe id reached the disk outside the photo folder.
        QVERIFY(!QFileInfo::exists(st.blobDir() + "/../evil_img"));
        QVERIFY(!QFileInfo::exists(st.dataDir() + "/evil_img"));
    }

    // Folders from a file: cycles, orphans and runaway depth end up in a tree; ids that
    // are view keys are renamed and the items follow; item folders that name nothing
    // are cleared; what the store has keeps its name and place.
    void folderTree()
    {
        Store& st = fresh();
        st.saveFolder(kit::folder("mine", "내 폴더"));
        st.saveFolder(kit::folder("gone", "지운 폴더"));
        st.serverFolders.insert("gone"); // so that its deletion is queued
        st.deleteFolders({"gone"});
        QVERIFY(std::any_of(st.queue.begin(), st.queue.end(), [](const Store::Op& op) { return op.type == "delFolder"; }));
        QJsonArray folders;
        auto fo = [&](const QString& id, const QString& parent, const QString& name = {}) {
            folders.append(kit::folder(id, name.isEmpty() ? id : name, parent).toJson());
        };
        fo("mine", "x", "바뀐 이름");
        fo("c1", "c2");
        fo("c2", "c3");
        fo("c3", "c1");
        fo("self", "self");
        fo("orphan", "missing");
        fo("all", "");
        fo("under", "all");
        fo("c1", "", "두 번째 c1");
        fo("gone", "");
        fo("", "");
        constexpr int CHAIN = 10000;
        for (int i = 0; i < CHAIN; ++i)
            fo(QStringLiteral("d%1").arg(i), i ? QStringLiteral("d%1").arg(i - 1) : QString());
        const QByteArray img = errfile::png(3);
        QJsonArray items;
        auto in = [&](const char* id, const char* folder) {
            QJsonObject o = errfile::item(id, 0, img.size());
            o["folderId"] = folder;
            items.append(o);
        };
        in("i-all", "all");
        in("i-under", "under");
        in("i-nothing", "nowhere");
        in("i-deep", "d9999");
        in("i-mine", "mine");
        QJsonObject head = errfile::header(items, folders);
        QCOMPARE(ErrFile::importFiles({file(errfile::v2(head, img))}, &win), 5);

        QCOMPARE(st.folder("mine")->name, QStringLiteral("내 폴더"));
        QCOMPARE(st.folder("mine")->parentId, QString());
        QVERIFY(!st.folder("all"));
        QCOMPARE(st.folder("c1")->name, QStringLiteral("c1"));
        QCOMPARE(int(st.folders.size()), 1 + 3 + 1 + 1 + 2 + 1 + CHAIN);
        // Each folder goes up once; the deletion of one that came back is dropped.
        QMap<QString, int> ups;
        for (const Store::Op& op : st.queue) {
            QVERIFY2(op.type != "delFolder", qPrintable(op.id));
            if (op.type == "folder")
                ++ups[op.id];
        }
        QCOMPARE(ups.size(), st.folders.size());
        QVERIFY(std::all_of(ups.begin(), ups.end(), [](int n) { return n == 1; }));
        QHash<QString, QString> parents;
        for (const Folder& f : st.folders)
            parents.insert(f.id, f.parentId);
        for (const Folder& f : st.folders) {
            const int d = depth(parents, f.id);
            QVERIFY2(d >= 0 && d < ErrMerge::MAX_DEPTH, qPrintable(f.id));
            QVERIFY(!ErrMerge::reservedId(f.id) && Store::safeId(f.id));
        }
        QCOMPARE(st.folder("orphan")->parentId, QString());
        QCOMPARE(st.folder("self")->parentId, QString());
        // One cut per cycle: two of the three keep their parent.
        const int cut = st.folder("c1")->parentId.isEmpty() + st.folder("c2")->parentId.isEmpty() + st.folder("c3")->parentId.isEmpty();
        QCOMPARE(cut, 1);
        // The chain stays as deep as allowed: only every MAX_DEPTH-th link is cut.
        QCOMPARE(st.folder("d1")->parentId, QStringLiteral("d0"));
        QCOMPARE(st.folder(QStringLiteral("d%1").arg(ErrMerge::MAX_DEPTH))->parentId, QString());

        const QString renamed = st.item("i-all")->folderId;
        QVERIFY(!renamed.isEmpty() && renamed != "all");
        QCOMPARE(st.folder(renamed)->name, QStringLiteral("all"));
        QCOMPARE(st.folder("under")->parentId, renamed);
        QCOMPARE(st.item("i-under")->folderId, QStringLiteral("under"));
        QCOMPARE(st.item("i-nothing")->folderId, QString());
        QCOMPARE(st.item("i-deep")->folderId, QStringLiteral("d9999"));
        QCOMPARE(st.item("i-mine")->folderId, QStringLiteral("mine"));
    }

    // The merge rules over repeated and older files, settings and version-1 paths.
    void mergeRules()
    {
        Store& st = fresh();
        st.settings.subjects = {"수학"};
        st.settings.errTypes = {"계산 실수"};
        st.settings.goal = 4;
        const QByteArray img = errfile::png(7);
        QJsonObject head = errfile::header({errfile::item("a", 0, img.size(), 2000), errfile::item("z", 0, img.size(), 0)});
        head["settings"] = QJsonObject{{"subjects", QJsonArray{"물리", "수학"}}, {"goal", 99}};
        const QString path = file(errfile::v2(head, img));

        QCOMPARE(ErrFile::importFiles({path}, &win), 2);
        QCOMPARE(st.settings.subjects, (QStringList{"수학", "물리"}));
        // No "errTypes" key: the default list is what the file contributes.
        QCOMPARE(st.settings.errTypes.first(), QStringLiteral("계산 실수"));
        QVERIFY(st.settings.errTypes.size() > 1);
        QCOMPARE(st.settings.goal, 4);
        QVERIFY(st.item("z")->updated > 1700000000000);

        // Twice: nothing new, lists do not grow; a newer local edit is not overwritten.
        const QStringList errTypes = st.settings.errTypes;
        Item edited = *st.item("a");
        edited.title = "local";
        edited.updated = 3000;
        st.saveItem(edited, false);
        QCOMPARE(ErrFile::importFiles({path}, &win), 0);
        QCOMPARE(toastText(&win), QStringLiteral(".err 에서 0개를 불러왔어요"));
        QCOMPARE(st.settings.subjects, (QStringList{"수학", "물리"}));
        QCOMPARE(st.settings.errTypes, errTypes);
        QCOMPARE(st.item("a")->title, QStringLiteral("local"));

        // Version-1 single items file themselves by folder names, reusing what exists.
        auto single = [&](const char* id) {
            return file(QJsonDocument(QJsonObject{{"app", "vemra-manager"},
                                                  {"type", "err"},
                                                  {"item", QJsonObject{{"id", id}, {"updated", 5}}},
                                                  {"img", errfile::dataUrl(img)},
                                                  {"sol", errfile::dataUrl(errfile::png(8))},
                                                  {"folderPath", QJsonArray{"A", "B"}}})
                            .toJson());
        };
        st.saveFolder(kit::folder("fa", "A"));
        QCOMPARE(ErrFile::importFiles({single("v1"), single("v2"), file("garbage")}, &win), 2);
        QCOMPARE(toastText(&win), QStringLiteral("in%1.err: .err 파일이 아니에요\n.err 에서 2개를 불러왔어요").arg(serial));
        const Folder* b = st.folder(st.item("v1")->folderId);
        QVERIFY(b);
        QCOMPARE(b->name, QStringLiteral("B"));
        QCOMPARE(b->parentId, QStringLiteral("fa"));
        QCOMPARE(st.item("v2")->folderId, b->id);
        QCOMPARE(int(st.folders.size()), 2);
        QCOMPARE(st.readBlob("v1", "sol"), errfile::png(8));
        QCOMPARE(st.readBlob("v1", "img"), img);

        QCOMPARE(ErrFile::importFiles({}, &win), 0);
        QCOMPARE(toastText(&win), QStringLiteral(".err 에서 0개를 불러왔어요"));

        // List entries that are no text, or blank, name nothing: none joins the lists.
        head = errfile::header({});
        head["settings"] = QJsonObject{{"subjects", QJsonArray{1, QJsonValue(), QJsonObject{}, "", " ", "화학", true}},
                                       {"errTypes", QJsonArray{false, QJsonArray{}}}};
        const QStringList errBefore = st.settings.errTypes;
        QCOMPARE(ErrFile::importFiles({file(errfile::v2(head))}, &win), 0);
        QCOMPARE(st.settings.subjects, (QStringList{"수학", "물리", "화학"}));
        QCOMPARE(st.settings.errTypes, errBefore);
    }

    // The first photo the store cannot write stops the import; the count says what
    // was taken and the toast says why it stopped.
    void writeFailureStops()
    {
        Store& st = fresh();
        const QByteArray img = errfile::png(5);
        QJsonArray items{errfile::item("a", 0, img.size()), errfile::item("b", 0, img.size()),
                         errfile::item("c", 0, img.size())};
        // A folder where b's photo file would go makes its write fail.
        QVERIFY(QDir().mkpath(st.blobFile("b", "img")));
        QCOMPARE(ErrFile::importFiles({file(errfile::v2(errfile::header(items), img))}, &win), 1);
        QCOMPARE(toastText(&win), QStringLiteral(".err 에서 1개를 불러왔어요\n사진을 저장하지 못해 멈췄어요"));
        QVERIFY(!st.item("c"));

        const QByteArray cut = errfile::v2(errfile::header({errfile::item("d", 0, img.size()), errfile::item("e", 1, 1)}), img);
        // d's range now ends past the file; e's one byte is whole, though no picture.
        QCOMPARE(ErrFile::importFiles({file(cut.left(cut.size() - 1))}, &win), 1);
        QCOMPARE(toastText(&win), QStringLiteral(".err 에서 1개를 불러왔어요 · 손상된 1개는 건너뛰었어요"));
    }

    // The import lets the event loop run between its steps. A sign-out meanwhile (and
    // another user's sign-in) stops it: nothing goes into the other notebook, and no
    // photo of it is left behind.
    void signOutMidImport()
    {
        Store& st = fresh(1);
        const QByteArray img = errfile::png(2);
        QJsonArray items;
        for (int i = 0; i < 3 * ErrMerge::BATCH; ++i)
            items.append(errfile::item(QStringLiteral("s%1").arg(i), 0, img.size()));
        const QString path = file(errfile::v2(errfile::header(items), img));
        QTimer swap;
        swap.setInterval(0);
        connect(&swap, &QTimer::timeout, this, [&] {
            if (st.items.isEmpty())
                return;
            swap.stop();
            st.dropSession();
            openStore(st, 2);
        });
        swap.start();
        QCOMPARE(ErrFile::importFiles({path}, &win), ErrMerge::BATCH);
        QCOMPARE(st.user.id, qint64(2));
        QVERIFY(st.items.isEmpty());
        QVERIFY(st.queue.isEmpty());
        QVERIFY(QDir(st.blobDir()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // A batch made ready but not taken leaves nothing behind.
    void discardedBatch()
    {
        Store& st = fresh();
        const QByteArray img = errfile::png(6);
        QFile f(file(errfile::v2(errfile::header({errfile::item("a", 0, img.size()), errfile::item("b", 0, img.size())}), img)));
        ErrFormat::Parsed parsed;
        QString error;
        QVERIFY(ErrFormat::parse(f.fileName(), parsed, error));
        ErrMerge::Merge merge(st, f.fileName(), parsed);
        ErrMerge::Batch batch = merge.next();
        QCOMPARE(batch.jobs.size(), 2);
        ErrMerge::Merge::prepare(batch);
        QCOMPARE(QDir(st.blobDir()).entryList(QDir::Files | QDir::Hidden).size(), 4); // photo and thumbnail each
        ErrMerge::Merge::discard(batch);
        QVERIFY(QDir(st.blobDir()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        QVERIFY(st.items.isEmpty());
    }

    // A generated notebook exported and imported into an empty one comes back whole:
    // records, folders, settings lists and every photo byte.
    void roundTrip()
    {
        Store& st = fresh(1);
        st.saveFolder(kit::folder("f1", "단원 1"));
        st.saveFolder(kit::folder("f2", "심화", "f1"));
        st.settings.subjects << "물리";
        st.saveSettings();
        QMap<QString, QMap<QString, QByteArray>> photos;
        for (int i = 0; i < 12; ++i) {
            Item it = kit::item(QStringLiteral("item%1").arg(i));
            it.folderId = i % 3 == 0 ? QString() : i % 3 == 1 ? "f1" : "f2";
            it.tags = {"t" + QString::number(i)};
            it.memo = QStringLiteral("메모 %1").arg(i);
            it.streak = i;
            it.extra["future"] = i;
            it.updated += i;
            QMap<QString, QByteArray> b{{"img", errfile::png(i)}, {"thumb", errfile::png(i, 4)}};
            if (i % 2)
                b["sol"] = errfile::png(100 + i, 16);
            if (i % 4 == 0)
                b["orig"] = errfile::png(200 + i, 32);
            QVERIFY(st.saveItem(it, false, b).isEmpty());
            photos[it.id] = b;
        }
        // One item whose question photo is gone from the cache: written, counted, and
        // skipped by the import.
        Item lost = kit::item("lost", "lost", {"img"});
        st.items.append(lost);

        // A target that cannot be written says so and leaves nothing behind.
        const QString nowhere = dir.filePath("no/such/folder/x.err");
        QVERIFY(!ErrFile::exportTo(nowhere, &win));
        QCOMPARE(toastText(&win), QStringLiteral("저장하지 못했어요: ") + nowhere);
        QVERIFY(!QFileInfo::exists(nowhere));

        const QString path = dir.filePath("round.err");
        QVERIFY(ErrFile::exportTo(path, &win));
        QVERIFY(win.findChildren<QProgressDialog*>().isEmpty());
        QCOMPARE(toastText(&win), QStringLiteral(".err 파일로 내보냈어요 · 문제 사진이 없어 되살릴 수 없는 오답 1개"));
        const QList<Item> before = st.items;
        const QList<Folder> folders = st.folders;
        const QStringList subjects = st.settings.subjects;

        Store& other = fresh(2);
        QCOMPARE(ErrFile::importFiles({path}, &win), 12);
        QCOMPARE(int(other.items.size()), 12);
        for (const Item& was : before.mid(0, 12)) {
            const Item* now = other.item(was.id);
            QVERIFY(now);
            QCOMPARE(QJsonDocument(now->toMeta()).toJson(), QJsonDocument(was.toMeta()).toJson());
            for (const char* kind : {"img", "sol", "orig"})
                QCOMPARE(other.readBlob(was.id, kind), photos[was.id].value(kind));
            QVERIFY(!other.readBlob(was.id, "thumb").isEmpty());
        }
        QCOMPARE(other.folders.size(), folders.size());
        for (int i = 0; i < folders.size(); ++i)
            QCOMPARE(other.folders[i].toJson(), folders[i].toJson());
        QCOMPARE(other.settings.subjects, subjects);
    }

    // The store goes on while an export waits for a photo: it puts new photos in place,
    // a sync replaces one and removes another. The backup is still written, with what
    // changed as null and counted, and everything else comes back whole.
    void exportWhileStoreChanges()
    {
        Store& st = fresh(1);
        QMap<QString, QByteArray> img, sol;
        for (int i = 0; i < 4; ++i) {
            const QString id = QStringLiteral("e%1").arg(i);
            img[id] = errfile::png(i);
            sol[id] = errfile::png(50 + i, 16);
            QVERIFY(st.saveItem(kit::item(id), false, {{"img", img[id]}, {"sol", sol[id]}}).isEmpty());
        }
        // Listed but not in the cache: the export waits for it, last.
        st.items.append(kit::item("lost", "lost", {"img"}));
        QTimer sync;
        sync.setInterval(0);
        connect(&sync, &QTimer::timeout, this, [&] {
            if (!st.waiters.contains(Store::bkey("lost", "img")))
                return;
            sync.stop();
            st.persistNow(); // the photos measured in their new files move to their places
            QVERIFY(writeBytes(st.blobFile("e1", "img"), errfile::png(77, 64)));
            QVERIFY(QFile::remove(st.blobFile("e2", "sol")));
        });
        sync.start();
        const QString path = dir.filePath("changing.err");
        QVERIFY(ErrFile::exportTo(path, &win));
        QVERIFY(!sync.isActive());
        QCOMPARE(toastText(&win), QStringLiteral(".err 파일로 내보냈어요 · 문제 사진이 없어 되살릴 수 없는 오답 2개"));

        Store& other = fresh(2);
        QCOMPARE(ErrFile::importFiles({path}, &win), 3);
        QVERIFY(!other.item("e1") && !other.item("lost"));
        for (const char* id : {"e0", "e2", "e3"}) {
            QCOMPARE(other.readBlob(id, "img"), img[id]);
            QCOMPARE(other.readBlob(id, "sol"), QString(id) == "e2" ? QByteArray() : sol[id]);
        }
    }

    // The menu's dialogs: a bare name gets ".err", both remember the folder.
    void dialogs()
    {
        Store& st = fresh();
        seed(st, "x", errfile::png(4));
        QDir().mkpath(dir.filePath("out"));
        QSettings().setValue("errDir", dir.filePath("out"));
        bool seen = false;
        QTimer::singleShot(0, this, [&] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(d);
            seen = true;
            QCOMPARE(d->directory().absolutePath(), dir.filePath("out"));
            QCOMPARE(QFileInfo(d->selectedFiles().value(0)).fileName(), "Vemra-백업-" + fmtDate(nowMs()) + ".err");
            typeName(d, dir.filePath("bare"));
        });
        ErrFile::exportDialog(&win);
        QVERIFY(seen);
        QVERIFY(QFileInfo::exists(dir.filePath("bare.err")));
        QCOMPARE(QSettings().value("errDir").toString(), dir.path());

        Store& other = fresh(3);
        seen = false;
        QTimer::singleShot(0, this, [&] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(d);
            seen = true;
            typeName(d, dir.filePath("bare.err"));
        });
        ErrFile::importDialog(&win);
        QVERIFY(seen);
        QCOMPARE(ids(other), QStringList{"x"});
    }
};

VEMRA_TEST_WIDGETS_MAIN(TestErrImport)
#include "test_errimport.moc"
