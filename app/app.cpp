#include "app/app.h"

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QNetworkReply>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>

#include "account/authwindow.h"
#include "app/i18n.h"
#include "app/msgbox.h"
#include "app/retire.h"
#include "app/theme.h"
#include "data/api.h"
#include "data/store.h"
#include "data/tokenvault.h"
#include "imaging/ocr.h"
#include "views/mainwindow.h"

namespace {

// How long a logout waits for the queued changes to go out before it asks.
constexpr int FLUSH_MS = 15000;

// The logout question. Whatever is still queued is lost with the local data, so it
// says so, and a stray Enter cancels.
bool confirmLoss(QWidget* parent, int n)
{
    const QMap<QString, QVariant> count{{QStringLiteral("n"), n}};
    return confirmBox(parent,
                      T(QStringLiteral("변경 {n}개 대기 중"), count) + QLatin1Char('\n')
                          + T(QStringLiteral("지금 로그아웃하면 아직 올리지 못한 변경 {n}개가 사라져요."), count)
                          + QStringLiteral("\n\n") + T(QStringLiteral("로그아웃")) + QLatin1Char('?'),
                      BoxDefault::Cancel);
}

// Takes the window's normal geometry when it is on screen and not maximised.
void takeGeometry(QWidget* w, QRect& geom)
{
    if (w->isVisible() && !w->isMaximized())
        geom = w->geometry();
}

bool anyTrayShown(const QObject* owner)
{
    const QList<QSystemTrayIcon*> trays = owner->findChildren<QSystemTrayIcon*>();
    return std::any_of(trays.begin(), trays.end(), [](const QSystemTrayIcon* t) { return t->isVisible(); });
}

void present(QWidget* w, const QRect& geom, bool maximise)
{
    if (geom.isValid())
        w->setGeometry(geom);
    if (maximise)
        w->showMaximized();
    else
        w->showNormal();
    w->raise();
    w->activateWindow();
}

} // namespace

App::App()
{
    watchModalLoops();
}

App::~App()
{
    delete authWin.data();
    delete mainWin.data();
    deleteRetired();
}

void App::applyLook()
{
    QGuiApplication::setLayoutDirection(I18n::rtl() ? Qt::RightToLeft : Qt::LeftToRight);
    Theme::init();
}

void App::start()
{
    Api::I().loadToken();
    Store& st = Store::I();
    connect(&st, &Store::needLogin, this, [this] { showAuth(false, T(QStringLiteral("로그인이 필요해요"))); });
    connect(&st, &Store::needVerify, this, [this] {
        if (!Store::I().user.verified) {
            showAuth(true, {});
            return;
        }
        // Counted as verified here: ask the server first.
        const QPointer<App> self(this);
        Store::I().refreshMe([self](const ApiResult& r) {
            if (self && r.ok && !Store::I().user.verified)
                self->showAuth(true, {});
        });
    });

    const User cached = st.cachedUser();
    const bool token = !Api::I().token.isEmpty();
    const QPointer<App> self(this);
    if (token && cached.id != 0) {
        st.applyUser(cached);
        if (cached.verified) {
            showMain();
            return;
        }
        showAuth(true, {});
        st.refreshMe([self](const ApiResult& r) {
            if (self && r.ok && Store::I().user.verified)
                self->showMain();
        });
        return;
    }
    showAuth(false, {});
    if (token) {
        st.refreshMe([self](const ApiResult& r) {
            if (!self || !r.ok)
                return;
            if (Store::I().user.verified)
                self->showMain();
            else
                self->showAuth(true, {});
        });
    }
}

void App::showAuth(bool verify, const QString& msg)
{
    bool maximise = false;
    if (mainWin) {
        takeGeometry(mainWin, geom);
        maximise = mainWin->isMaximized();
        // Its dialogs close first; it goes once none of their loops runs.
        retireWindow(mainWin);
        mainWin.clear(); // gone for good: never shown again before its deletion
    }

    if (!authWin || !authWin->isVisible()) {
        if (!authWin) {
            authWin = new AuthWindow(nullptr);
            authWin->setWindowIcon(Theme::appIcon());
            authWin->installEventFilter(this);
            connect(authWin, &AuthWindow::signedIn, this, &App::showMain);
            connect(authWin, &AuthWindow::langChanged, this, &App::rebuildAuth);
        }
        present(authWin, geom, maximise);
    }

    if (verify)
        authWin->showVerify(msg);
    else
        authWin->showLogin(msg, true);
}

void App::rebuildAuth()
{
    if (authWin) {
        takeGeometry(authWin, geom);
        retireWindow(authWin);
    }
    authWin.clear();
    applyLook();
    // No main window exists here, so the new sign-in window comes back at normal size.
    showAuth(false, {});
}

void App::connectMain(MainWindow* w)
{
    connect(w, &MainWindow::langChanged, this, &App::rebuildMain);
    connect(w, &MainWindow::loggedOut, this, &App::logout);
}

void App::showMain()
{
    bool maximise = true;
    if (authWin) {
        takeGeometry(authWin, geom);
        maximise = authWin->isMaximized() || !geom.isValid();
        retireWindow(authWin);
        authWin.clear();
    }
    if (mainWin) {
        mainWin->show();
        mainWin->raise();
        mainWin->activateWindow();
        return;
    }

    mainWin = new MainWindow(nullptr);
    connectMain(mainWin);
    Store::I().openSession();
    present(mainWin, geom, maximise);
    // The notebook just read is on the window's first frame, at the size it shows with,
    // not on a frame after it (nor 120 ms after, as a resize on the dashboard waits).
    mainWin->renderPending();

    const QPointer<App> self(this);
    Store::I().refreshMe([self](const ApiResult& r) {
        if (self && r.ok && !Store::I().user.verified)
            self->showAuth(true, {});
    });
}

void App::rebuildMain()
{
    if (!mainWin)
        return;
    MainWindow* old = mainWin;
    const bool maximise = old->isMaximized();
    takeGeometry(old, geom);
    const ViewState state = old->state;
    retireWindow(old);

    applyLook();

    mainWin = new MainWindow(nullptr);
    ViewState& s = mainWin->state;
    s = state;
    s.selectMode = false;
    s.selected.clear();
    {
        // The field shows the search that filters, without running the typing handler.
        const QSignalBlocker quiet(mainWin->search);
        mainWin->search->setText(s.query);
    }
    connectMain(mainWin);
    mainWin->render();
    present(mainWin, geom, maximise);
    Store::I().syncNow(true);
}

void App::flushQueue()
{
    Store& st = Store::I();
    st.syncNow(false);
    if (!st.busy || st.user.id == 0)
        return;
    QEventLoop loop;
    connect(&st, &Store::syncChanged, &loop, [&loop, &st] {
        if (!st.busy || st.user.id == 0)
            loop.quit();
    });
    QTimer::singleShot(FLUSH_MS, &loop, &QEventLoop::quit);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    QApplication::restoreOverrideCursor();
}

void App::logout()
{
    Store& st = Store::I();
    if (st.user.id == 0) {
        showAuth(false, {});
        return;
    }
    // Changes that reach the server survive the logout; try them first while online.
    if (st.pendingChanges() > 0 && st.syncState != Store::Offline) {
        flushQueue();
        if (st.user.id == 0) // the session ended meanwhile (a 401): the login page is up
            return;
    }
    const int n = st.pendingChanges();
    if (n > 0 && mainWin && !confirmLoss(mainWin, n))
        return;
    const QPointer<App> self(this);
    st.logout([self] {
        if (self)
            self->showAuth(false, {});
    });
}

bool App::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close && watched == authWin.data()) {
        // After the close has gone through: a window may still refuse it.
        QTimer::singleShot(0, this, &App::endIfNothingShown);
    }
    return QObject::eventFilter(watched, event);
}

void App::endIfNothingShown()
{
    const QList<QWidget*> tops = QApplication::topLevelWidgets();
    for (QWidget* w : tops) {
        if (w->isVisible() && !isRetired(w) && !(w->windowType() == Qt::ToolTip || w->windowType() == Qt::Popup))
            return;
        if (anyTrayShown(w))
            return;
    }
    if (!anyTrayShown(qApp))
        QCoreApplication::quit();
}

void App::raiseTop()
{
    QWidget* w = mainWin ? static_cast<QWidget*>(mainWin.data()) : authWin.data();
    if (!w)
        return;
    w->showNormal();
    w->raise();
    w->activateWindow();
}

void shutDownServices()
{
    Ocr::release(); // ends the helper process

    Store& st = Store::I();
    st.persistNow();
    Store::release();

    // Requests still out are dropped without their callbacks: nothing is left to
    // receive them, and the network manager must not outlive the application with
    // replies attached.
    Api& api = Api::I();
    for (QNetworkReply* r : api.nam.findChildren<QNetworkReply*>()) {
        QObject::disconnect(r, nullptr, &api, nullptr);
        r->abort();
        delete r;
    }
    api.setVault(nullptr);
    Api::release();
}
