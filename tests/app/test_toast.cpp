#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QLayout>
#include <QLabel>
#include <QPushButton>
#include <QMainWindow>
#include <QPointer>
#include <QPropertyAnimation>

#include "app/dlg.h"
#include "app/theme.h"
#include "app/toast.h"
#include "tests/support/testmain.h"

namespace {

QLabel* pill(QWidget* win)
{
    for (QLabel* l : win->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (l->testAttribute(Qt::WA_TransparentForMouseEvents))
            return l;
    return nullptr;
}

qreal opacity(QLabel* l)
{
    return static_cast<QGraphicsOpacityEffect*>(l->graphicsEffect())->opacity();
}

const QString kLong = QStringLiteral("사진을 올리지 못했어요. 인터넷 연결을 확인한 다음 다시 시도해 주세요. ").repeated(4);

} // namespace

class TestToast : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Theme::apply(false); }

    void noWindowShowsNothing()
    {
        toast(QStringLiteral("아무 데도"));
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(!pill(w));
    }

    void placement_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("maxWidth");
        QTest::addColumn<bool>("top");
        QTest::newRow("narrow window: 88 %") << 500 << 440 << false;
        QTest::newRow("wide window: 560") << 1000 << 560 << false;
        QTest::newRow("at the top") << 1000 << 560 << true;
    }
    void placement()
    {
        QFETCH(int, width);
        QFETCH(int, maxWidth);
        QFETCH(bool, top);
        QMainWindow win;
        win.resize(width, 400);
        win.show();
        QVERIFY(QTest::qWaitForWindowExposed(&win));
        auto* inner = new QWidget(&win);
        toast(kLong, inner, top ? ToastAt::Top : ToastAt::Bottom); // any widget of the window will do
        QLabel* l = pill(&win);
        QVERIFY(l);
        QVERIFY(l->isVisible());
        QVERIFY(l->wordWrap());
        QCOMPARE(l->text(), kLong);
        QCOMPARE(l->maximumWidth(), maxWidth);
        QVERIFY(l->width() <= maxWidth);
        QVERIFY(l->height() > 2 * l->fontMetrics().height()); // wrapped
        QCOMPARE(l->x(), (width - l->width()) / 2);
        QCOMPARE(l->y(), top ? 14 : 400 - l->height() - 30);
        QCOMPARE(opacity(l), 1.0);
        QVERIFY(l->styleSheet().startsWith(QStringLiteral("background:#161b2e;color:#ffffff;")));
    }

    // Over a dialog the pill sits above the footer, clear of its buttons.
    void dialogFooterStaysClear()
    {
        Dlg d(nullptr, QStringLiteral("제목"), QString(), 460);
        d.body->addWidget(new QLabel(QStringLiteral("본문")));
        QPushButton* ok = new QPushButton(QStringLiteral("확인"));
        d.buttons()->addWidget(ok);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        toast(QStringLiteral("복습할 오답이 없어요"), &d);
        QLabel* l = pill(&d);
        QVERIFY(l && l->isVisible());
        QVERIFY(!l->geometry().intersects(QRect(ok->mapTo(&d, QPoint(0, 0)), ok->size())));
        QVERIFY(l->geometry().bottom() < d.findChild<QWidget*>(QStringLiteral("dlgFooter"))->y());
    }

    // A short text stays on one line on a wide window, and a server error or a file name
    // shows as written, tags and all.
    void shortAndPlain_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("short") << QStringLiteral("저장했어요");
        QTest::newRow("markup in a server error") << QStringLiteral("<b>점검 중</b> · 사진 a%2.png");
    }
    void shortAndPlain()
    {
        QFETCH(QString, text);
        QMainWindow win;
        win.resize(1200, 600);
        win.show();
        QVERIFY(QTest::qWaitForWindowExposed(&win));
        toast(text, &win);
        QLabel* l = pill(&win);
        QVERIFY(l);
        QCOMPARE(l->text(), text);
        QVERIFY(l->height() < 2 * l->fontMetrics().height() + 22 + 4); // one line and its padding
        // Laid out as the characters it holds: markup would have dropped the tags.
        QVERIFY(l->width() >= l->fontMetrics().horizontalAdvance(text));
    }

    // The second message replaces the first in the same label and gets its own 2.2 s,
    // then fades in 0.25 s. (Timers may fire a little early; a busy machine makes
    // every wait longer, so only the early side is checked tightly.)
    void replacementAndTiming()
    {
        QMainWindow win;
        win.resize(600, 400);
        win.show();
        QVERIFY(QTest::qWaitForWindowExposed(&win));
        toast(QStringLiteral("첫째"), &win);
        QPointer<QLabel> first = pill(&win);
        QTest::qWait(1500);
        QElapsedTimer since;
        since.start();
        toast(QStringLiteral("둘째"), &win);
        QCOMPARE(pill(&win), first.data());
        QCOMPARE(first->text(), QStringLiteral("둘째"));
        QTest::qWait(1000); // past the first message's 2.2 s
        if (since.elapsed() < 2000) {
            QVERIFY(first->isVisible());
            QCOMPARE(opacity(first), 1.0);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!first->isVisible(), 5000);
        QVERIFY(since.elapsed() >= 2200 * 0.95 + 250);
        // A hidden label serves the next message.
        toast(QStringLiteral("셋째"), &win);
        QCOMPARE(pill(&win), first.data());
        QVERIFY(first->isVisible());
        QCOMPARE(opacity(first), 1.0);
    }

    // A message that arrives during the fade is shown at full opacity, and the old
    // fade does not hide it.
    void newMessageStopsFade()
    {
        QMainWindow win;
        win.resize(600, 400);
        win.show();
        QVERIFY(QTest::qWaitForWindowExposed(&win));
        QLabel* l = nullptr;
        // Catch the fade while it runs (the animation is the label's child meanwhile).
        for (int attempt = 0; attempt < 5; ++attempt) {
            toast(QStringLiteral("사라지는 중"), &win);
            l = pill(&win);
            QTRY_VERIFY_WITH_TIMEOUT(l->findChild<QPropertyAnimation*>() || !l->isVisible(), 5000);
            if (l->isVisible())
                break;
        }
        QVERIFY(l->findChild<QPropertyAnimation*>());
        QElapsedTimer since;
        since.start();
        toast(QStringLiteral("새 소식"), &win);
        QCOMPARE(opacity(l), 1.0);
        QTest::qWait(400); // the old fade would have ended by now
        if (since.elapsed() < 2000) {
            QVERIFY(l->isVisible());
            QCOMPARE(opacity(l), 1.0);
        }
        QCOMPARE(l->text(), QStringLiteral("새 소식"));
    }

    void movesToAnotherWindow()
    {
        QMainWindow a, b;
        a.resize(400, 300);
        b.resize(400, 300);
        a.show();
        b.show();
        toast(QStringLiteral("A"), &a);
        QPointer<QLabel> old = pill(&a);
        QVERIFY(old);
        toast(QStringLiteral("B"), &b);
        QTRY_VERIFY(!old);
        QVERIFY(!pill(&a));
        QCOMPARE(pill(&b)->text(), QStringLiteral("B"));
    }

    // Without a widget the message goes to the active window or else the first
    // visible main window.
    void withoutWidget()
    {
        QMainWindow win;
        win.resize(400, 300);
        win.show();
        QVERIFY(QTest::qWaitForWindowExposed(&win));
        toast(QStringLiteral("어디로?"));
        QVERIFY(pill(&win));
        QCOMPARE(pill(&win)->text(), QStringLiteral("어디로?"));
    }
};

VEMRA_TEST_WIDGETS_MAIN(TestToast)
#include "test_toast.moc"
