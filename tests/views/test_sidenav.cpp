/*
 * Drives the side panel of a real MainWindow with synthetic clicks, context-menu events and drags,
 * and checks its rows, the window's view state and the workflow calls that result. Each test fills
 * the shared Store::I() before it builds its own window, because the rows are made from that
 * store, then finds them by key with navRow(). Where a gesture would start a workflow, a FlowLog
 * is created first, so the call lands in a list instead of opening a dialog. init() resets folders
 * and items between tests, so no test depends on another's notebook.
 */
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "app/i18n.h"
#include "app/theme.h"
#include "tests/support/testmain.h"
#include "tests/views/viewkit.h"

namespace {

// A next of 0 makes the item count as due at once, as the "due" badge in noFolders() shows.
Item in(const QString& id, const QString& folder, qint64 next = 0)
{
    Item it = kit::item(id);
    it.folderId = folder;
    it.nextReview = next;
    return it;
}

// One string for each row, as key|label|badge|depth: "k|자식|1|1" is folder k with one item, one
// level down.
QStringList shown(MainWindow& w)
{
    QStringList out;
    for (NavRow* r : navRows(w))
        out << QStringLiteral("%1|%2|%3|%4").arg(r->key, r->label, r->badge).arg(r->depth);
    return out;
}

// Sends no move event between the two points, so only their distance decides whether it is a
// click. A failed QVERIFY leaves just this helper, and the calling test runs on.
void release(NavRow* r, QPoint press, QPoint at)
{
    QVERIFY(r);
    QTest::mousePress(r, Qt::LeftButton, Qt::NoModifier, press);
    QTest::mouseRelease(r, Qt::LeftButton, Qt::NoModifier, at);
}

} // namespace

class TestSideNav : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        startViewTest(9);
    }

    void init()
    {
        Store& s = Store::I();
        s.folders.clear();
        // Item b is due 86400000 ms, one day, from now; a and c are due already. That gives the
        // "due" badge of 2 out of 3.
        s.items = {in("a", ""), in("b", "", nowMs() + 86400000), in("c", "")};
    }

    void noFolders()
    {
        MainWindow w;
        QCOMPARE(shown(w), QStringList({"home|홈||0", "all|전체|3|0", "due|오늘 복습|2|0", "none|미분류|3|0",
                                        "__lang|한국어|KO|0"}));
        QVERIFY(navRow(w, QStringLiteral("home"))->active);
        const QList<QLabel*> labels = w.side->findChildren<QLabel*>();
        // Asks isHidden() and not isVisible(): this window is never shown, so isVisible() would be
        // false for every label in it.
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
            return !l->isHidden() && l->text() == QStringLiteral("폴더를 만들어 오답을 정리하세요");
        }));
    }

    // Folders from a server or a backup: a cycle, a missing parent and a plain subtree.
    // Every folder is listed once and every item is counted where its view lists it.
    void brokenTreeStaysReachable()
    {
        Store& s = Store::I();
        // Here x names a parent that is not in the list, and c1 and c2 name each other. Only p and
        // k form a sound branch.
        s.folders = {kit::folder("p", "부모"), kit::folder("k", "자식", "p"), kit::folder("x", "고아", "lost"),
                     kit::folder("c1", "순환1", "c2"), kit::folder("c2", "순환2", "c1")};
        s.items = {in("1", "k"), in("2", "p"), in("3", "x"), in("4", "c1"), in("5", "c2"), in("6", "")};
        MainWindow w;
        // Skips the four fixed rows at the top (home, all, due, none) and leaves out the language
        // row after the five folders.
        const QStringList rows = shown(w).mid(4, 5);
        // A badge covers the subtree: p shows 2 for its own item and the one in k. Both folders of
        // the cycle stand at depth 0, and each counts items 4 and 5.
        QCOMPARE(rows, QStringList({"x|고아|1|0", "p|부모|2|0", "k|자식|1|1", "c1|순환1|2|0", "c2|순환2|2|0"}));
        w.setView(QStringLiteral("c1"));
        QCOMPARE(sorted(w.state.ids), QList<QString>({"4", "5"}));
        w.setView(QStringLiteral("x"));
        QCOMPARE(w.state.ids, QList<QString>({"3"}));
    }

    void clicksAndMenus()
    {
        // Declared before the window, so it is destroyed after it and the recorder stays in place
        // for the window's whole life.
        FlowLog log;
        Store::I().folders = {kit::folder("f", "폴더")};
        MainWindow w;
        w.resize(1200, 800);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Sets up a selection and a search, to show what a change of view keeps: select mode and
        // the query stay, the selected ids go.
        w.state.selectMode = true;
        w.state.selected = {QStringLiteral("a")};
        w.search->setText(QStringLiteral("a"));

        // 6 px of wobble still clicks; 7 px does not.
        release(navRow(w, QStringLiteral("due")), QPoint(40, 10), QPoint(46, 10));
        QCOMPARE(w.state.view, QStringLiteral("due"));
        QVERIFY(w.state.selectMode);
        QVERIFY(w.state.selected.isEmpty());
        QCOMPARE(w.state.query, QStringLiteral("a"));
        QVERIFY(navRow(w, QStringLiteral("due"))->active);
        // The offset is 4 across and 3 down. Both axes add up to 7, which is too far, although the
        // straight line is only 5.
        release(navRow(w, QStringLiteral("f")), QPoint(40, 10), QPoint(44, 13));
        QCOMPARE(w.state.view, QStringLiteral("due"));

        // The "more" square of a hovered folder row opens the folder's menu; so does a
        // right click. A right click on a fixed row does nothing.
        NavRow* f = navRow(w, QStringLiteral("f"));
        // Set by hand because no real pointer enters the row.
        f->hover = true;
        const QPoint more = f->moreRect().center();
        QVERIFY(more.x() > f->width() / 2);
        release(f, more, more);
        QCOMPARE(log.folderMenu, QList<QString>({"f"}));
        QCOMPARE(w.state.view, QStringLiteral("due"));
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(40, 10), QPoint(40, 10));
        QApplication::sendEvent(f, &menu);
        // The same event goes to a fixed row. The count stays at 2: one menu from the square and
        // one from the right click on f.
        QApplication::sendEvent(navRow(w, QStringLiteral("all")), &menu);
        QCOMPARE(log.folderMenu.size(), 2);
        release(f, QPoint(40, 10), QPoint(40, 10));
        QCOMPARE(w.state.view, QStringLiteral("f"));

        w.side->findChild<QPushButton*>()->click();
        QCOMPARE(log.newFolder, QList<QString>({QString()}));

        // In a right-to-left layout the square and its click area are at the left end.
        w.setLayoutDirection(Qt::RightToLeft);
        // Looks the row up again after the change of direction, so the test does not rely on the
        // old pointer still being the current row.
        f = navRow(w, QStringLiteral("f"));
        f->hover = true;
        const QPoint left = f->moreRect().center();
        QVERIFY(left.x() < f->width() / 2);
        release(f, left, left);
        QCOMPARE(log.folderMenu.size(), 3);
        w.setLayoutDirection(Qt::LeftToRight);
    }

    void drops()
    {
        FlowLog log;
        Store::I().folders = {kit::folder("f", "폴더"), kit::folder("g", "다른 폴더")};
        MainWindow w;
        // The plain form is a comma-separated list; the empty part between the two commas is
        // dropped, leaving a and c.
        dropOn(navRow(w, QStringLiteral("f")), ITEMS_MIME, "a,,c");
        QCOMPARE(log.moveItems.size(), 1);
        QCOMPARE(log.moveItems[0].first, QList<QString>({"a", "c"}));
        QCOMPARE(log.moveItems[0].second, QStringLiteral("f"));
        dropOn(navRow(w, QStringLiteral("none")), ITEMS_MIME, "b");
        QCOMPARE(log.moveItems[1].second, QString());
        // What the card grid writes: a JSON array, whose ids may hold commas.
        dropOn(navRow(w, QStringLiteral("f")), ITEMS_MIME, R"(["x,y","x"])");
        QCOMPARE(log.moveItems[2].first, QList<QString>({"x,y", "x"}));

        dropOn(navRow(w, QStringLiteral("f")), FOLDER_MIME, "g");
        dropOn(navRow(w, QStringLiteral("f")), FOLDER_MIME, "f"); // onto itself: nothing
        dropOn(navRow(w, QStringLiteral("none")), FOLDER_MIME, "g");
        // Two entries for three drops: the one onto itself is not recorded, and "none" gives an
        // empty parent, which is the top level.
        QCOMPARE(log.moveFolder, (QList<std::pair<QString, QString>>{{"g", "f"}, {"g", ""}}));

        // These rows refuse the drag on entry, so dropOn() stops before sending a drop. The count
        // below must still be 3.
        for (const char* key : {"home", "all", "due", "__lang"})
            dropOn(navRow(w, QString::fromLatin1(key)), ITEMS_MIME, "a", false);
        dropOn(navRow(w, QStringLiteral("f")), "text/plain", "a", false);
        QCOMPARE(log.moveItems.size(), 3);
    }

    void scrollSurvivesRender()
    {
        Store& s = Store::I();
        // Enough rows to overflow a window 600 px high. Without a range above 300, setValue(300)
        // would be clamped and the last check would fail.
        for (int i = 0; i < 60; ++i)
            s.folders.append(kit::folder(QStringLiteral("f%1").arg(i)));
        MainWindow w;
        w.resize(1000, 600);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QScrollBar* bar = w.sideScroll->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 300);
        bar->setValue(300);
        emit s.changed();
        QTRY_VERIFY(!w.renderTimer.isActive()); // rendered
        // The position comes back on the pass after the render, once the rows are laid out.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(bar->value(), 300);
    }
};

VEMRA_TEST_WIDGETS_MAIN(TestSideNav)
#include "test_sidenav.moc"
