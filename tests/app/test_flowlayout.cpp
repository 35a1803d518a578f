/*
 * Checks where a flow layout puts fixed-size widgets and what sizes it reports, then how a wrap
 * fix keeps the minimum height of word-wrapped labels in step with their width. The layout tests
 * build a Flow and call the layout directly, so they need no shown window. The wrap fix tests do
 * need an exposed window and a running event loop, because the fix answers events and applies its
 * change later. Layout direction is application-wide state, which is why it is reset between
 * tests.
 */
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "app/flowlayout.h"
#include "app/wrapfix.h"
#include "tests/support/testmain.h"

namespace {

// host is declared before lay because lay's initialiser passes &host, and members are built in
// declaration order. The layout and the added widgets belong to host, so the raw pointers need no
// delete.
struct Flow
{
    QWidget host;
    FlowLayout* lay;
    QList<QWidget*> items;

    Flow(const QList<QSize>& sizes, int hs = 8, int vs = 6) : lay(new FlowLayout(&host, hs, vs))
    {
        for (const QSize& s : sizes) {
            auto* w = new QWidget;
            w->setFixedSize(s);
            lay->addWidget(w);
            items << w;
        }
    }
    // Sets the geometry by hand, so the positions are final on return. They come back in insertion
    // order with hidden widgets included, so index 2 is the third widget even while the second is
    // hidden.
    QList<QPoint> place(int width)
    {
        lay->setGeometry(QRect(0, 0, width, 500));
        QList<QPoint> at;
        for (QWidget* w : items)
            at << w->pos();
        return at;
    }
};

} // namespace

class TestFlowLayout : public QObject
{
    Q_OBJECT

private slots:
    // Also runs after a failed test, where QCOMPARE returns early and would leave right-to-left on
    // for the tests that follow.
    void cleanup() { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }

    void wrapping_data()
    {
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<QPoint>>("expected");
        // With spacing 8 the second item starts at 48. The third would run from 96 to 136, past
        // 100, so it opens a row at 20 + 6 = 26.
        QTest::newRow("two fit, third wraps")
            << QList<QSize>{{40, 20}, {40, 20}, {40, 20}} << 100 << QList<QPoint>{{0, 0}, {48, 0}, {0, 26}};
        // The second item's right edge lands on column 99.
        QTest::newRow("exactly the remaining space stays")
            << QList<QSize>{{40, 20}, {52, 20}} << 100 << QList<QPoint>{{0, 0}, {48, 0}};
        // 48 + 53 = 101, one more than the width.
        QTest::newRow("one pixel more wraps")
            << QList<QSize>{{40, 20}, {53, 20}} << 100 << QList<QPoint>{{0, 0}, {0, 26}};
        // An item that starts a row stays there even if it does not fit; moving it down would gain
        // no room.
        QTest::newRow("too wide alone overflows, next starts a row")
            << QList<QSize>{{150, 20}, {30, 20}} << 100 << QList<QPoint>{{0, 0}, {0, 26}};
        // The next row starts at 30 + 6 = 36, below the tallest item and not below the first or
        // last one.
        QTest::newRow("row height is the tallest item")
            << QList<QSize>{{40, 10}, {40, 30}, {40, 10}} << 100 << QList<QPoint>{{0, 0}, {48, 0}, {0, 36}};
    }
    void wrapping()
    {
        QFETCH(QList<QSize>, sizes);
        QFETCH(int, width);
        QFETCH(QList<QPoint>, expected);
        Flow f(sizes);
        QCOMPARE(f.place(width), expected);
    }

    void rightToLeft()
    {
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        Flow f({{40, 20}, {40, 20}, {30, 20}});
        // The first item starts at 105 - 40 = 65, the second at 65 - 8 - 40 = 17. The 30 wide
        // third no longer fits to the left of that, so it starts the next row at 105 - 30 = 75.
        f.lay->setContentsMargins(5, 0, 5, 0);
        // Usable columns 5 to 104: the first item ends at the right edge, rows fill leftwards.
        QCOMPARE(f.place(110), (QList<QPoint>{{65, 0}, {17, 0}, {75, 26}}));
    }

    void hiddenTakeNoRoom()
    {
        Flow f({{40, 20}, {40, 20}, {40, 20}});
        // The hidden item must drop its spacing too: the third lands at 48, as if it were second.
        f.items[1]->hide();
        QCOMPARE(f.place(100)[2], QPoint(48, 0));
        f.items[1]->show();
        QCOMPARE(f.place(100), (QList<QPoint>{{0, 0}, {48, 0}, {0, 26}}));
    }

    void heights()
    {
        Flow empty({});
        QCOMPARE(empty.lay->heightForWidth(100), 0);
        QVERIFY(empty.lay->hasHeightForWidth());
        QCOMPARE(empty.lay->expandingDirections(), Qt::Orientations());
        Flow one({{40, 20}, {40, 20}});
        QCOMPARE(one.lay->heightForWidth(100), 20);
        Flow two({{40, 20}, {40, 20}, {40, 20}});
        // Two rows and the gap between them: 20 + 6 + 20 = 46.
        QCOMPARE(two.lay->heightForWidth(100), 46);
        two.lay->setContentsMargins(3, 7, 3, 9);
        QCOMPARE(two.lay->heightForWidth(100), 7 + 46 + 9); // 94 usable: still two rows
        QCOMPARE(two.lay->heightForWidth(300), 7 + 20 + 9);
        // Without items the height is just the vertical margins, 7 + 9.
        empty.lay->setContentsMargins(3, 7, 3, 9);
        QCOMPARE(empty.lay->heightForWidth(100), 16);
    }

    void minimumSize()
    {
        Flow f({{40, 30}, {70, 10}, {20, 20}});
        f.lay->setContentsMargins(1, 2, 3, 4);
        // Items may end up one to a row, so the minimum is the widest and the tallest item plus
        // margins: 70 + 1 + 3 by 30 + 2 + 4.
        QCOMPARE(f.lay->minimumSize(), QSize(74, 36));
        QCOMPARE(f.lay->sizeHint(), f.lay->minimumSize());
        Flow empty({});
        // No items and no margins give an invalid QSize, not 0 x 0.
        QCOMPARE(empty.lay->minimumSize(), QSize(-1, -1));
    }

    void items()
    {
        Flow f({{10, 10}, {10, 10}});
        QCOMPARE(f.lay->count(), 2);
        QVERIFY(!f.lay->itemAt(2));
        QVERIFY(!f.lay->itemAt(-1));
        QVERIFY(!f.lay->takeAt(5));
        // takeAt() hands the layout item to the caller, who must delete it. The widget is not
        // deleted with it and stays a child of host.
        QLayoutItem* it = f.lay->takeAt(0);
        QCOMPARE(it->widget(), f.items[0]);
        QCOMPARE(f.lay->count(), 1);
        delete it;
    }

    // Wrapped labels keep a minimum height that follows their width, up and down.
    void wrapFixFollowsWidth()
    {
        // The second call checks that installing twice still gives the same result.
        installWrapFix();
        installWrapFix();
        QWidget host;
        auto* v = new QVBoxLayout(&host);
        auto* wrapped = new QLabel(QStringLiteral("오답 노트에 적어 둔 문제를 다시 풀어 보고 틀린 이유를 적어요. ").repeated(4));
        wrapped->setWordWrap(true);
        auto* limited = new QLabel(wrapped->text());
        limited->setWordWrap(true);
        // A label with its own maximum height must be left alone; its minimum is expected to stay
        // 0 below.
        limited->setMaximumHeight(30);
        auto* single = new QLabel(QStringLiteral("한 줄"));
        auto* ownMin = new QLabel(QStringLiteral("짧은 글"));
        ownMin->setWordWrap(true);
        ownMin->setMinimumHeight(90); // the caller's own minimum is kept
        v->addWidget(ownMin);
        v->addWidget(wrapped);
        v->addWidget(limited);
        v->addWidget(single);
        v->addStretch(1);
        host.resize(500, 600);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTRY_COMPARE(wrapped->minimumHeight(), wrapped->heightForWidth(wrapped->width()));
        const int wide = wrapped->minimumHeight();

        host.resize(200, 600);
        QTRY_COMPARE(wrapped->minimumHeight(), wrapped->heightForWidth(wrapped->width()));
        QVERIFY(wrapped->minimumHeight() > wide);
        // Widening again must bring the minimum back down; a fix that could just raise it would
        // stay at the narrow height.
        host.resize(500, 600);
        QTRY_COMPARE(wrapped->minimumHeight(), wide);

        QCOMPARE(limited->minimumHeight(), 0);
        QCOMPARE(single->minimumHeight(), 0);
        QCOMPARE(ownMin->minimumHeight(), 90);
    }

    // The change waits for the event loop: a paint or resize never relayouts from inside.
    void wrapFixDefers()
    {
        installWrapFix();
        QWidget host;
        auto* v = new QVBoxLayout(&host);
        auto* l = new QLabel(QStringLiteral("긴 설명 ").repeated(30));
        l->setWordWrap(true);
        v->addWidget(l);
        host.resize(300, 400);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTRY_VERIFY(l->minimumHeight() > 0);

        l->setMinimumHeight(0);
        // Old and new size are the same, so the label's geometry does not change. sendEvent()
        // delivers synchronously, which lets the next check see that the minimum is still 0 on
        // return.
        QResizeEvent e(l->size(), l->size());
        QApplication::sendEvent(l, &e);
        QCOMPARE(l->minimumHeight(), 0);
        QTRY_COMPARE(l->minimumHeight(), l->heightForWidth(l->width()));

        // A label deleted while its change waits is skipped.
        l->setMinimumHeight(0);
        QApplication::sendEvent(l, &e);
        QPointer<QLabel> gone(l);
        delete l;
        // Gives the pending change time to run after the label is gone. What is tested here is
        // that this does not touch the deleted object.
        QTest::qWait(10);
        QVERIFY(!gone);
    }
};

VEMRA_TEST_WIDGETS_MAIN(TestFlowLayout)
#include "test_flowlayout.moc"
