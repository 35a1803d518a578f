#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <qpa/qwindowsysteminterface.h>
#include <QStackedWidget>
#include <QTextDocument>
#include <QTimer>

#include "app/i18n.h"
#include "app/theme.h"
#include "data/store.h"
#include "tests/support/popups.h"
#include "tests/support/testmain.h"
#include "views/cardgrid.h"
#include "views/listpage.h"
#include "views/mainwindow.h"

namespace {

Item item(const QString& id, qint64 nextReview, const QString& status = QStringLiteral("new"))
{
    Item it;
    it.id = id;
    it.title = id;
    it.nextReview = nextReview;
    it.status = status;
    return it;
}

// A tooltip as the user reads it: Qt renders what looks like markup as rich text.
QString shownTip(const QWidget* w)
{
    const QString tip = w->toolTip();
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument doc;
    doc.setHtml(tip);
    return doc.toPlainText();
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        I18n::init();
        Theme::apply(false);
    }

    void init()
    {
        Store& s = Store::I();
        s.items = {item("a", 0), item("b", nowMs() + 86400000), item("c", 0, "mastered")};
        s.queue.clear();
        s.inflight = nullptr;
        s.syncState = Store::Idle;
        s.lastPull = 0;
    }

    void newWindowShowsDashboard()
    {
        MainWindow w;
        QCOMPARE(MainWindow::I(), &w);
        QCOMPARE(w.state.view, QStringLiteral("home"));
        QCOMPARE(w.stack->currentWidget(), w.homeScroll);
        QCOMPARE(w.windowTitle(), QStringLiteral("(1) Vemra"));
        // The dashboard's list is every item passing the filters.
        QCOMPARE(w.state.ids, QList<QString>({"a", "b", "c"}));

        Store::I().items = {item("b", nowMs() + 86400000)};
        w.render();
        QCOMPARE(w.windowTitle(), QStringLiteral("Vemra"));
    }

    // Search leaves the dashboard for the list of everything, and never goes back.
    void searchSwitchesHomeToAll()
    {
        MainWindow w;
        w.search->setText(QStringLiteral("  "));
        QCOMPARE(w.state.view, QStringLiteral("home"));
        QCOMPARE(w.state.query, QStringLiteral("  "));
        QCOMPARE(w.stack->currentWidget(), w.homeScroll);

        w.search->setText(QStringLiteral(" b"));
        QCOMPARE(w.state.view, QStringLiteral("all"));
        QCOMPARE(w.stack->currentWidget(), w.list);
        QCOMPARE(w.state.ids, QList<QString>({"b"})); // rendered at once, not later

        w.search->clear();
        QCOMPARE(w.state.view, QStringLiteral("all"));
        QCOMPARE(w.state.ids, QList<QString>({"a", "b", "c"}));

        // Typing on a list view keeps that view.
        w.setView(QStringLiteral("due"));
        w.search->setText(QStringLiteral("a"));
        QCOMPARE(w.state.view, QStringLiteral("due"));
        QCOMPARE(w.state.ids, QList<QString>({"a"}));
    }

    void burstOfChangesRendersOnce()
    {
        MainWindow w;
        QSignalSpy renders(&w.renderTimer, &QTimer::timeout);
        Store::I().items.append(item("d", 0));
        for (int i = 0; i < 5; ++i)
            emit Store::I().changed();
        QCOMPARE(w.windowTitle(), QStringLiteral("(1) Vemra")); // nothing yet
        QTest::qWait(30);
        QCOMPARE(renders.size(), 1);
        QCOMPARE(w.windowTitle(), QStringLiteral("(2) Vemra"));
    }

    // On the dashboard resizing rebuilds once, 120 ms after the last resize; a store
    // change afterwards still renders on the next pass of the loop.
    void resizeOnDashboard()
    {
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The renders of the first show are over before counting starts.
        QCoreApplication::processEvents();
        QTRY_VERIFY(!w.renderTimer.isActive());
        QSignalSpy renders(&w.renderTimer, &QTimer::timeout);
        QElapsedTimer sinceLast;
        for (int i = 0; i < 3; ++i) {
            // Started before the resize: the render cannot come sooner than 120 ms
            // after it, however long the machine takes to deliver the resize. Only the
            // window system's events are delivered between the resizes, no timers: a
            // slow machine cannot let the wait run out in between.
            sinceLast.start();
            w.resize(1000 + 10 * i, 700);
            QWindowSystemInterface::flushWindowSystemEvents();
            QCOMPARE(w.width(), 1000 + 10 * i);
        }
        QTRY_COMPARE_WITH_TIMEOUT(renders.size(), 1, 2000);
        QVERIFY(sinceLast.elapsed() >= 110);
        QTest::qWait(150);
        QCOMPARE(renders.size(), 1);

        emit Store::I().changed();
        QCOMPARE(w.renderTimer.interval(), 0);
        QTRY_COMPARE(renders.size(), 2);

        // Off the dashboard a resize rebuilds nothing.
        w.setView(QStringLiteral("all"));
        w.resize(900, 600);
        QCoreApplication::processEvents();
        QVERIFY(!w.renderTimer.isActive());
    }

    void viewSwitches()
    {
        MainWindow w;
        w.state.selectMode = true;
        w.state.selected = {QStringLiteral("a")};
        w.setView(QStringLiteral("due"));
        QVERIFY(w.state.selectMode);
        QVERIFY(w.state.selected.isEmpty());
        QCOMPARE(w.state.ids, QList<QString>({"a"}));
        QCOMPARE(w.viewTitle(), QStringLiteral("오늘 복습할 오답"));

        w.state.selected = {QStringLiteral("a")};
        w.goHome();
        QVERIFY(!w.state.selectMode);
        QVERIFY(w.state.selected.isEmpty());
        QCOMPARE(w.stack->currentWidget(), w.homeScroll);

        w.search->setText(QStringLiteral("zzz"));
        w.state.subject = QStringLiteral("수학");
        w.state.status = QStringLiteral("new");
        w.state.errType = QStringLiteral("기타");
        w.state.selectMode = true;
        w.goList();
        QCOMPARE(w.state.view, QStringLiteral("all"));
        QVERIFY(w.search->text().isEmpty());
        QVERIFY(w.state.query.isEmpty() && w.state.subject.isEmpty() && w.state.status.isEmpty()
                && w.state.errType.isEmpty());
        QVERIFY(!w.state.selectMode);
        QCOMPARE(w.state.ids, QList<QString>({"a", "b", "c"}));
        QCOMPARE(w.viewTitle(), QStringLiteral("전체 오답"));
    }

    // During a change of language the new window exists before the old one is deleted.
    void currentWindowSurvivesOldOnesDeletion()
    {
        auto* old = new MainWindow;
        auto* fresh = new MainWindow;
        QCOMPARE(MainWindow::I(), fresh);
        old->deleteLater();
        QTest::qWait(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(MainWindow::I(), fresh);
        delete fresh;
        QCOMPARE(MainWindow::I(), nullptr);
    }

    void syncButton_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("queued");
        QTest::addColumn<bool>("inflight");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("firstTipLine");

        QTest::newRow("idle, three waiting") << int(Store::Idle) << 3 << false << "변경 3개 대기 중"
                                             << "지금 동기화 (F5)";
        QTest::newRow("idle, nothing waiting") << int(Store::Idle) << 0 << false << "동기화됨" << "지금 동기화 (F5)";
        QTest::newRow("in flight counts") << int(Store::Idle) << 2 << true << "변경 3개 대기 중" << "지금 동기화 (F5)";
        QTest::newRow("offline, two waiting")
            << int(Store::Offline) << 1 << true << "오프라인 · 2" << "오프라인이에요 · 인터넷이 연결되면 자동으로 올려요";
        QTest::newRow("offline, nothing waiting")
            << int(Store::Offline) << 0 << false << "오프라인" << "오프라인이에요 · 인터넷이 연결되면 자동으로 올려요";
        QTest::newRow("error, nothing waiting") << int(Store::Error) << 0 << false << "동기화됨" << "서버 오류 500";
        QTest::newRow("error text that looks like markup")
            << int(Store::Error) << 0 << false << "동기화됨" << "<b>점검</b> & <i>a%2.jpg</i>";
        QTest::newRow("syncing") << int(Store::Syncing) << 4 << false << "동기화 중…" << "지금 동기화 (F5)";
    }

    void syncButton()
    {
        QFETCH(int, state);
        QFETCH(int, queued);
        QFETCH(bool, inflight);
        QFETCH(QString, text);
        QFETCH(QString, firstTipLine);

        MainWindow w;
        Store& s = Store::I();
        for (int i = 0; i < queued; ++i)
            s.queue.append({QStringLiteral("item"), QString::number(i), {}});
        s.current = {QStringLiteral("item"), QStringLiteral("x"), {}};
        s.inflight = inflight ? &s.current : nullptr;
        s.syncState = Store::Sync(state);
        s.syncMessage = state == Store::Error ? firstTipLine : QStringLiteral("서버 오류 500");
        emit s.syncChanged();
        QCOMPARE(w.syncBtn->text(), text);
        const QStringList tip = shownTip(w.syncBtn).split(QLatin1Char('\n'));
        QCOMPARE(tip.first(), firstTipLine);
        QCOMPARE(tip.last(), QStringLiteral("지금 동기화 (F5)"));

        // The time of the last good pull shows once there is one.
        s.lastPull = QDateTime(QDate(2024, 3, 5), QTime(14, 7)).toMSecsSinceEpoch();
        w.updateSync();
        // "Synced" only where the button says so; otherwise the time of the last sync.
        const QString label = text == QStringLiteral("동기화됨") ? QStringLiteral("동기화됨") : QStringLiteral("마지막 동기화");
        QVERIFY(shownTip(w.syncBtn).contains(label + QStringLiteral(" · 2024-03-05 14:07\n지금 동기화 (F5)")));
        s.inflight = nullptr;
    }

    // On a narrow screen the header never overlaps or cuts a label: below the width
    // where the labels fit, its buttons show their icons and name themselves in a tooltip.
    void narrowHeader_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("labels");
        QTest::newRow("1024 px screen") << 1024 << false;
        QTest::newRow("1366 at 125 %") << 1093 << false;
        QTest::newRow("wide") << 1600 << true;
    }
    void narrowHeader()
    {
        QFETCH(int, width);
        QFETCH(bool, labels);
        MainWindow w;
        w.resize(width, 700);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.width(), width);
        QVERIFY(w.minimumSizeHint().width() <= 1024);

        QList<QWidget*> shown;
        for (QWidget* c : w.header->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (c->isVisible())
                shown << c;
        QVERIFY(shown.size() >= 10);
        for (QWidget* a : shown) {
            QVERIFY2(w.header->rect().contains(a->geometry()), qPrintable(a->objectName() + a->metaObject()->className()));
            for (QWidget* b : shown)
                QVERIFY(a == b || !a->geometry().intersects(b->geometry()));
        }
        for (QPushButton* b : w.headBtns) {
            const QString label = b->property("label").toString();
            if (labels) {
                QCOMPARE(b->text(), label);
                QVERIFY(b->width() >= b->sizeHint().width()); // nothing cut
            } else {
                QVERIFY(b->text().isEmpty());
                QVERIFY2(shownTip(b).startsWith(label), qPrintable(shownTip(b)));
            }
        }
        QVERIFY(w.search->width() >= 140);
        QDir().mkpath(QStringLiteral("test-artifacts"));
        w.grab().save(QStringLiteral("test-artifacts/mainwindow-%1.png").arg(width));

        // Widening brings the labels back.
        w.resize(1600, 700);
        QTRY_COMPARE(w.syncBtn->text(), w.syncBtn->property("label").toString());
    }

    // Tab from the search field walks the header's buttons, each showing the ring.
    void tabThroughTheHeader()
    {
        MainWindow w;
        w.resize(1400, 800);
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.focusSearch();
        QList<QWidget*> seen;
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* f = QApplication::focusWidget();
            if (!f || !w.header->isAncestorOf(f) || seen.contains(f))
                break;
            QVERIFY2(f->property("kbfocus").toBool(), f->metaObject()->className());
            for (QWidget* before : seen)
                QVERIFY(!before->property("kbfocus").toBool());
            seen << f;
            if (f == w.syncBtn) {
                QDir().mkpath(QStringLiteral("test-artifacts"));
                w.header->grab().save(QStringLiteral("test-artifacts/header-focus-ring.png"));
            }
        }
        QVERIFY(seen.contains(w.syncBtn));
        QVERIFY(seen.contains(w.langBtn));
    }

    // Every Tab stop of the window shows that it holds the focus: it looks different
    // focused than not (ring, border or caret), on the dashboard and on a list, and
    // the card grid is no stop. Each stop is saved for a look.
    void everyTabStopShowsFocus()
    {
        MainWindow w;
        w.resize(1024, 700);
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        const QString dir = QStringLiteral("test-artifacts/focus");
        QDir().mkpath(dir);
        for (const QString& view : {QStringLiteral("home"), QStringLiteral("all")}) {
            w.setView(view);
            QTRY_VERIFY(!w.renderTimer.isActive()); // the dashboard has settled to the width
            w.focusSearch();
            QList<QWidget*> seen{w.search};
            for (int i = 0; i < 80; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QWidget* f = QApplication::focusWidget();
                QVERIFY(f && w.isAncestorOf(f));
                if (seen.contains(f))
                    break;
                seen << f;
                QVERIFY(f != w.list->grid);
                const QRect area = QRect(f->mapTo(&w, QPoint(0, 0)), f->size()).adjusted(-3, -3, 3, 3) & w.rect();
                const QImage focused = w.grab(area).toImage();
                w.grab().save(QStringLiteral("%1/%2-%3-%4.png").arg(dir, view).arg(i, 2, 10, QLatin1Char('0')).arg(f->metaObject()->className()));
                f->clearFocus();
                const QImage plain = w.grab(area).toImage();
                f->setFocus(Qt::TabFocusReason);
                QVERIFY2(focused != plain, qPrintable(QStringLiteral("%1 %2 on %3").arg(f->metaObject()->className(), f->objectName(), view)));
            }
            QVERIFY(seen.size() > 10);
        }
    }

    // All fourteen entries in order; an empty user name still reads " · " and the caption.
    void moreMenu()
    {
        MainWindow w;
        w.show();
        QSignalSpy out(&w, &MainWindow::loggedOut);
        QStringList enabled;
        QStringList disabled;
        whenMenuOpen([&](QMenu* m) {
            for (QAction* a : m->actions())
                (a->isEnabled() ? enabled : disabled) << a->text();
            m->actions().at(2)->trigger();
            m->close();
        });
        w.moreMenu(w.syncBtn);
        QCOMPARE(enabled, QStringList({"언어 · Language · 한국어", " · 계정 설정", "로그아웃", "지금 동기화", "복습 알림 설정",
                                       "학습 통계 (홈)", "시험지 만들기", "글자 인식(OCR) 안 된 오답 모두 읽기",
                                       "설정 (언어 · 하루 목표 · 과목 · 유형)", "현재 목록 인쇄 / PDF",
                                       ".err 파일로 내보내기 / 공유", ".err 파일 불러오기", "단축키",
                                       "이용약관 · 개인정보 처리방침"}));
        QVERIFY(disabled.isEmpty());
        QTRY_COMPARE(out.size(), 1);

        // The next menu under the same anchor starts from scratch.
        whenMenuOpen([&](QMenu* m) {
            QCOMPARE(m->actions().size(), 21);
            for (QAction* a : m->actions())
                QVERIFY(a->isEnabled());
            m->close();
        });
        w.langMenu(w.syncBtn);
    }

    void choosingTheCurrentLanguageDoesNothing()
    {
        MainWindow w;
        w.show();
        QSignalSpy changed(&w, &MainWindow::langChanged);
        whenMenuOpen([](QMenu* m) {
            QVERIFY(m->actions().at(0)->isChecked());
            m->actions().at(0)->trigger();
            m->close();
        });
        w.langMenu(w.langBtn);
        QTest::qWait(20);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(I18n::code(), QStringLiteral("ko"));

        whenMenuOpen([](QMenu* m) {
            m->actions().at(1)->trigger(); // English
            m->close();
        });
        w.langMenu(w.langBtn);
        QTRY_COMPARE(changed.size(), 1);
        QCOMPARE(I18n::code(), QStringLiteral("en"));
        I18n::setLang(QStringLiteral("ko"));
    }
};

VEMRA_TEST_WIDGETS_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
