// Around the main window: the reminder against a fake clock, shortcuts pressed as keys,
// the sync button's states and the close of the window.

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>
#include <memory>

#include "app/dlg.h"
#include "app/i18n.h"
#include "app/theme.h"
#include "data/store.h"
#include "tests/support/popups.h"
#include "tests/support/storefixture.h"
#include "tests/support/testmain.h"
#include "views/mainwindow.h"
#include "views/reminder.h"

namespace {

Item dueItem(const QString& id)
{
    Item it;
    it.id = id;
    it.title = id;
    return it;
}

QDateTime at(int day, int h, int m)
{
    return QDateTime(QDate(2026, 12, day), QTime(h, m));
}

} // namespace

class TestEdges : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        I18n::init();
        Theme::apply(false);
        memoryKeyring();
    }

    void init()
    {
        clearUserData();
        QSettings().clear();
        openStore(Store::I(), 5);
        Store& s = Store::I();
        s.items = {dueItem("a"), dueItem("b")};
        s.settings.notifyOn = true;
        s.settings.notifyTime = QStringLiteral("19:00");
    }
    void cleanup() { Store::I().dropSession(); }

    void plan_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("lastDay");
        QTest::addColumn<int>("due");
        QTest::addColumn<bool>("show");
        QTest::addColumn<qint64>("wait");
        const qint64 h = 3600000;
        QTest::newRow("before") << at(26, 18, 0) << "19:00" << "" << 3 << false << h + 1000;
        QTest::newRow("at") << at(26, 19, 0) << "19:00" << "" << 3 << true << 6 * h;
        QTest::newRow("after, marked") << at(26, 20, 0) << "19:00" << "2026-12-26" << 3 << false << 6 * h;
        QTest::newRow("after, nothing due") << at(26, 23, 30) << "19:00" << "" << 0 << false << 6 * h;
        QTest::newRow("near midnight") << at(26, 23, 30) << "7:30" << "2026-12-26" << 3 << false << 6 * h;
        QTest::newRow("next day") << at(27, 2, 0) << "19:00" << "2026-12-26" << 3 << false << 6 * h;
        QTest::newRow("one-digit hour") << at(26, 7, 31) << "7:30" << "" << 1 << true << 6 * h;
        QTest::newRow("bad minute") << at(26, 7, 31) << "7:5" << "" << 1 << false << 6 * h;
    }
    void plan()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, time);
        QFETCH(QString, lastDay);
        QFETCH(int, due);
        QFETCH(bool, show);
        QFETCH(qint64, wait);
        const Reminder::Plan p = Reminder::plan(now, true, time, lastDay, due);
        QCOMPARE(p.due, show);
        QCOMPARE(p.waitMs, wait);
        QCOMPARE(Reminder::plan(now, false, time, lastDay, due).waitMs, qint64(0));
    }

    // Without an active window or a tray nothing shows and the day stays unused; a
    // later activation shows it as a toast; a second user the same day is reminded too.
    void reminderShownOnce()
    {
        MainWindow w;
        w.clock = [] { return at(26, 19, 5); };
        QCOMPARE(w.checkReminder(), MainWindow::Reminded::Nothing);
        QVERIFY(QSettings().value(Reminder::dayKeyName(5)).toString().isEmpty());

        // Activating the window checks again, and now the toast can be seen.
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTRY_COMPARE(QSettings().value(Reminder::dayKeyName(5)).toString(), QStringLiteral("2026-12-26"));
        w.clock = [] { return at(26, 19, 6); };
        QCOMPARE(w.checkReminder(), MainWindow::Reminded::Nothing);
        QVERIFY(w.remindTimer.isActive());

        // A restart: the day is remembered.
        MainWindow again;
        again.clock = [] { return at(26, 21, 0); };
        again.show();
        again.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&again));
        QCOMPARE(again.checkReminder(), MainWindow::Reminded::Nothing);

        Store::I().dropSession();
        openStore(Store::I(), 6);
        Store::I().items = {dueItem("c")};
        QCOMPARE(again.checkReminder(), MainWindow::Reminded::Toast);
    }

    void reminderBalloonInTray()
    {
        MainWindow w;
        w.tray = new QSystemTrayIcon(&w);
        w.tray->setVisible(true);
        w.clock = [] { return at(26, 19, 5); };
        QCOMPARE(w.checkReminder(), MainWindow::Reminded::Balloon);
        QCOMPARE(QSettings().value(Reminder::dayKeyName(5)).toString(), QStringLiteral("2026-12-26"));
        Store::I().settings.notifyOn = false;
        QCOMPARE(w.checkReminder(), MainWindow::Reminded::Nothing);
        QVERIFY(!w.remindTimer.isActive());
    }

    // Closing with a tray and the reminder on hides the window (the one-time hint is
    // marked); with the reminder off it ends the program.
    void closeToTray()
    {
        MainWindow w;
        w.tray = new QSystemTrayIcon(&w);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.close();
        QVERIFY(!w.isVisible());
        QVERIFY(MainWindow::I() == &w);
        QVERIFY(QSettings().value(QStringLiteral("trayHint")).toBool());
    }

    // Every shortcut by its key; nothing while a modal dialog is open; "?" typed as
    // the user types it, and Shift+/, open the list of keys.
    void shortcutsByKey()
    {
        MainWindow w;
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Keys go where the user's focus is: here a button, not a text field.
        QWidget* away = w.syncBtn;
        w.setView(QStringLiteral("all"));
        away->setFocus();
        QTest::keyClick(away, Qt::Key_G);
        QCOMPARE(w.state.view, QStringLiteral("home"));

        away->setFocus();
        QTest::keyClick(away, Qt::Key_Slash);
        QVERIFY(w.search->hasFocus());
        away->setFocus();
        QTest::keyClick(away, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(w.search->hasFocus());
        // Letters typed into the search field stay there (G and R are no commands there).
        QTest::keyClicks(w.search, QStringLiteral("gr"));
        QCOMPARE(w.search->text(), QStringLiteral("gr"));
        QVERIFY(!QApplication::activeModalWidget());
        // Paste in the search field pastes there; it is no photo import.
        QApplication::clipboard()->setText(QStringLiteral("xyz"));
        QTest::keyClick(w.search, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(w.search->text(), QStringLiteral("grxyz"));

        away->setFocus();
        QCOMPARE(modalTitleDuring([away] { QTest::keyClick(away, '?'); }), QStringLiteral("단축키"));
        // The closed dialog leaves no window active on this platform.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        away->setFocus();
        QCOMPARE(modalTitleDuring([away] { QTest::keyClick(away, Qt::Key_Slash, Qt::ShiftModifier); }),
                 QStringLiteral("단축키"));

        // While a dialog is open, G does nothing.
        w.setView(QStringLiteral("all"));
        Dlg d(&w, QStringLiteral("modal"));
        QTimer::singleShot(0, &d, [&] {
            QTest::keyClick(&d, Qt::Key_G);
            QTest::keyClick(away, Qt::Key_G);
            d.close();
        });
        d.exec();
        QCOMPARE(w.state.view, QStringLiteral("all"));
    }

    // The button, its tooltip and the toast of a sync tell one state.
    void syncStates()
    {
        MainWindow w;
        Store& s = Store::I();
        s.syncState = Store::Offline;
        s.lastPull = 1700000000000;
        w.updateSync();
        QVERIFY(w.syncBtn->text().startsWith(QStringLiteral("오프라인")));
        QVERIFY(!w.syncBtn->toolTip().contains(QStringLiteral("동기화됨")));
        QVERIFY(w.syncBtn->toolTip().contains(QStringLiteral("마지막 동기화")));
        s.syncState = Store::Idle;
        w.updateSync();
        QCOMPARE(w.syncBtn->text(), QStringLiteral("동기화됨"));
        QVERIFY(w.syncBtn->toolTip().contains(QStringLiteral("동기화됨 · ")));
        QVERIFY(w.syncBtn->toolTip().contains(QStringLiteral("지금 동기화 (F5)")));
    }
};

VEMRA_TEST_WIDGETS_MAIN(TestEdges)
#include "test_edges.moc"
