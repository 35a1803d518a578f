// Organising the notebook on a small generated tree: 수학 > 기본 > 심화 and 영어, with
// items at every level.

#include <QMenu>

#include <memory>

#include "capture/flows.h"
#include "tests/capture/flowkit.h"
#include "tests/support/popups.h"
#include "tests/support/storekit.h"
#include "tests/support/testmain.h"
#include "views/mainwindow.h"

using namespace flowkit;

namespace {

// An empty folder string makes an unfiled item, as i6 is in the fixture.
Item in(const QString& id, const QString& folder)
{
    Item it = kit::item(id);
    it.folderId = folder;
    return it;
}

// The "<gone>" marker keeps a deleted folder apart from a top-level one, whose parentId is an
// empty string. Without it a null lookup would crash the test instead of failing a comparison.
QString parentOf(const QString& id)
{
    const Folder* f = Store::I().folder(id);
    return f ? f->parentId : QStringLiteral("<gone>");
}

// Same convention for items: empty means unfiled, "<gone>" means the item itself is missing.
QString folderOf(const QString& id)
{
    const Item* it = Store::I().item(id);
    return it ? it->folderId : QStringLiteral("<gone>");
}

} // namespace

// The tests share one window and the Store singleton, and init() rebuilds the tree before each of
// them, so a test may damage it freely. Dialog and menu handlers have to be registered before the
// Flows call that opens the dialog, because a modal call returns only once the handler has closed
// it.
class TestFolders : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindow> win;

    QString toastNow() const { return lastToast(win.get()); }

private slots:
    void initTestCase() { win = startWindow(); }

    void cleanupTestCase() { win.reset(); }

    // Qt Test runs this before every test function and again before every data row, so counts of
    // queued changes and toasts start fresh for each row.
    void init()
    {
        resetWindow(*win);
        Store& s = Store::I();
        s.folders = {kit::folder("A", QStringLiteral("수학")), kit::folder("B", QStringLiteral("기본"), "A"),
                     kit::folder("C", QStringLiteral("심화"), "B"), kit::folder("D", QStringLiteral("영어"))};
        // The subtree of A holds five items: i1 in A, i2 and i5 in B, i3 and i4 in C. Later tests
        // rely on that 5, and on i6 and i7 lying outside it.
        s.items = {in("i1", "A"), in("i2", "B"), in("i3", "C"), in("i4", "C"), in("i5", "B"), in("i6", ""), in("i7", "D")};
        // The lists were assigned directly, so the window is told to redraw. The toast is cleared
        // last, which lets an empty message in a test mean that the flow showed nothing.
        win->render();
        clearToast(win.get());
    }

    // Refused moves and moves that change nothing both expect 0 saves; they differ in the message,
    // which is empty when the folder is already where it was asked to go.
    void moveFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("parentAfter");
        QTest::addColumn<QString>("message");
        // QTEST looks a column up by name and needs its type to match the compared expression, so
        // this one has to stay in step with what queued() returns.
        QTest::addColumn<int>("saved");

        const QString own = QStringLiteral("자기 하위 폴더로는 이동할 수 없어요");
        const QString gone = QStringLiteral("그 폴더는 이제 없어요");
        // C lies below B, which lies below A, so this move would close a loop and cut the three
        // folders off from the top level.
        QTest::newRow("into its grandchild") << "A" << "C" << "" << own << 0;
        QTest::newRow("into itself") << "A" << "A" << "" << own << 0;
        QTest::newRow("top level, already there") << "A" << "" << "" << "" << 0;
        QTest::newRow("under its own parent") << "C" << "B" << "B" << "" << 0;
        QTest::newRow("into another tree") << "C" << "D" << "D" << "" << 1;
        QTest::newRow("to the top level") << "C" << "" << "" << "" << 1;
        // The parent stays B: an unknown target must not be stored as parentId.
        QTest::newRow("under a folder that is gone") << "C" << "zz" << "B" << gone << 0;
    }

    void moveFolder()
    {
        QFETCH(QString, folder);
        QFETCH(QString, target);
        Flows::moveFolder(folder, target);
        QTEST(parentOf(folder), "parentAfter");
        QTEST(toastNow(), "message");
        QTEST(queued(Store::I(), "folder"), "saved");
    }

    // The question counts the items of the whole subtree; the answer is acted on with
    // the tree as it is then, since a sync may have moved items while it was open.
    void deleteFolderUnfilesItsSubtree()
    {
        // B is inside the subtree about to go, so the last check can see the view fall back to
        // "all".
        win->setView(QStringLiteral("B"));

        QString question;
        // First round: the text is captured and the question cancelled, which must leave all four
        // folders in place.
        whenModal([&question](QWidget* d) {
            question = texts(d);
            click(d, T(QStringLiteral("취소")));
        });
        Flows::deleteFolder(QStringLiteral("A"));
        QCOMPARE(Store::I().folders.size(), 4);
        QCOMPARE(question, QStringLiteral("\"수학\" 폴더를 삭제할까요?\n하위 폴더도 함께 삭제되고, 안의 오답 5개는 "
                                          "'미분류'로 이동합니다. (오답은 삭제되지 않아요)"));

        // Second round: the tree changes while the question is open. i8 arrives in C and must be
        // unfiled with the rest, while i1 has moved to D and must stay there.
        whenModal([](QWidget* d) {
            Store& s = Store::I();
            s.items.append(in("i8", "C"));
            s.item("i1")->folderId = QStringLiteral("D");
            click(d, T(QStringLiteral("확인")));
        });
        Flows::deleteFolder(QStringLiteral("A"));

        const Store& s = Store::I();
        QCOMPARE(s.folders.size(), 1);
        QCOMPARE(s.folders.first().id, QStringLiteral("D"));
        for (const char* id : {"i2", "i3", "i4", "i5", "i8"})
            QCOMPARE(folderOf(id), QString());
        QCOMPARE(folderOf("i1"), QStringLiteral("D"));
        QCOMPARE(folderOf("i7"), QStringLiteral("D"));
        // One queued deletion for each removed folder: A, B and C.
        QCOMPARE(queued(s, "delFolder"), 3);
        QCOMPARE(win->state.view, QStringLiteral("all"));
    }

    // A folder deleted by a merge while the chooser was open is not a target: the items
    // stay where they were instead of pointing at a folder that no longer exists.
    void moveIntoFolderDeletedDuringChooser()
    {
        bool called = false;
        // C is chosen first and removed before the confirming click, so the dialog hands back an
        // id that was valid when it was picked.
        whenModal([](QWidget* d) {
            choose(d, QStringLiteral("C"));
            Store& s = Store::I();
            s.folders.removeIf([](const Folder& f) { return f.id == QLatin1String("C"); });
            click(d, T(QStringLiteral("확인")));
        });
        Flows::pickFolder(QStringLiteral("폴더 이동"), {}, [&called](const QString& to) {
            called = true;
            Flows::moveItems({QStringLiteral("i6"), QStringLiteral("i7")}, to);
        });
        // The callback still runs, which places the refusal in moveItems and not in the chooser.
        QVERIFY(called);
        QCOMPARE(folderOf("i6"), QString());
        QCOMPARE(folderOf("i7"), QStringLiteral("D"));
        QCOMPARE(queued(Store::I(), "item"), 0);
        QCOMPARE(toastNow(), QStringLiteral("그 폴더는 이제 없어요"));
    }

    void moveItemsSkipsStaleIds()
    {
        win->state.selected = {QStringLiteral("i6"), QStringLiteral("i7")};
        Flows::moveItems({QStringLiteral("i6"), QStringLiteral("gone"), QStringLiteral("i7")}, QStringLiteral("B"));
        QCOMPARE(folderOf("i6"), QStringLiteral("B"));
        QCOMPARE(folderOf("i7"), QStringLiteral("B"));
        // The unknown id is skipped and creates no item, so the count stays at 7.
        QCOMPARE(Store::I().items.size(), 7);
        QCOMPARE(toastNow(), QStringLiteral("3개를 이동했어요"));
        QVERIFY(win->state.selected.isEmpty());
    }

    void chooserLeavesOutExcludedSubtreeAndCancels()
    {
        QStringList values;
        whenModal([&values](QWidget* d) {
            auto* box = d->findChild<QComboBox*>();
            for (int i = 0; i < box->count(); ++i)
                values << box->itemData(i).toString();
            click(d, T(QStringLiteral("취소")));
        });
        bool called = false;
        // descendants("B") covers B itself as well as C, since neither is offered below. The empty
        // value left in the list is the choice of no folder.
        Flows::pickFolder(QStringLiteral("t"), Store::I().descendants(QStringLiteral("B")),
                          [&called](const QString&) { called = true; });
        QVERIFY(!called);
        QCOMPARE(values, QStringList({"", "A", "D"}));
    }

    void newFolderUnderParent()
    {
        QString label;
        answerPrompt(QStringLiteral("  기하 "), &label);
        Flows::newFolder(QStringLiteral("A"));
        QCOMPARE(label, QStringLiteral("새 폴더 이름 (상위: 수학)"));
        // This reference points into the folder list, so it may only be used before the next call
        // that adds or removes a folder. It also relies on new folders being appended.
        const Folder& made = Store::I().folders.last();
        QCOMPARE(made.name, QStringLiteral("기하"));
        QCOMPARE(made.parentId, QStringLiteral("A"));
        QVERIFY(made.created > 0);
        QVERIFY(Store::safeId(made.id));

        // Blank and null answers both create nothing: the count stays at 5, the four fixture
        // folders plus the one just made.
        for (const QString& answer : {QStringLiteral("   "), QString()}) {
            answerPrompt(answer);
            Flows::newFolder(QString());
            QCOMPARE(Store::I().folders.size(), 5);
        }

        // The parent went away while the name was typed.
        whenModal([](QWidget* d) {
            Store::I().folders.removeIf([](const Folder& f) { return f.id == QLatin1String("D"); });
            d->findChild<QLineEdit*>()->setText(QStringLiteral("문법"));
            click(d, T(QStringLiteral("확인")));
        });
        Flows::newFolder(QStringLiteral("D"));
        // Five folders less the removed D gives 4, so nothing was created under the missing
        // parent.
        QCOMPARE(Store::I().folders.size(), 4);
        QCOMPARE(toastNow(), QStringLiteral("그 폴더는 이제 없어요"));
    }

    // Renaming from the folder menu: blanks change nothing, a name is trimmed, and a
    // folder deleted while the prompt was open is not brought back.
    void renameFromMenu_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("deleteMeanwhile");
        QTest::addColumn<QString>("nameAfter");
        QTest::newRow("blanks") << "   " << false << "기본";
        QTest::newRow("new name") << " 대수 " << false << "대수";
        QTest::newRow("folder gone") << "대수" << true << "<gone>";
    }

    void renameFromMenu()
    {
        QFETCH(QString, answer);
        QFETCH(bool, deleteMeanwhile);
        // The entry is found by its text, so its position in the menu doesn't matter, but a
        // changed label would leave the prompt unopened and the wait below would time out.
        whenMenuOpen([](QMenu* m) {
            for (QAction* a : m->actions()) {
                if (a->text() == QStringLiteral("이름 변경"))
                    a->trigger();
            }
            m->close();
        });
        QString initial;
        whenModal([&](QWidget* d) {
            // Read before setText() overwrites it; the prompt should start with the current name.
            initial = d->findChild<QLineEdit*>()->text();
            if (deleteMeanwhile)
                Store::I().folders.removeIf([](const Folder& f) { return f.id == QLatin1String("B"); });
            auto* edit = d->findChild<QLineEdit*>();
            edit->setText(answer);
            click(d, T(QStringLiteral("확인")));
        });
        Flows::folderMenu(win.get(), QStringLiteral("B"), QPoint(10, 10));
        // The prompt may open after folderMenu() has returned, so the test polls. The second wait
        // lets the dialog finish before the name is read, and before the locals captured by
        // reference go out of scope.
        QTRY_VERIFY(!initial.isEmpty());
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(initial, QStringLiteral("기본"));
        const Folder* f = Store::I().folder(QStringLiteral("B"));
        QTEST(f ? f->name : QStringLiteral("<gone>"), "nameAfter");
    }

    // Printing a folder prints its whole subtree, and nothing of other folders.
    void printFolder()
    {
        QString title;
        whenMenuOpen([](QMenu* m) {
            for (QAction* a : m->actions()) {
                if (a->text() == QStringLiteral("폴더 인쇄"))
                    a->trigger();
            }
            m->close();
        });
        whenModal([&title](QWidget* d) {
            title = d->windowTitle();
            click(d, T(QStringLiteral("취소")));
        });
        Flows::folderMenu(win.get(), QStringLiteral("A"), QPoint(10, 10));
        QTRY_VERIFY(!title.isEmpty());
        // The 5 is i1 to i5; the unfiled i6 and i7 in D are left out. The dialog is cancelled, so
        // nothing is printed.
        QCOMPARE(title, QStringLiteral("오답 노트 인쇄 (5개)"));
    }

    void deleteItems()
    {
        // Nothing to delete asks nothing.
        bool asked = false;
        QTimer never;
        never.setSingleShot(true);
        connect(&never, &QTimer::timeout, this, [&asked] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                asked = true;
                w->close();
            }
        });
        // A zero timer fires inside the event loop of a dialog, if one opens, and closes it, so a
        // wrong question fails the test instead of hanging it.
        never.start(0);
        QVERIFY(!Flows::deleteItems({}));
        // With no dialog the timer still needs an event loop to fire in, and this wait provides
        // one.
        QTest::qWait(10);
        QVERIFY(!asked);

        win->state.selected = {QStringLiteral("i1")};
        // A stray Enter deletes nothing.
        whenModal([](QWidget* d) { QTest::keyClick(d, Qt::Key_Return); });
        QVERIFY(!Flows::deleteItems({QStringLiteral("i1"), QStringLiteral("i2")}));
        QCOMPARE(Store::I().items.size(), 7);

        QString question;
        whenModal([&question](QWidget* d) {
            question = texts(d);
            click(d, T(QStringLiteral("확인")));
        });
        QVERIFY(Flows::deleteItems({QStringLiteral("i1"), QStringLiteral("i2")}));
        QCOMPARE(question, QStringLiteral("오답 2개를 완전히 삭제할까요?"));
        QCOMPARE(Store::I().items.size(), 5);
        QVERIFY(!Store::I().item(QStringLiteral("i1")));
        QCOMPARE(queued(Store::I(), "delItem"), 2);
        QVERIFY(win->state.selected.isEmpty());
        QCOMPARE(toastNow(), QStringLiteral("삭제했어요"));
    }

    void bulkFieldSetsSelectedAndKeepsSelection()
    {
        // The stale id is deliberate: it must not disturb the change to i1 and i2, and it is still
        // counted in the selection of 3 afterwards.
        win->state.selected = {QStringLiteral("i1"), QStringLiteral("i2"), QStringLiteral("gone")};
        QString title;
        whenModal([&title](QWidget* d) {
            title = texts(d);
            choose(d, QStringLiteral("mastered"));
            click(d, T(QStringLiteral("적용")));
        });
        Flows::bulkField(QStringLiteral("status"), QStringLiteral("상태"), statusList());
        QCOMPARE(title, QStringLiteral("상태 일괄 변경"));
        QCOMPARE(Store::I().item("i1")->status, QStringLiteral("mastered"));
        QCOMPARE(Store::I().item("i2")->status, QStringLiteral("mastered"));
        // i3 was not selected and keeps its status.
        QCOMPARE(Store::I().item("i3")->status, QStringLiteral("new"));
        QCOMPARE(win->state.selected.size(), 3);

        // A field that is not editable in bulk saves the items unchanged.
        whenModal([](QWidget* d) { click(d, T(QStringLiteral("적용"))); });
        Flows::bulkField(QStringLiteral("title"), QStringLiteral("제목"), {{QStringLiteral("x"), QStringLiteral("x")}});
        QCOMPARE(Store::I().item("i1")->title, QStringLiteral("i1"));
    }
};

// The moc include after this is required because the Q_OBJECT class is defined in a .cpp file.
VEMRA_TEST_WIDGETS_MAIN(TestFolders)
#include "test_folders.moc"
