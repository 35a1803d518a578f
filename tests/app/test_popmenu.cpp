#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <functional>

#include "app/i18n.h"
#include "app/popmenu.h"
#include "app/theme.h"
#include "tests/support/pixels.h"
#include "tests/support/popups.h"
#include "tests/support/testmain.h"

using Pixels::strongest;

namespace {

QList<MenuItem> three(bool* hit = nullptr)
{
    return {{QStringLiteral("edit"), QStringLiteral("수정"), [hit] { if (hit) *hit = true; }, false},
            {QStringLiteral("folder"), QStringLiteral("이동"), {}, false},
            {QStringLiteral("trash"), QStringLiteral("삭제"), {}, false}};
}

} // namespace

class TestPopMenu : public QObject
{
    Q_OBJECT

    // A window with one 80 pixel wide button at (10, 10) (the style sheet sets its
    // height), the window's client area at (x, y).
    struct Anchor
    {
        QWidget win;
        QPushButton* button;
        Anchor(int x, int y) : button(new QPushButton(QStringLiteral("더 보기"), &win))
        {
            win.setGeometry(x, y, 300, 60);
            button->setGeometry(10, 10, 80, 30);
            win.show();
        }
    };

private slots:
    void initTestCase()
    {
        Theme::apply(false);
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 1000, 700));
    }
    void cleanup() { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }

    // A folder named "A&B" reads "A&B" in its menu: no mnemonic is made of it.
    void ampersandEntry()
    {
        QWidget owner;
        QString text;
        whenMenuOpen([&text](QMenu* m) {
            text = m->actions().first()->text();
            m->close();
        });
        popMenu(&owner, {{QStringLiteral("folder"), QStringLiteral("A&B"), {}, false}}, QPoint(100, 100));
        QVERIFY(!text.isEmpty());
        QCOMPARE(QKeySequence::mnemonic(text), QKeySequence());
    }

    void entries()
    {
        QWidget owner;
        whenMenuOpen([](QMenu* m) {
            QVERIFY(!m->testAttribute(Qt::WA_TranslucentBackground));
            const QList<QAction*> acts = m->actions();
            QCOMPARE(acts.size(), 5);
            QCOMPARE(acts[0]->text(), QStringLiteral("수정"));
            QVERIFY(acts[0]->isEnabled());
            QVERIFY(!acts[4]->isEnabled());
            QVERIFY(!acts[0]->isCheckable());
            QVERIFY(acts[1]->isSeparator()); // its icon, action and check are ignored
            QVERIFY(!acts[1]->isChecked());
            QVERIFY(!acts[2]->icon().isNull()); // the blank icon keeps the text in line
            QCOMPARE(strongest(acts[2]->icon().pixmap(QSize(18, 18), 1.0).toImage()).alpha(), 0);
            QVERIFY(acts[3]->isCheckable() && acts[3]->isChecked());
            QCOMPARE(strongest(acts[3]->icon().pixmap(QSize(18, 18), 1.0).toImage()).rgb(), Theme::P().ac.rgb());
            QCOMPARE(strongest(acts[0]->icon().pixmap(QSize(18, 18), 1.0).toImage()).rgb(), Theme::P().sub.rgb());
            m->close();
        });
        popMenu(&owner,
                {{QStringLiteral("edit"), QStringLiteral("수정"), {}, false},
                 {QStringLiteral("trash"), QString(), [] { QFAIL("separator ran"); }, true},
                 {QString(), QStringLiteral("빈 아이콘"), {}, false},
                 {QStringLiteral("check"), QStringLiteral("선택됨"), {}, true},
                 {QStringLiteral("bell"), QStringLiteral("아직 없음"), [] { QFAIL("greyed entry ran"); }, false, false}},
                QPoint(100, 100));
        QVERIFY(owner.findChildren<QMenu*>().isEmpty()); // gone before return
    }

    // The chosen action runs after the menu has closed, from the event loop.
    void actionRunsLater()
    {
        QWidget owner;
        bool hit = false;
        whenMenuOpen([](QMenu* m) {
            QTest::keyClick(m, Qt::Key_Down);
            QTest::keyClick(m, Qt::Key_Return);
        });
        popMenu(&owner, three(&hit), QPoint(100, 100));
        QVERIFY(!hit);
        QTRY_VERIFY(hit);

        // An entry without an action does nothing.
        whenMenuOpen([](QMenu* m) {
            QTest::keyClick(m, Qt::Key_Down);
            QTest::keyClick(m, Qt::Key_Down);
            QTest::keyClick(m, Qt::Key_Return);
        });
        popMenu(&owner, three(), QPoint(100, 100));
        QTest::qWait(10);
    }

    // An owner deleted before the action runs gets no call through a dangling pointer.
    void deletedOwnerGetsNoCall()
    {
        auto* owner = new QWidget;
        int calls = 0;
        whenMenuOpen([](QMenu* m) {
            QTest::keyClick(m, Qt::Key_Down);
            QTest::keyClick(m, Qt::Key_Return);
        });
        popMenu(owner,
                {{QString(), QStringLiteral("이름 바꾸기"),
                  [owner, &calls] {
                      owner->setWindowTitle(QStringLiteral("x"));
                      ++calls;
                  },
                  false}},
                QPoint(100, 100));
        delete owner; // e.g. the window was rebuilt meanwhile
        QTest::qWait(20);
        QCOMPARE(calls, 0);
    }

    void placement_data()
    {
        QTest::addColumn<int>("winY");
        QTest::addColumn<bool>("rtl");
        QTest::addColumn<bool>("above");
        QTest::newRow("under the button") << 100 << false << false;
        QTest::newRow("near the bottom: above the button") << 600 << false << true;
        QTest::newRow("right to left: under the right edge") << 100 << true << false;
    }
    void placement()
    {
        QFETCH(int, winY);
        QFETCH(bool, rtl);
        QFETCH(bool, above);
        if (rtl)
            QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        Anchor a(100, winY);
        QVERIFY(QTest::qWaitForWindowExposed(&a.win));
        const QPoint topLeft = a.button->mapToGlobal(QPoint(0, 0));
        QRect got;
        int mh = 0;
        whenMenuOpen([&](QMenu* m) {
            got = m->geometry();
            mh = m->sizeHint().height();
            m->close();
        });
        popMenu(a.button, three());
        QVERIFY(mh > 0);
        if (above)
            QCOMPARE(got.top(), topLeft.y() - mh - 6);
        else
            QCOMPARE(got.top(), topLeft.y() + a.button->height() + 4);
        // Left to right the menu is anchored at the button's left edge, right to left at
        // its right edge.
        if (rtl)
            QCOMPARE(got.left(), topLeft.x() + 80);
        else
            QCOMPARE(got.left(), topLeft.x());
        // A menu that just fits stays below: its bottom short of the last 7 pixels.
        if (!above)
            QVERIFY(got.top() + mh < 699 - 7);
    }

    // The 21 languages on a 700 pixel screen: one column that fits the screen, under
    // a button at the top and above one near the bottom (the side panel's row).
    void longMenuKeepsOneColumn_data()
    {
        QTest::addColumn<int>("winY");
        QTest::newRow("header") << 20;
        QTest::newRow("side panel") << 480;
    }
    void longMenuKeepsOneColumn()
    {
        QFETCH(int, winY);
        QList<MenuItem> langs;
        for (const I18n::Lang& l : I18n::langs())
            langs.append({QStringLiteral("blank"), l.second, {}, l.first == QLatin1String("ko")});
        Anchor a(100, winY);
        QVERIFY(QTest::qWaitForWindowExposed(&a.win));
        QSet<int> columns;
        QRect got;
        int shown = 0;
        whenMenuOpen([&](QMenu* m) {
            got = m->geometry();
            for (QAction* act : m->actions()) {
                columns.insert(m->actionGeometry(act).x());
                shown += m->actionGeometry(act).bottom() <= m->height();
            }
            m->close();
        });
        popMenu(a.button, langs);
        QCOMPARE(columns.size(), 1);
        QCOMPARE(shown, 21);
        QVERIFY2(QRect(0, 0, 1000, 700).contains(got), qPrintable(QStringLiteral("%1 %2").arg(got.top()).arg(got.height())));
    }

    void atPosition()
    {
        QWidget owner;
        QPoint got;
        whenMenuOpen([&](QMenu* m) {
            got = m->pos();
            m->close();
        });
        popMenu(&owner, three(), QPoint(300, 200));
        QCOMPARE(got, QPoint(300, 200));
    }
};

VEMRA_TEST_WIDGETS_MAIN(TestPopMenu)
#include "test_popmenu.moc"
