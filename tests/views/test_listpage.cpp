/*
 * Drives the list page of a main window by mouse clicks and direct state changes, then checks the
 * listed ids, the head's buttons and the card grid. The Store singleton is shared by the tests, so
 * init() refills its subjects, error types and items before a test builds its own MainWindow. From
 * there setView() lists the items, and w.state holds the filters, sort order and selection that
 * clicks change. Where a test writes w.state or the store itself, it follows with setView(),
 * render() or renderMain() to bring the page up to date. The head is rebuilt along the way, so its
 * widgets are looked up again after a click rather than kept.
 */
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/i18n.h"
#include "app/theme.h"
#include "tests/support/testmain.h"
#include "tests/views/viewkit.h"
#include "views/cardgrid.h"
#include "views/cardmodel.h"
#include "views/listpage.h"

namespace {

Item subjItem(const QString& id, const QString& subject, const QString& errType = QString())
{
    Item it = kit::item(id);
    it.subject = subject;
    it.errType = errType;
    return it;
}

// The head's widgets of the last rebuild (those of earlier ones wait for deletion).
template <typename T> QList<T*> live(ListPage* p)
{
    // Reads the layout, not the page's children, because replaced widgets are still children until
    // they are deleted. The result follows the layout's order, which lets callers pick a drop-down
    // by index.
    QList<T*> out;
    for (int i = 0; i < p->headLay->count(); ++i) {
        // widget() is null for a spacer or a nested layout; such entries are skipped.
        QWidget* w = p->headLay->itemAt(i)->widget();
        if (auto* t = qobject_cast<T*>(w))
            out.append(t);
        if (w)
            out += w->findChildren<T*>();
    }
    return out;
}

// Matches the whole text as set on the button, so an ampersand has to be given doubled. Returns
// null when the current head has no such button, which tests also use to check that one exists.
QPushButton* button(ListPage* p, const QString& text)
{
    for (QPushButton* b : live<QPushButton>(p)) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

} // namespace

class TestListPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        startViewTest(8);
    }

    // Qt Test calls this before each test function, so changes a test makes to these settings and
    // items don't reach the next one.
    void init()
    {
        Store& s = Store::I();
        s.settings.subjects = {QStringLiteral("국어"), QStringLiteral("수학")};
        s.settings.errTypes = {QStringLiteral("계산 실수")};
        // "R&D" is left out of the subjects in the settings, yet a chip for it is expected: an
        // item's own subject is enough to get one.
        s.items = {subjItem("a", "수학", "계산 실수"), subjItem("b", "국어"), subjItem("c", "R&D")};
        // Adds 0, 1 and 2 to the creation times so that a, b and c don't tie. Newest first is then
        // c, b, a, and the "old" order a, b, c.
        for (int i = 0; i < s.items.size(); ++i)
            s.items[i].created += i;
    }

    void headAndFilters()
    {
        MainWindow w;
        w.setView(QStringLiteral("all"));
        ListPage* p = w.list;
        QCOMPARE(w.state.ids, QList<QString>({"c", "b", "a"}));
        const QList<QLabel*> labels = live<QLabel>(p);
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == QStringLiteral("3개"); }));

        // "&" in a subject is shown, not taken as a keyboard mnemonic.
        QPushButton* rd = button(p, QStringLiteral("R&&D"));
        QVERIFY(rd);
        QVERIFY(QKeySequence::mnemonic(rd->text()).isEmpty());

        // A chip sets the subject; the active chip, or "all subjects", clears it.
        QTest::mouseClick(button(p, QStringLiteral("수학")), Qt::LeftButton);
        QCOMPARE(w.state.subject, QStringLiteral("수학"));
        QCOMPARE(w.state.ids, QList<QString>({"a"}));
        QCOMPARE(button(p, QStringLiteral("수학"))->property("kind").toString(), QStringLiteral("chipon"));
        QTest::mouseClick(button(p, QStringLiteral("수학")), Qt::LeftButton);
        QVERIFY(w.state.subject.isEmpty());
        QTest::mouseClick(button(p, QStringLiteral("국어")), Qt::LeftButton);
        QTest::mouseClick(button(p, QStringLiteral("전체 과목")), Qt::LeftButton);
        QVERIFY(w.state.subject.isEmpty());

        // The drop-downs write the state and relist.
        QList<QComboBox*> combos = live<QComboBox>(p);
        // By position: 0 is the error type, 1 the status, 2 the sort order.
        QCOMPARE(combos.size(), 3);
        combos[0]->setCurrentIndex(combos[0]->findData(QStringLiteral("계산 실수")));
        QCOMPARE(w.state.errType, QStringLiteral("계산 실수"));
        QCOMPARE(w.state.ids, QList<QString>({"a"}));
        combos = live<QComboBox>(p);
        // Takes the error type filter off again; with it on, only "a" would be listed and the sort
        // check below would prove nothing.
        combos[0]->setCurrentIndex(0);
        combos = live<QComboBox>(p);
        combos[2]->setCurrentIndex(combos[2]->findData(QStringLiteral("old")));
        QCOMPARE(w.state.sort, QStringLiteral("old"));
        QCOMPARE(w.state.ids, QList<QString>({"a", "b", "c"}));
    }

    // A filter value that no choice offers stays in force and is shown as the choice,
    // so an empty list is explained by what is on screen.
    void unknownFilterIsShown()
    {
        MainWindow w;
        // Set before setView(), which keeps these filters. No item matches them, so the list comes
        // out empty.
        w.state.errType = QStringLiteral("옛 유형");
        w.state.status = QStringLiteral("archived");
        w.state.subject = QStringLiteral("물리");
        w.setView(QStringLiteral("all"));
        ListPage* p = w.list;
        QVERIFY(w.state.ids.isEmpty());
        const QList<QComboBox*> combos = live<QComboBox>(p);
        QCOMPARE(combos[0]->currentData().toString(), QStringLiteral("옛 유형"));
        QCOMPARE(combos[0]->currentText(), QStringLiteral("옛 유형"));
        QCOMPARE(combos[1]->currentData().toString(), QStringLiteral("archived"));
        QPushButton* chip = button(p, QStringLiteral("물리"));
        QVERIFY(chip);
        QCOMPARE(chip->property("kind").toString(), QStringLiteral("chipon"));
        QCOMPARE(button(p, QStringLiteral("전체 과목"))->property("kind").toString(), QStringLiteral("chip"));
        QCOMPARE(p->stack->currentWidget(), p->empty);
        QVERIFY(p->emptyText->text().contains(QStringLiteral("조건에 맞는 오답이 없어요.")));
        // Choosing it again clears it like any active chip.
        QTest::mouseClick(chip, Qt::LeftButton);
        QVERIFY(w.state.subject.isEmpty());
    }

    void emptyStates()
    {
        MainWindow w;
        Store::I().items.clear();
        w.setView(QStringLiteral("all"));
        ListPage* p = w.list;
        QCOMPARE(p->stack->currentWidget(), p->empty);
        const QString none = p->emptyText->text();
        QVERIFY(none.contains(QStringLiteral("아직 오답이 없어요.")));
        QVERIFY(none.contains(QStringLiteral("&quot;사진 가져오기&quot;"))); // escaped, shown as typed
        QVERIFY(none.contains(QStringLiteral("이미지를 이 화면에 끌어다 놓아도 됩니다.")));

        Store::I().items = {subjItem("a", "수학")};
        w.setView(QStringLiteral("none"));
        QCOMPARE(p->stack->currentWidget(), p->grid);
        w.setView(QStringLiteral("due"));
        // The store holds an item now, so the list is empty because of the filter. The text must
        // then not claim that there are no items yet.
        w.state.status = QStringLiteral("mastered");
        w.renderMain();
        QCOMPARE(p->stack->currentWidget(), p->empty);
        QVERIFY(!p->emptyText->text().contains(QStringLiteral("아직")));
    }

    void selectionAndBulkActions()
    {
        // Records the calls that the bar's buttons and the cards lead to, and supplies the answer
        // to the delete question.
        FlowLog log;
        MainWindow w;
        w.setView(QStringLiteral("all"));
        ListPage* p = w.list;
        w.resize(1200, 800);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        QTest::mouseClick(button(p, QStringLiteral("선택")), Qt::LeftButton);
        QVERIFY(w.state.selectMode);
        QCOMPARE(button(p, QStringLiteral("선택"))->property("kind").toString(), QStringLiteral("on"));
        QVERIFY(button(p, QStringLiteral("모두 선택")) && button(p, QStringLiteral("해제")));
        // With nothing selected the button exists but is hidden.
        QVERIFY(!button(p, QStringLiteral("이동"))->isVisible());

        // Clicking cards in selection mode toggles them and keeps the grid where it is.
        CardGrid* g = p->grid;
        // Waits for the grid to be laid out: the second card has a left edge above 0 only once it
        // stands beside the first. Clicks aimed earlier would miss.
        QTRY_VERIFY(g->visualRect(g->model->index(1)).left() > 0);
        const auto click = [g](int row) {
            QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, g->visualRect(g->model->index(row)).center());
        };
        click(0);
        click(1);
        click(1);
        // The rows are c, b, a. Row 0 is clicked once and row 1 twice, so "c" is on and "b" is off
        // again.
        QCOMPARE(w.state.selected, QSet<QString>({"c"}));
        QVERIFY(log.openDetail.isEmpty());

        // An item selected under another filter stays selected and counted; a deleted one goes.
        w.state.selected.insert(QStringLiteral("gone"));
        QTest::mouseClick(button(p, QStringLiteral("수학")), Qt::LeftButton);
        QCOMPARE(w.state.ids, QList<QString>({"a"}));
        QCOMPARE(w.state.selected, QSet<QString>({"c"}));
        // Adds the listed ids to the selection instead of replacing it: {c} with "a" listed gives
        // {a, c}.
        QTest::mouseClick(button(p, QStringLiteral("모두 선택")), Qt::LeftButton);
        QCOMPARE(w.state.selected, QSet<QString>({"a", "c"}));
        const QList<QLabel*> labels = live<QLabel>(p);
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == QStringLiteral("2개 선택"); }));

        // Printing takes only the listed selection; moving and deleting take all of it.
        QTest::mouseClick(button(p, QStringLiteral("인쇄")), Qt::LeftButton);
        QCOMPARE(log.print.size(), 1);
        QCOMPARE(log.print[0].size(), 1);
        QCOMPARE(log.print[0][0].id, QStringLiteral("a"));
        QTest::mouseClick(button(p, QStringLiteral("이동")), Qt::LeftButton);
        QCOMPARE(log.moveItems.size(), 1);
        QCOMPARE(sorted(log.moveItems[0].first), QList<QString>({"a", "c"}));
        QCOMPARE(log.moveItems[0].second, QStringLiteral("f1"));
        for (const QString& b : {QStringLiteral("과목 변경"), QStringLiteral("유형 변경"), QStringLiteral("상태 변경")})
            QTest::mouseClick(button(p, b), Qt::LeftButton);
        QCOMPARE(log.bulkField, QList<QString>({"subject", "errType", "status"}));

        // A declined delete must leave both items selected; only the confirmed one below empties
        // the selection.
        log.deleteAnswer = false;
        QTest::mouseClick(button(p, QStringLiteral("삭제")), Qt::LeftButton);
        QCOMPARE(w.state.selected.size(), 2);
        log.deleteAnswer = true;
        QTest::mouseClick(button(p, QStringLiteral("삭제")), Qt::LeftButton);
        // last() reads the latest call, so the check doesn't depend on whether the declined delete
        // was logged too.
        QCOMPARE(sorted(log.deleteItems.last()), QList<QString>({"a", "c"}));
        QVERIFY(w.state.selected.isEmpty());

        // Leaving selection mode and coming back starts empty; outside it a click opens the item.
        w.state.selected = {QStringLiteral("a")};
        QTest::mouseClick(button(p, QStringLiteral("선택")), Qt::LeftButton);
        QVERIFY(!w.state.selectMode);
        QVERIFY(w.state.selected.isEmpty());
        QCOMPARE(button(p, QStringLiteral("선택"))->property("kind").toString(), QString());
        // The subject filter is still on, so row 0 is "a" and the ids passed along with it are
        // just that one.
        click(0);
        QCOMPARE(log.openDetail.size(), 1);
        QCOMPARE(log.openDetail[0].first, QStringLiteral("a"));
        QCOMPARE(log.openDetail[0].second, QList<QString>({"a"}));
    }

    // The bar's actions keep their room while nothing is selected: ticking the first
    // card leaves the grid where it was, so the next click lands on the card aimed at,
    // also where the bar takes two rows.
    void firstTickKeepsTheGrid()
    {
        MainWindow w;
        w.setView(QStringLiteral("all"));
        w.resize(900, 700);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        ListPage* p = w.list;
        QTest::mouseClick(button(p, QStringLiteral("선택")), Qt::LeftButton);
        CardGrid* g = p->grid;
        QTRY_VERIFY(g->visualRect(g->model->index(1)).left() > 0);
        // Laid out: the bar (under the title and the chips) is on view, with the grid below it.
        const auto below = [&](QWidget* bar) {
            // Both heights are compared in window coordinates, since the bar and the grid have
            // different parents.
            return bar->isVisible() && bar->y() > 0
                   && g->mapTo(&w, QPoint(0, 0)).y() >= bar->mapTo(&w, QPoint(0, bar->height())).y();
        };
        QTRY_VERIFY(below(button(p, QStringLiteral("해제"))->parentWidget()));
        // The grid's top and the second card's centre are taken before the first tick and used
        // unchanged after it. If the grid moved, the second click would miss "b".
        const int top = g->mapTo(&w, QPoint(0, 0)).y();
        const QPoint second = g->visualRect(g->model->index(1)).center();
        QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, g->visualRect(g->model->index(0)).center());
        QCOMPARE(w.state.selected, QSet<QString>({"c"}));
        QTRY_VERIFY(button(p, QStringLiteral("이동")) && button(p, QStringLiteral("이동"))->isVisible());
        QWidget* bar = button(p, QStringLiteral("이동"))->parentWidget();
        QTRY_VERIFY(below(bar));
        // Proves that the window is narrow enough for the case meant here; with a one-row bar the
        // test would pass without covering it.
        QVERIFY(bar->height() > 2 * button(p, QStringLiteral("이동"))->height()); // two rows
        QCOMPARE(g->mapTo(&w, QPoint(0, 0)).y(), top);
        QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, second);
        QCOMPARE(w.state.selected, QSet<QString>({"c", "b"}));
    }

    // The same ids in the same order keep the grid and its scroll position; another
    // list resets the model.
    void scrollKeptWhenIdsUnchanged()
    {
        Store& s = Store::I();
        s.items.clear();
        for (int i = 0; i < 40; ++i) {
            Item it = subjItem(QStringLiteral("x%1").arg(i), i % 2 ? QStringLiteral("수학") : QStringLiteral("국어"));
            it.created += i;
            s.items.append(it);
        }
        MainWindow w;
        w.setView(QStringLiteral("all"));
        w.resize(1000, 700);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        CardGrid* g = w.list->grid;
        // setValue() clamps to the range, so the grid must be able to scroll past 600 first.
        QTRY_VERIFY(g->verticalScrollBar()->maximum() > 600);
        g->verticalScrollBar()->setValue(600);
        // Changes what a card shows but neither the ids nor their order, so the scroll position
        // has to survive the full render.
        s.items[3].title = QStringLiteral("changed");
        w.render();
        QCOMPARE(g->verticalScrollBar()->value(), 600);
        w.state.selectMode = true;
        w.renderMain();
        // Clicks a fixed point of the viewport, because row 0 is scrolled out of view. The
        // selection of one below confirms that a card was there.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
        QCOMPARE(w.state.selected.size(), 1);
        QCOMPARE(g->verticalScrollBar()->value(), 600);

        // Created after the renders above, so it counts only the two below: none for the same ids,
        // one when "old" reverses the order and puts x0 first.
        QSignalSpy resets(g->model, &QAbstractItemModel::modelReset);
        w.renderMain();
        QCOMPARE(resets.size(), 0);
        w.state.sort = QStringLiteral("old");
        w.renderMain();
        QCOMPARE(resets.size(), 1);
        QCOMPARE(g->model->ids.first(), QStringLiteral("x0"));
    }
};

// The test class is defined in this .cpp, so its moc output is included after it; without that the
// class's meta-object would be undefined when linking.
VEMRA_TEST_WIDGETS_MAIN(TestListPage)
#include "test_listpage.moc"
