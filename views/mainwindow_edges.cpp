// Around the edges of the main window: the tray icon, the daily reminder, the sync
// triggers' toasts and closing.

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QSettings>
#include <QSystemTrayIcon>

#include "app/i18n.h"
#include "app/theme.h"
#include "app/toast.h"
#include "app/widgets.h"
#include "data/store.h"
#include "data/times.h"
#include "review/review.h"
#include "views/mainwindow.h"
#include "views/reminder.h"

// Leaves tray null when the desktop has no system tray, so closeEvent and checkReminder test the
// pointer before they use it.
void MainWindow::setupTray()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    tray = new QSystemTrayIcon(Theme::appIcon(), this);
    auto* menu = new QMenu(this);
    // showNormal undoes hiding and minimizing, and maximizing as well; the other two calls put the
    // window in front and ask for focus.
    auto bringBack = [this] {
        showNormal();
        raise();
        activateWindow();
    };
    menu->addAction(Theme::icon(QStringLiteral("home")), noMnemonic(T(QStringLiteral("열기"))), this, bringBack);
    menu->addAction(Theme::icon(QStringLiteral("repeat")), noMnemonic(T(QStringLiteral("지금 복습"))), this, [this, bringBack] {
        bringBack();
        Review::start(this);
    });
    menu->addSeparator();
    menu->addAction(Theme::icon(QStringLiteral("x")), noMnemonic(T(QStringLiteral("끝내기"))), this, [this] {
        // Set before close(), because closeEvent would otherwise hide the window and ignore the
        // event while the reminder is on.
        quitting = true;
        close();
        QCoreApplication::quit();
    });
    tray->setContextMenu(menu);
    connect(tray, &QSystemTrayIcon::activated, this, [bringBack](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::DoubleClick || r == QSystemTrayIcon::Trigger)
            bringBack();
    });
    connect(tray, &QSystemTrayIcon::messageClicked, this, [this, bringBack] {
        bringBack();
        // Clicks on the reminder and on the closing hint both arrive here, perhaps long after the
        // balloon appeared, so the count is asked again. With nothing due, the click just brings
        // the window back.
        if (Store::I().dueCount() > 0)
            Review::start(this);
    });
    tray->setToolTip(T(QStringLiteral("Vemra")));
    tray->setVisible(true);
}

MainWindow::Reminded MainWindow::checkReminder()
{
    // Each check replaces the previous wait. If nobody is signed in or the reminder is off, the
    // timer stays stopped until something calls this again.
    remindTimer.stop();
    Store& st = Store::I();
    if (st.user.id == 0)
        return Reminded::Nothing;
    QSettings settings;
    const QString key = Reminder::dayKeyName(st.user.id);
    const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
    const int due = st.dueCount();
    const Reminder::Plan plan =
        Reminder::plan(now, st.settings.notifyOn, st.settings.notifyTime, settings.value(key).toString(), due);
    Reminded shown = Reminded::Nothing;
    if (plan.due) {
        if (isActiveWindow()) {
            toast(T(QStringLiteral("오늘 복습할 오답이 {n}개 있어요"), {{QStringLiteral("n"), due}}), this);
            shown = Reminded::Toast;
        } else if (tray && tray->isVisible()) {
            tray->showMessage(T(QStringLiteral("오늘 복습할 오답 {n}개"), {{QStringLiteral("n"), due}}),
                              T(QStringLiteral("잊기 직전이 다시 풀기 가장 좋은 때예요. 몇 분이면 끝나요!")), Theme::appIcon(), 15000);
            shown = Reminded::Balloon;
        }
        // A day is used up only by a reminder someone could see; otherwise the next
        // activation shows it.
        if (shown != Reminded::Nothing)
            settings.setValue(key, now.date().toString(QStringLiteral("yyyy-MM-dd")));
    }
    // The wait is planned whether or not something was shown. It is at most six hours, 21,600,000
    // ms, so the cast to int loses nothing.
    if (plan.waitMs > 0)
        remindTimer.start(int(plan.waitMs));
    return shown;
}

void MainWindow::syncWithToast()
{
    Store& st = Store::I();
    st.syncNow(true);
    // The toast says what the button says.
    if (st.syncState == Store::Offline)
        toast(T(QStringLiteral("오프라인이에요 · 인터넷이 연결되면 자동으로 올려요")), this);
    else
        toast(T(QStringLiteral("동기화 중…")), this);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    Store& st = Store::I();
    st.persistNow();
    // Closing hides the window only if a reminder could still come from the tray: there is an
    // icon, the reminder is on and a user is signed in. Otherwise closing ends the program.
    if (!quitting && tray && st.settings.notifyOn && st.user.id != 0) {
        hide();
        event->ignore();
        QSettings settings;
        // The hint appears once per settings store, not once per user; the flag is written before
        // the balloon is shown.
        if (!settings.value(QStringLiteral("trayHint")).toBool()) {
            settings.setValue(QStringLiteral("trayHint"), true);
            tray->showMessage(T(QStringLiteral("Vemra")), T(QStringLiteral("Vemra를 열어 둔 채 알림 영역에서 계속 실행해요.")),
                              Theme::appIcon(), 6000);
        }
        return;
    }
    if (tray)
        tray->hide();
    event->accept();
    QCoreApplication::quit();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isActiveWindow())
        return;
    const qint64 now = nowMs();
    // Measured from the previous activation, not from the last sync: switching back every 30
    // seconds never syncs here, while a return after 61 seconds does. lastActive starts at 0, so
    // the first activation with a signed-in user syncs.
    if (now - lastActive > 60000 && Store::I().user.id != 0)
        Store::I().syncNow(true);
    lastActive = now;
    checkReminder();
}
