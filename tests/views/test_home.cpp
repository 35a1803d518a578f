/*
 * Checks the home dashboard in layers: the plain calculations of HomeStats, then the texts, grid
 * cells and tooltips of a built page, and last the painted pixels and saved pictures. The
 * calculation tests pass items and settings straight in, while the page tests fill the shared
 * Store first and then build a Page, which reads the Store as it renders. A change to the Store
 * therefore shows up only after another rebuild. Results are read back from the finished widget
 * tree by widget class, so cards of an earlier render must be deleted before anything is looked
 * up.
 */
#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

#include "app/i18n.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "data/store.h"
#include "tests/support/storefixture.h"
#include "tests/support/testmain.h"
#include "views/homecharts.h"
#include "views/homestats.h"
#include "views/homeview.h"

namespace {

using Days = QList<QPair<int, QPair<int, int>>>; // days ago, (answers, right)
// Milliseconds of 24 hours. Offsets made with it are elapsed time from now, unlike inDays(), which
// lands on a calendar day.
constexpr qint64 DAY = 86400000;

// With the defaults the item is due at once, since "new" with a next review of 0 counts as due. A
// creation time 50 days back keeps it out of the additions of recent days, so a test that looks at
// those sets its own.
Item item(const QString& id, const QString& status = QStringLiteral("new"), qint64 next = 0)
{
    Item it;
    it.id = id;
    it.title = id;
    it.status = status;
    it.nextReview = next;
    it.created = nowMs() - 50 * DAY;
    return it;
}

// The fresh id lets a test add many items without collisions, and the review three days ahead
// keeps them out of what is due today or tomorrow.
Item subj(const QString& s, const QString& status)
{
    Item it = item(uid(), status, nowMs() + 3 * DAY);
    it.subject = s;
    return it;
}

// Noon of the day n days ahead: daysUntil gives n whatever the hour of the test.
qint64 inDays(int n)
{
    // Starting from the local start of day and adding twelve hours stays inside the intended day
    // even when a clock change makes that day an hour shorter or longer.
    return QDate::currentDate().addDays(n).startOfDay().addSecs(12 * 3600).toMSecsSinceEpoch();
}

// isHidden() is true for a label that was hidden explicitly, but not for one whose window has not
// been shown yet. That is why pages can be read here without showing them; isVisible() would drop
// every label of such a page.
QStringList texts(const QWidget* w)
{
    QStringList out;
    for (const QLabel* l : w->findChildren<QLabel*>()) {
        if (!l->text().isEmpty() && !l->isHidden())
            out << l->text();
    }
    return out;
}

// Unlike texts(), this keeps hidden and empty buttons. Callers that care about the order compare
// the whole list, the others look for one text in it.
QStringList buttonTexts(const QWidget* w)
{
    QStringList out;
    for (const QPushButton* b : w->findChildren<QPushButton*>())
        out << b->text();
    return out;
}

// The tip a widget shows after a tooltip event at pos (the last one is gone first),
// and whether the widget took the event.
std::pair<bool, QString> tipAt(QWidget* w, const QPoint& pos)
{
    // Hiding a tip may take effect with a delay, so the loop waits up to 200 × 10 ms, about two
    // seconds. Otherwise the text of the previous tip could be taken for the answer to this event.
    QToolTip::hideText();
    for (int i = 0; i < 200 && QToolTip::isVisible(); ++i)
        QTest::qWait(10);
    QHelpEvent e(QEvent::ToolTip, pos, w->mapToGlobal(pos));
    // Qt wants both the local and the global position in a help event. The visibility is read
    // straight after delivery, and no visible tip is reported as an empty string.
    const bool handled = QApplication::sendEvent(w, &e);
    return std::make_pair(handled, QToolTip::isVisible() ? QToolTip::text() : QString());
}

// A top-level window of the given width holding the dashboard, as the main window's
// home scroll area does.
struct Page
{
    QWidget win;
    // Owned by win once the scroll area and the layout have taken it over, so it goes away with
    // the Page and must not be deleted separately.
    HomeView* home = new HomeView;

    explicit Page(int width)
    {
        // No margins, no frame and no horizontal bar: the dashboard gets the window's width, so
        // the width passed in is the one the breakpoints are tested with. The resizable setting
        // makes the dashboard follow the viewport.
        auto* lay = new QVBoxLayout(&win);
        lay->setContentsMargins(0, 0, 0, 0);
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(home);
        lay->addWidget(scroll);
        win.resize(width, 1000);
    }

    void build()
    {
        // Widgets given to deleteLater() live on until their deferred delete event is delivered.
        // Sending those events here means findChild() and findChildren() see the new render alone,
        // even when one Page is built several times.
        home->rebuild();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Grid cells (row, column, span) of the widgets in placement order.
    QList<QList<int>> cells() const
    {
        // getItemPosition() fills four values; the row span is read but left out of the result.
        // {1, 3, 3} stands for row 1, starting at column 3 and covering columns 3 to 5.
        QList<QList<int>> out;
        for (int i = 0; i < home->grid->count(); ++i) {
            int r, c, rs, cs;
            home->grid->getItemPosition(i, &r, &c, &rs, &cs);
            out.append({r, c, cs});
        }
        return out;
    }
};

} // namespace

// Qt Test runs init() and cleanup() around each test function and around each row of its data, so
// every case starts from its own empty notebook and tests may change the Store freely.
class TestHome : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        memoryKeyring();
        I18n::init();
        Theme::apply(false);
    }

    void init()
    {
        emptyNotebook(1);
        // The greeting checked in hero() is built from this name.
        Store::I().user.name = QStringLiteral("민지");
    }

    void cleanup()
    {
        endNotebook();
        // screenshots() ends on the dark palette, and the colour checks read the current palette,
        // so the light one is put back after every test.
        Theme::apply(false);
    }

    void figures_data()
    {
        QTest::addColumn<Days>("days");
        QTest::addColumn<QList<Item>>("items");
        QTest::addColumn<QList<int>>("expected"); // today, week, lastWeek, answered, correct, mastered, tomorrow, due
        const QList<Item> mix = {item("due"), item("tomorrow", "learning", inDays(1)),
                                 item("masteredTomorrow", "mastered", inDays(1)), item("unscheduled", "mastered"),
                                 item("later", "learning", inDays(4))};
        // The days sit on both sides of each window. This week is days 0 to 6: 2 + 1 = 3. Last
        // week is days 7 to 13: 5 + 1 = 6. The 30-day totals take days 0 to 29: 16 answers, 11 of
        // them right; the 9 answers of day 30 fall outside. Of the items, the mastered one due
        // tomorrow does not count for tomorrow, nor the unscheduled mastered one as due.
        QTest::newRow("weeks and 30 days")
            << Days{{0, {2, 1}}, {6, {1, 1}}, {7, {5, 4}}, {13, {1, 0}}, {14, {3, 3}}, {29, {4, 2}}, {30, {9, 9}}}
            << mix << QList<int>{2, 3, 6, 16, 11, 2, 1, 1};
        QTest::newRow("nothing answered") << Days{} << QList<Item>{} << QList<int>{0, 0, 0, 0, 0, 0, 0, 0};
    }

    void figures()
    {
        QFETCH(QList<Item>, items);
        QFETCH(QList<int>, expected);
        QFETCH(Days, days);
        Settings s = Settings::defaults();
        for (const auto& [ago, counts] : days)
            s.act.insert(dayKey(ago), counts);
        const HomeStats::Figures f = HomeStats::compute(items, s);
        QCOMPARE((QList<int>{f.today, f.week, f.lastWeek, f.answered, f.correct, f.mastered, f.tomorrow,
                             int(f.due.size())}),
                 expected);
        // A goal of 0 comes out as 1, which keeps the share of the goal reached defined, as it is
        // a division by the goal.
        s.goal = 0;
        QCOMPARE(HomeStats::compute(items, s).goal, 1);
    }

    // Percentages round half away from zero; the layout numbers follow the width.
    void roundingAndBreakpoints()
    {
        // 1 of 8 is 12.5 percent, the exact half that goes up to 13. The others lie off the half:
        // 33.3 goes down, 77.8 and 66.7 go up.
        QCOMPARE(HomeStats::pct(1, 8), 13);
        QCOMPARE(HomeStats::pct(1, 3), 33);
        QCOMPARE(HomeStats::pct(7, 9), 78);
        QCOMPARE(HomeStats::pct(2, 3), 67);
        // The widths are the last before and the first at each step: 17 weeks below 1000, 22 up to
        // 1499, 26 from 1500.
        const QList<std::pair<int, int>> weeks = {{999, 17}, {1000, 22}, {1499, 22}, {1500, 26}};
        for (auto [w, n] : weeks)
            QCOMPARE(HomeStats::calendarWeeks(w), n);
        // 891 and 892 pin the step from one column to two; from 1432 on the tested widths stay at
        // four.
        const QList<std::pair<int, int>> cols = {{891, 1}, {892, 2}, {1000, 2}, {1300, 3}, {1432, 4}, {1500, 4}, {1501, 4}};
        for (auto [w, n] : cols)
            QCOMPARE(HomeStats::worstColumns(w), n);
    }

    void analysis()
    {
        // Weakest first: 1 of 4 before 1 of 2; of two with none mastered the larger first.
        QList<Item> items;
        for (int i = 0; i < 4; ++i)
            items << subj("A", i == 0 ? "mastered" : "learning");
        items << subj("B", "mastered") << subj("B", "new");
        for (int i = 0; i < 3; ++i)
            items << subj("C", "new");
        for (int i = 0; i < 5; ++i)
            items << subj("D", "learning");
        // An item without a subject forms a group of its own under a placeholder name. With 0 of 1
        // mastered it ranks after D (0 of 5) and C (0 of 3), but before A with its quarter.
        items << subj("", "new");
        QStringList order;
        for (const HomeStats::Subject& s : HomeStats::subjects(items))
            order << s.name;
        QCOMPARE(order, QStringList({"D", "C", "(미지정)", "A", "B"}));

        // Five fully mastered subjects bring the total to ten, and the list stops at eight. The
        // five already there come first, then S0, S1 and S2; S3 and S4 are cut.
        for (int i = 0; i < 5; ++i)
            items << subj(QStringLiteral("S%1").arg(i), "mastered");
        QCOMPARE(HomeStats::subjects(items).size(), 8);
        QCOMPARE(HomeStats::subjects(items).last().name, QStringLiteral("S2")); // equal shares keep name order

        // Mistakes: unmastered, with a type, most frequent first.
        QList<Item> m;
        auto err = [&m](const QString& t, int n, const QString& status = QStringLiteral("new")) {
            for (int i = 0; i < n; ++i) {
                Item it = item(uid(), status);
                it.errType = t;
                m << it;
            }
        };
        err("계산 실수", 3);
        err("개념 부족", 5);
        err("시간 부족", 2);
        // These four would rank second and the six without a type would rank first, so a missing
        // filter would change the result visibly.
        err("문제 오독", 4, "mastered");
        err("", 6);
        QCOMPARE(HomeStats::mistakes(m),
                 (QList<QPair<QString, int>>{{"개념 부족", 5}, {"계산 실수", 3}, {"시간 부족", 2}}));

        // Repeated: most wrong first, then the latest review; six at most; no mastered.
        QList<Item> r;
        // r0 to r3 have two wrong answers, r4 to r6 have one, and r7 has six but is mastered.
        // Later indices were reviewed later, which gives r3 to r0 and then r6, r5. r4 is the
        // seventh candidate and falls to the limit of six.
        for (int i = 0; i < 8; ++i) {
            Item it = item(QStringLiteral("r%1").arg(i), i == 7 ? "mastered" : "learning");
            it.wrongCount = i < 4 ? 2 : 1 + (i == 7) * 5;
            it.lastReview = 1000 + i;
            r << it;
        }
        QStringList ids;
        for (const Item& it : HomeStats::repeated(r))
            ids << it.id;
        QCOMPARE(ids, QStringList({"r3", "r2", "r1", "r0", "r6", "r5"}));

        // Upcoming: overdue counts today, a week ahead and mastered items not at all.
        const QList<Item> f = {item("overdue", "learning", nowMs() - 8 * DAY), item("new"),
                               item("t", "learning", inDays(1)), item("six", "learning", inDays(6)),
                               item("seven", "learning", inDays(7)), item("m", "mastered", inDays(2))};
        // Today's 2 are the overdue item and the new one with no date. The item seven days ahead
        // lies just past the last slot, index 6.
        QCOMPARE(HomeStats::forecast(f), (QList<int>{2, 1, 0, 0, 0, 0, 1}));
    }

    // The panels' texts built from those figures.
    void panelTexts()
    {
        Store& st = Store::I();
        // Six items share one subject and one of them is mastered: 1/6 is 16.7, shown as 17%. Of
        // the three with a mistake type two have the same one, shown as 67%.
        st.items = {subj("수학", "mastered"), subj("수학", "new"), subj("수학", "learning")};
        for (int i = 0; i < 3; ++i) {
            Item it = item(QStringLiteral("e%1").arg(i), "learning", inDays(2));
            it.errType = i < 2 ? QStringLiteral("계산 실수") : QStringLiteral("개념 부족");
            it.subject = QStringLiteral("수학");
            it.wrongCount = 1;
            st.items << it;
        }
        Page p(1400);
        p.build();
        const QStringList t = texts(p.home);
        QVERIFY(t.contains(QStringLiteral("'수학'의 정복률이 17%로 가장 낮아요. 이번 주엔 수학부터 복습해 보세요.")));
        QVERIFY(t.contains(QStringLiteral("가장 많은 실수는 '계산 실수' 이에요 (2개, 67%).")));
        QVERIFY(t.contains(QStringLiteral("최근 22주 · 복습하거나 오답을 추가한 날")));
        QCOMPARE(p.home->findChildren<WorstRow*>().size(), 3);
        QVERIFY(buttonTexts(p.home).contains(QStringLiteral("이 문제들만 복습")));
        // Building the rows also records the ids whose photos are still awaited; photoArrival()
        // follows what happens to that set.
        QCOMPARE(p.home->waiting, (QSet<QString>{"e0", "e1", "e2"}));

        // Two items, none mastered: no insight; one repeated item: a row, no button.
        st.items = {subj("수학", "new"), subj("수학", "new")};
        st.items[0].wrongCount = 2;
        // The same Page is rendered again, so the single row counted below also shows that the
        // three earlier rows are gone.
        p.build();
        QVERIFY(!texts(p.home).join('|').contains(QStringLiteral("가장 낮아요")));
        QCOMPARE(p.home->findChildren<WorstRow*>().size(), 1);
        QVERIFY(!buttonTexts(p.home).contains(QStringLiteral("이 문제들만 복습")));
        QVERIFY(texts(p.home).contains(QStringLiteral(
            "오답을 저장할 때 \"오류 유형\"을 고르면 내가 어떤 실수를 자주 하는지 보여 드려요.")));
    }

    // The hero's message and buttons, and the tiles' hints, for notebooks in each state.
    void hero_data()
    {
        QTest::addColumn<QList<Item>>("items");
        // The hint gives the difference between the two: 3 against 5 reads -2, and 4 against 4
        // reads +0. With both at 0 the comparison is left out altogether.
        QTest::addColumn<QList<int>>("weeks"); // answers this week, last week
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("weekHint");
        QTest::newRow("empty notebook")
            << QList<Item>{} << QList<int>{0, 0}
            << "첫 오답을 추가해 보세요. 사진 한 장이면 정리와 복습 일정은 알아서 잡아 드려요."
            << QStringList{"오답 추가하기"} << QString();
        QTest::newRow("two due")
            << QList<Item>{item("a"), item("b"), item("c", "learning", inDays(3))} << QList<int>{3, 5}
            << "오늘 복습할 오답이 2개 있어요. 잊기 전에 다시 풀어 볼까요?"
            << QStringList{"지금 복습 시작 (2)", "오답 추가"} << "이번 주 복습 · 지난주보다 -2";
        // The mastered item is scheduled for tomorrow too, yet the message promises one item, not
        // two.
        QTest::newRow("done, one waits tomorrow")
            << QList<Item>{item("a", "learning", inDays(1)), item("m", "mastered", inDays(1))} << QList<int>{4, 4}
            << "오늘 복습을 모두 끝냈어요. 내일은 1개가 기다려요." << QStringList{"오답 추가하기", "더 복습하기"}
            << "이번 주 복습 · 지난주보다 +0";
        QTest::newRow("done, nothing tomorrow")
            << QList<Item>{item("a", "learning", inDays(5)), item("u", "mastered")} << QList<int>{0, 0}
            << "오늘 복습을 모두 끝냈어요." << QStringList{"오답 추가하기", "더 복습하기"} << "이번 주 복습";
    }

    void hero()
    {
        QFETCH(QList<Item>, items);
        QFETCH(QList<int>, weeks);
        QFETCH(QString, message);
        QFETCH(QStringList, buttons);
        QFETCH(QString, weekHint);
        Store& st = Store::I();
        st.items = items;
        // Yesterday lies in this week's window and day 8 in last week's. A zero leaves the day
        // without any entry, as for a user who did not study.
        if (weeks[0])
            st.settings.act.insert(dayKey(1), {weeks[0], weeks[0]});
        if (weeks[1])
            st.settings.act.insert(dayKey(8), {weeks[1], 0});
        Page p(1400);
        p.build();
        const QStringList t = texts(p.home);
        QVERIFY2(t.contains(QStringLiteral("안녕하세요, 민지님")), qPrintable(t.join('|')));
        QVERIFY2(t.contains(message), qPrintable(t.join('|')));
        // Searching inside the hero keeps the buttons of the other cards out of the comparison,
        // which checks their order as well.
        QStringList heroButtons = buttonTexts(p.home->findChild<Hello*>());
        QCOMPARE(heroButtons, buttons);
        if (items.isEmpty()) {
            QVERIFY(t.contains(QStringLiteral("이렇게 시작해 보세요")));
            QVERIFY(t.contains(QStringLiteral("3")));
            // An empty notebook has no tiles, so the week hint and the streak are not looked for
            // and the test ends here.
            QCOMPARE(p.home->grid->count(), 2); // the hero and the first steps, no tiles
            return;
        }
        // The list is searched for a whole label, so a hint without a comparison would not match
        // one that has it.
        QCOMPARE(t.contains(weekHint), true);
        // The streak is in the date line only while there is one.
        QCOMPARE(t.join('|').contains(QStringLiteral("일 연속 학습 중")), weeks[0] > 0);
    }

    void tiles()
    {
        Store& st = Store::I();
        // One of eight items is mastered: 12.5 percent, shown as 13%. The two days below add up to
        // 7 right of 9, or 78%. They lie 20 days apart, so the current and the best streak are
        // both one day.
        for (int i = 0; i < 8; ++i)
            st.items << item(QStringLiteral("i%1").arg(i), i ? "learning" : "mastered", inDays(2));
        st.settings.act.insert(dayKey(0), {4, 3});
        st.settings.act.insert(dayKey(20), {5, 4});
        st.settings.goal = 5;
        Page p(1400);
        p.build();
        const QStringList t = texts(p.home);
        QVERIFY(t.contains(QStringLiteral("78%")));
        QVERIFY(t.contains(QStringLiteral("정답률 (30일) · 7/9")));
        QVERIFY(t.contains(QStringLiteral("완전 정복 · 전체의 13%")));
        QVERIFY(t.contains(QStringLiteral("1일")));
        QVERIFY(t.contains(QStringLiteral("연속 학습 · 최고 1일")));
        auto* ring = p.home->findChild<Ring*>();
        QVERIFY(ring);
        // Four answers today against a goal of five. This is the target; the drawn value moves
        // towards it, hence the waiting comparison below.
        QCOMPARE(ring->frac, 0.8);
        QCOMPARE(ring->toolTip(), QStringLiteral("하루 목표 5문제 (분류 설정에서 바꿀 수 있어요)"));
        QTRY_COMPARE(ring->value, 0.8); // the animation ends at the target

        // With no answers there is no rate to compute, so the tile shows a dash and an explanation
        // in place of 0%.
        st.settings.act.clear();
        p.build();
        QVERIFY(texts(p.home).contains(QStringLiteral("—")));
        QVERIFY(texts(p.home).contains(QStringLiteral("정답률 (30일) · 복습하면 계산돼요")));
        // The goal counts as 1, so ten answers would fill the ring ten times over; the fraction
        // stops at 1.0.
        st.settings.goal = 0;
        st.settings.act.insert(dayKey(0), {10, 10});
        p.build();
        QCOMPARE(p.home->findChild<Ring*>()->frac, 1.0);
    }

    // Cells of the 12-column grid: hero, four tiles, calendar, upcoming, subjects,
    // mistakes, repeated.
    void grid_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<QList<int>>>("cells");
        // At 1350 the four tiles share a row and the calendar has the upcoming panel beside it (8
        // + 4). One pixel less puts the tiles two by two and gives those panels a row each. At
        // 1049 the subjects and mistakes are stacked as well.
        QTest::newRow("1350") << 1350
                              << QList<QList<int>>{{0, 0, 12}, {1, 0, 3}, {1, 3, 3}, {1, 6, 3}, {1, 9, 3}, {2, 0, 8},
                                                   {2, 8, 4}, {3, 0, 6}, {3, 6, 6}, {4, 0, 12}};
        QTest::newRow("1349") << 1349
                              << QList<QList<int>>{{0, 0, 12}, {1, 0, 6}, {1, 6, 6}, {2, 0, 6}, {2, 6, 6}, {3, 0, 12},
                                                   {4, 0, 12}, {5, 0, 6}, {5, 6, 6}, {6, 0, 12}};
        QTest::newRow("1049") << 1049
                              << QList<QList<int>>{{0, 0, 12}, {1, 0, 6}, {1, 6, 6}, {2, 0, 6}, {2, 6, 6}, {3, 0, 12},
                                                   {4, 0, 12}, {5, 0, 12}, {6, 0, 12}, {7, 0, 12}};
    }

    void grid()
    {
        QFETCH(int, width);
        QFETCH(QList<QList<int>>, cells);
        // One item is enough to leave the empty state, which would place two cards instead of ten.
        Store::I().items = {item("a")};
        Page p(width);
        p.build();
        QCOMPARE(p.cells(), cells);
    }

    // Calendar geometry and tooltips as the user meets them, through tooltip events.
    void calendarTooltips()
    {
        Store& st = Store::I();
        st.items = {item("a")};
        // The addition and the answers are put on the same day, so that its tip has to bring both
        // counts together.
        st.items[0].created = inDays(-2);
        st.settings.act.insert(dayKey(2), {4, 3});
        Page p(999);
        p.win.show();
        p.build();
        auto* map = p.home->findChild<Heatmap*>();
        QVERIFY(map);
        QCOMPARE(map->weeks, 17);
        // 17 columns of 16 pixels make 272.
        QCOMPARE(map->size(), QSize(272, 129));
        // Columns start on Sunday, which is 7 in Qt. Sixteen full weeks precede the column of
        // today, and the remainder turns Sunday into 0: on a Wednesday the distance is 112 + 3 =
        // 115 days.
        QCOMPARE(map->start.dayOfWeek(), 7);
        QCOMPARE(map->start.daysTo(map->today), 7 * 16 + map->today.dayOfWeek() % 7);
        // The direct parent is the scroll area's viewport, so the area itself is one level further
        // up.
        QCOMPARE(map->parentWidget()->parentWidget()->height(), 141); // the scroll area

        // The qualified call is needed because the lambda's name hides the function of the same
        // name.
        const auto tipAt = [map](const QPoint& pos) { return ::tipAt(map, pos); };
        const QDate day = map->today.addDays(-2);
        const auto hit = tipAt(map->cell(day).center());
        QVERIFY(hit.first);
        QCOMPARE(hit.second, day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" · 복습 4 · 추가 1"));
        const auto empty = tipAt(map->cell(map->today.addDays(-30)).center());
        QVERIFY(empty.second.endsWith(QStringLiteral(" · 복습 0 · 추가 0")));
        // Between two cells, and over the month labels: no tip.
        const QRect c = map->cell(day);
        // QRect::right() is the last column inside the cell, so adding 2 lands in the gap.
        QCOMPARE(tipAt(QPoint(c.right() + 2, c.center().y())).second, QString());
        QCOMPARE(tipAt(QPoint(c.center().x(), 4)).second, QString());
        // A day still to come has a cell but no tip.
        if (map->today.dayOfWeek() != 6) {
            // One row down is tomorrow. On a Saturday today is already in the bottom row with no
            // cell below it, so the check is skipped.
            const QRect future(map->cell(map->today).translated(0, 16));
            QCOMPARE(tipAt(future.center()).second, QString());
        }
    }

    // A subject is the user's own text: its bar's tip shows it as typed, never as markup.
    void subjectTipIsPlainText()
    {
        Store::I().items = {subj(QStringLiteral("<b>수학</b>"), QStringLiteral("new"))};
        Page p(1200);
        p.win.show();
        p.build();
        Bars* bars = nullptr;
        // The page can hold more than one Bars widget; the one wanted here is recognised by a tip
        // on its first row.
        for (Bars* b : p.home->findChildren<Bars*>()) {
            if (!b->rows.isEmpty() && !b->rows[0].tip.isEmpty())
                bars = b;
        }
        QVERIFY(bars);
        const QString tip = tipAt(bars, QPoint(10, 13)).second;
        // The expected text goes through plainTip() too, so the next check looks for the escaped
        // bracket itself, independently of that helper.
        QCOMPARE(tip, plainTip(QStringLiteral("<b>수학</b> · 완벽 이해 0 · 복습중 0 · 새 오답 1")));
        QVERIFY(tip.contains(QStringLiteral("&lt;b&gt;")));
    }

    // Day counts to fills, and the last column blank after today.
    void calendarLevels()
    {
        const Palette& c = Theme::P();
        // The counts are the ends of each band: none, 1 to 2, 3 to 5, 6 to 10, and 11 or more in
        // the full colour.
        const QList<std::pair<int, QColor>> levels = {
            {0, c.line}, {1, Theme::mix(c.ac, c.card, 0.3)}, {2, Theme::mix(c.ac, c.card, 0.3)},
            {3, Theme::mix(c.ac, c.card, 0.55)}, {5, Theme::mix(c.ac, c.card, 0.55)},
            {6, Theme::mix(c.ac, c.card, 0.78)}, {10, Theme::mix(c.ac, c.card, 0.78)}, {11, c.ac}};
        for (const auto& [n, colour] : levels)
            QCOMPARE(Heatmap::level(n), colour);

        // A calendar ending on a Wednesday: Thursday to Saturday stay the page colour.
        Heatmap map;
        // The fields are set by hand in place of a rebuild, which fixes the weekday whatever the
        // day of the run. The start is the Sunday ten days earlier, so today falls in the second
        // column, and two columns need 32 pixels.
        map.weeks = 2;
        map.today = QDate(2026, 12, 23);
        map.start = QDate(2026, 12, 13);
        map.setFixedSize(32, 129);
        const QImage img = map.grab().toImage();
        const QRect wed = map.cell(map.today), thu = wed.translated(0, 16);
        // The cell to come must look like the gap beside it. Today has no activity and gets the
        // line colour, with its frame drawn outside the cell, two pixels to the left.
        QCOMPARE(img.pixelColor(thu.center()), img.pixelColor(thu.right() + 2, thu.center().y())); // background
        QCOMPARE(img.pixelColor(wed.center()), c.line);
        QCOMPARE(img.pixelColor(wed.left() - 2, wed.center().y()), c.tx); // the frame of today
    }

    // Bar heights are fractions of the chart, not whole pixels of rounded-down counts.
    void forecastBars()
    {
        Forecast f;
        f.counts = {3, 0, 1, 2, 0, 0, 7};
        f.resize(300, 130);
        // The highest count, 7, takes the full height of 68.8 pixels. A count of 1 gets a seventh,
        // about 9.83, and a count of 0 keeps a stub of 3 pixels.
        const double full = (130 - 44) * 0.8;
        QCOMPARE(f.bar(6).height(), full);
        QCOMPARE(f.bar(2).height(), full / 7);
        QCOMPARE(f.bar(1).height(), 3.0);
        // Six gaps of 8 pixels leave 252, or 36 for each of the seven slots. Bar 3 starts at 3 ×
        // 44 = 132, plus 3 to centre its 30 pixels in the slot: 135.
        const double slot = (300 - 48) / 7.0;
        QCOMPARE(f.bar(3).x(), 3 * (slot + 8) + (slot - 30) / 2);
        QCOMPARE(f.bar(0).bottom(), 130.0 - 21);
    }

    // A photo arriving for a shown repeated-mistake row rebuilds once, later; other
    // photos, or a hidden dashboard, change nothing.
    void photoArrival()
    {
        Store& st = Store::I();
        st.items = {item("a"), item("b")};
        st.items[0].wrongCount = 1;
        Page p(1200);
        p.win.show();
        p.build();
        QCOMPARE(p.home->waiting, QSet<QString>{"a"});
        // The address of the hero serves as the sign of a rebuild, as each render makes a new one.
        const QWidget* hero = p.home->findChild<Hello*>();
        p.home->blobReady(QStringLiteral("b"));
        QCoreApplication::processEvents();
        QCOMPARE(p.home->findChild<Hello*>(), hero);

        p.home->blobReady(QStringLiteral("a"));
        // The id leaves the set at once although the rebuild is still queued, so a repeated
        // arrival in between finds nothing waiting.
        QVERIFY(p.home->waiting.isEmpty());
        QCOMPARE(p.home->findChild<Hello*>(), hero); // queued, not at once
        QCoreApplication::processEvents();
        // The queued rebuild has run by now; delivering the deferred deletes removes the old hero,
        // so the lookup below cannot return it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(p.home->findChild<Hello*>() != hero);
        QCOMPARE(p.home->waiting, QSet<QString>{"a"});

        p.win.hide();
        p.home->blobReady(QStringLiteral("a"));
        QCOMPARE(p.home->waiting, QSet<QString>{"a"}); // waits for the next render
    }

    // A rebuild on screen keeps the place the user had scrolled to; the new cards show
    // on the next pass of the event loop, the old ones gone by then.
    void rebuildOnScreenKeepsScroll()
    {
        Store& st = Store::I();
        const QStringList subjects = {"국어", "수학", "영어", "과학", "사회", "한국사", "기타", "물리"};
        const QStringList errs = {"개념 부족", "계산 실수", "문제 오독", "시간 부족", "헷갈림(찍음)"};
        for (int i = 0; i < 40; ++i) {
            // The first six items are learning whatever their index, because mastered ones are not
            // listed as repeated. Together with their two wrong answers this gives the six rows
            // counted at the end.
            st.items << subj(subjects[i % subjects.size()], i < 6 || i % 3 ? "learning" : "mastered");
            st.items.last().errType = errs[i % errs.size()];
            st.items.last().wrongCount = i < 6 ? 2 : 0;
        }
        QWidget win;
        auto* lay = new QVBoxLayout(&win);
        auto* area = new QScrollArea;
        area->setWidgetResizable(true);
        auto* home = new HomeView;
        area->setWidget(home);
        lay->addWidget(area);
        win.resize(1440, 900);
        win.show();
        QVERIFY(QTest::qWaitForWindowExposed(&win));
        home->rebuild();
        QScrollBar* bar = area->verticalScrollBar();
        // The page must really scroll. With a maximum of 0 the position would be kept trivially.
        QTRY_VERIFY(bar->maximum() >= 200);
        const int bottom = bar->maximum();
        // The bottom is the most sensitive place: a scroll bar cuts its value to its range, so
        // content that got shorter even briefly during the rebuild would move it.
        bar->setValue(bottom);

        const Hello* old = home->findChild<Hello*>();
        home->rebuild();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const Hello* fresh = home->findChild<Hello*>();
        QVERIFY(fresh && fresh != old);
        QTRY_VERIFY(fresh->isVisible());
        QCoreApplication::sendPostedEvents(); // the relayout that follows the new cards
        QCOMPARE(bar->value(), bottom);
        QCOMPARE(home->findChildren<WorstRow*>().size(), 6);
    }

    void repeatedRowHover()
    {
        Item it = item("a");
        it.title.clear();
        it.wrongCount = 3;
        // The row builds its labels from the item as it is now; the subject set further down
        // reaches only the second row.
        WorstRow row(it, {QStringLiteral("a")});
        const QStringList t = texts(&row);
        QVERIFY(t.contains(QStringLiteral("(제목 없음)")));
        QVERIFY(t.contains(QStringLiteral("3번 틀림")));
        it.subject = QStringLiteral("수학");
        WorstRow tagged(it, {QStringLiteral("a")});
        QCOMPARE(texts(&tagged).size(), t.size() + 1); // the subject's tag, only when there is a subject
        QVERIFY(texts(&tagged).contains(QStringLiteral("수학")));

        QVERIFY(row.styleSheet().contains(QStringLiteral("transparent")));
        // The row is never shown, so the enter and leave events are sent directly. The style sheet
        // is expected to change with the hover flag in both directions.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&row, &enter);
        QVERIFY(row.hover);
        QVERIFY(row.styleSheet().contains(Theme::P().ac2.name()));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&row, &leave);
        QVERIFY(!row.hover);
        QVERIFY(row.styleSheet().contains(Theme::P().line.name()));
    }

    // Pictures of the dashboard at each breakpoint in both palettes, for a look.
    void screenshots()
    {
        Store& st = Store::I();
        const QStringList subjects = {"수학", "영어", "과학", "국어", "한국사"};
        const QStringList errs = {"계산 실수", "개념 부족", "문제 오독", "시간 부족"};
        // The remainders mix the states: every fifth item is mastered, reviews run from yesterday
        // to seven days ahead, and wrong counts from 0 to 6.
        for (int i = 0; i < 40; ++i) {
            Item it = item(QStringLiteral("s%1").arg(i), i % 5 == 0 ? "mastered" : i % 3 ? "learning" : "new",
                           inDays(i % 9 - 1));
            it.subject = subjects[i % subjects.size()];
            it.errType = errs[i % errs.size()];
            it.wrongCount = i % 7;
            it.title = QStringLiteral("이차방정식 근의 공식 %1번").arg(i + 1);
            it.created = inDays(-(i * 3 % 120));
            st.items << it;
        }
        for (int d = 0; d < 150; ++d) {
            // Every fourth day is left out, which puts gaps into the calendar and breaks the
            // streaks.
            if (d % 4 != 3)
                st.settings.act.insert(dayKey(d), {(d * 7) % 13, (d * 5) % 9});
        }
        // Replaces the entry the loop made for today, which is 0 answers, so that the ring has
        // something to show.
        st.settings.act.insert(dayKey(0), {6, 5});
        const QString dir = qEnvironmentVariable("VEMRA_BINARY_DIR", QDir::tempPath()) + QStringLiteral("/shots");
        QDir().mkpath(dir);
        for (bool dark : {false, true}) {
            Theme::apply(dark);
            for (int w : {1440, 1200, 960}) {
                Page p(w);
                p.win.setObjectName(QStringLiteral("page")); // the window background of the style sheet
                p.win.show();
                p.build();
                // Puts the ring at its target directly; otherwise the picture could catch it
                // partway through the animation.
                p.home->findChild<Ring*>()->value = p.home->findChild<Ring*>()->frac;
                // The height leaves room for the whole dashboard without a vertical scroll bar,
                // which would take width from the content. At 1440 the content stops at its
                // maximum of 1240, at 1200 it is 1148 and at 960 it is 908.
                p.win.resize(w, 2600);
                QCoreApplication::processEvents();
                const QWidget* content = p.home->grid->parentWidget();
                QCOMPARE(content->width(), std::min(1240, w - 52)); // the whole width up to its maximum
                const QImage img = p.home->grab(QRect(0, 0, w, content->geometry().bottom() + 22)).toImage();
                QVERIFY(img.save(QStringLiteral("%1/home-%2-%3.png").arg(dir).arg(w).arg(dark ? "dark" : "light")));
            }
        }
    }
};

// Widgets can be created only under a QApplication, so that class is named for the test's main
// function.
VEMRA_TEST_MAIN_APP(QApplication, TestHome)
#include "test_home.moc"
