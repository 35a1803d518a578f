#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QMenu>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

#include "account/authwindow.h"
#include "app/app.h"
#include "app/dlg.h"
#include "app/guard.h"
#include "app/msgbox.h"
#include "app/popmenu.h"
#include "app/i18n.h"
#include "app/singleinstance.h"
#include "app/theme.h"
#include "data/store.h"
#include "data/times.h"
#include "tests/support/localserver.h"
#include "tests/support/storefixture.h"
#include "tests/support/testmain.h"
#include "views/homeview.h"
#include "views/mainwindow.h"

namespace {

User userOf(const LocalServer::Account& a, bool verified)
{
    User u;
    u.id = a.id;
    u.name = a.name;
    u.email = a.email;
    u.verified = verified;
    return u;
}

// What the previous run left: the remembered token and, when given, the cached user.
void remember(const QString& token, const User& cached = User())
{
    Api::I().setToken(token, true);
    Api::I().token.clear(); // the next start reads it back
    QSettings s;
    if (cached.id != 0)
        s.setValue(QStringLiteral("auth/user"), QJsonDocument(cached.toJson()).toJson(QJsonDocument::Compact));
    else
        s.remove(QStringLiteral("auth/user"));
}

// "main", "login", "verify", or what else is (not) on screen.
QString screen(const App& app)
{
    if (app.mainWin && app.mainWin->isVisible())
        return app.authWin && app.authWin->isVisible() ? QStringLiteral("both") : QStringLiteral("main");
    if (!app.authWin || !app.authWin->isVisible())
        return QStringLiteral("none");
    if (app.authWin->findChild<QWidget*>(QStringLiteral("verifyPage"))->isVisibleTo(app.authWin))
        return QStringLiteral("verify");
    if (app.authWin->findChild<QWidget*>(QStringLiteral("loginPage"))->isVisibleTo(app.authWin))
        return QStringLiteral("login");
    return QStringLiteral("other");
}

int count(LocalServer& srv, const QString& action)
{
    int n = 0;
    for (const LocalServer::Request& r : srv.requests())
        n += r.action == action;
    return n;
}

QStringList actions(LocalServer& srv)
{
    QStringList out;
    for (const LocalServer::Request& r : srv.requests())
        out << r.action;
    return out;
}

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Answers the next modal dialog while it lives: keeps its text and whether "취소" is
// the default button, then accepts or cancels it.
struct BoxAnswer
{
    QTimer poll;
    bool accept = false;
    QString text;
    bool cancelDefault = false;

    explicit BoxAnswer(bool acceptIt)
        : accept(acceptIt)
    {
        QObject::connect(&poll, &QTimer::timeout, [this] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d)
                return;
            poll.stop();
            QStringList texts;
            for (QLabel* l : d->findChildren<QLabel*>())
                texts << l->text();
            text = texts.join(QLatin1Char('\n'));
            for (QPushButton* b : d->findChildren<QPushButton*>()) {
                if (b->isDefault())
                    cancelDefault = b->text() == QStringLiteral("취소");
            }
            accept ? d->accept() : d->reject();
        });
        poll.start(10);
    }
};

} // namespace

class TestApp : public QObject
{
    Q_OBJECT

    LocalServer srv;
    LocalServer::Account alice; // verified
    LocalServer::Account bob;   // not verified
    std::unique_ptr<App> app;

    // alice signed in on a main window, as after a start with her session remembered.
    void aliceOnMain()
    {
        remember(alice.token, userOf(alice, true));
        app->start();
        QVERIFY(app->mainWin);
        QTRY_VERIFY(count(srv, QStringLiteral("list")) >= 1 && !Store::I().busy);
    }

private slots:
    void initTestCase()
    {
        I18n::init();
        Theme::apply(false);
        memoryKeyring();
        QVERIFY2(srv.start(), qPrintable(srv.error()));
        qputenv("VEMRA_API_BASE", srv.base().toUtf8());
    }

    void init()
    {
        QVERIFY(srv.reset());
        alice = srv.createUser(QStringLiteral("alice"), QStringLiteral("password1"), QStringLiteral("a@example.com"));
        bob = srv.createUser(QStringLiteral("bob"), QStringLiteral("password2"), QStringLiteral("b@example.com"), false);
        QVERIFY2(!alice.token.isEmpty() && !bob.token.isEmpty(), qPrintable(srv.error()));
        QVERIFY(srv.clearRequests());
        app = std::make_unique<App>();
    }

    void cleanup()
    {
        app.reset();
        settle();
        Store::I().dropSession();
        QSettings().remove(QStringLiteral("auth/user"));
        clearUserData();
        if (I18n::code() != QLatin1String("ko")) {
            I18n::setLang(QStringLiteral("ko"));
            App::applyLook();
        }
    }

    void routing_data()
    {
        QTest::addColumn<QString>("token");   // "alice", "bob", "bogus" or none
        QTest::addColumn<QString>("cached");  // "verified", "unverified" or none
        QTest::addColumn<bool>("verifyOnServer");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("then");

        QTest::newRow("token, cached verified user") << "alice" << "verified" << false << "main" << "main";
        QTest::newRow("token, cached unverified user") << "bob" << "unverified" << false << "verify" << "verify";
        QTest::newRow("token, cached unverified user verified meanwhile")
            << "bob" << "unverified" << true << "verify" << "main";
        QTest::newRow("token only, verified user") << "alice" << "" << false << "login" << "main";
        QTest::newRow("token only, unverified user") << "bob" << "" << false << "login" << "verify";
        QTest::newRow("token only, ended on the server") << "bogus" << "" << false << "login" << "login";
        QTest::newRow("nothing remembered") << "" << "" << false << "login" << "login";
    }

    void routing()
    {
        QFETCH(QString, token);
        QFETCH(QString, cached);
        QFETCH(bool, verifyOnServer);
        QFETCH(QString, first);
        QFETCH(QString, then);

        const LocalServer::Account& who = token == QLatin1String("bob") ? bob : alice;
        const QString tok = token.isEmpty() ? QString() : token == QLatin1String("bogus") ? QStringLiteral("x") : who.token;
        remember(tok, cached.isEmpty() ? User() : userOf(who, cached == QLatin1String("verified")));
        if (verifyOnServer)
            QVERIFY(srv.markVerified(who.name));

        app->start();
        QCOMPARE(screen(*app), first); // before any answer
        if (first == QLatin1String("main"))
            QVERIFY(app->mainWin->isMaximized()); // no geometry taken yet

        if (!tok.isEmpty())
            QTRY_VERIFY(count(srv, QStringLiteral("me")) >= 1);
        QTest::qWait(200);
        settle();
        QTRY_COMPARE(screen(*app), then);
        QCOMPARE(MainWindow::I(), then == QLatin1String("main") ? app->mainWin.data() : nullptr);
        if (tok.isEmpty()) {
            // Without a token the cached user is not applied and only the sign-in
            // window's own request goes out.
            QCOMPARE(actions(srv), QStringList({"config"}));
            QCOMPARE(Store::I().user.id, 0);
        }
        if (token == QLatin1String("bogus"))
            QCOMPARE(app->authWin->findChild<QLabel*>(QStringLiteral("loginMsg"))->text(),
                     QStringLiteral("로그인이 필요해요"));
    }

    // A start with a remembered session shows the notebook of the last run on the main
    // window's first frame: the dashboard is rendered from it before the event loop
    // could paint the window, not one pass (or a resize's 120 ms) later.
    void notebookOnTheFirstFrame()
    {
        QJsonArray items;
        const qint64 now = nowMs();
        int age = 0;
        for (const char* id : {"a", "b", "c"}) {
            Item it;
            it.id = QString::fromLatin1(id);
            it.title = it.id;
            it.created = now - 60000 * age++; // newest first, as the list sorts
            items.append(Store::recordJson(it));
        }
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                            + QStringLiteral("/u") + QString::number(alice.id);
        QVERIFY(writeBytes(dir + QStringLiteral("/state.json"),
                           QJsonDocument(QJsonObject{{QStringLiteral("items"), items}}).toJson()));
        remember(alice.token, userOf(alice, true));
        app->start();
        QVERIFY(app->mainWin);
        QCOMPARE(app->mainWin->state.ids, QList<QString>({"a", "b", "c"}));
        const QStringList hero = [this] {
            QStringList out;
            for (const QLabel* l : app->mainWin->home->findChildren<QLabel*>())
                out << l->text();
            return out;
        }();
        QVERIFY2(hero.contains(QStringLiteral("오늘 복습할 오답이 3개 있어요. 잊기 전에 다시 풀어 볼까요?")),
                 qPrintable(hero.join('|')));
    }

    // The hidden window's normal geometry goes to the next one, and so does its
    // maximised state.
    void geometryAcrossSwitches()
    {
        remember(alice.token);
        app->start();
        QCOMPARE(screen(*app), QStringLiteral("login"));
        const QRect authGeom(60, 40, 1250, 820);
        app->authWin->setGeometry(authGeom);
        QTRY_COMPARE(screen(*app), QStringLiteral("main")); // "me" answered
        // The first main window of a run comes up maximised when no geometry was taken:
        // the sign-in window was visible, so it was taken here.
        QVERIFY(!app->mainWin->isMaximized());
        QCOMPARE(app->geom, authGeom);
        QCOMPARE(app->mainWin->geometry(), authGeom);

        const QRect r(120, 80, 1200, 700);
        app->mainWin->setGeometry(r);
        app->showAuth(true, {});
        settle();
        QCOMPARE(screen(*app), QStringLiteral("verify"));
        QCOMPARE(app->authWin->geometry(), r);
        QVERIFY(!app->authWin->isMaximized());

        app->authWin->showMaximized();
        app->showMain();
        settle();
        QVERIFY(app->mainWin->isMaximized());
        QCOMPARE(app->geom, r); // a maximised window gives no geometry

        app->showAuth(false, {});
        settle();
        QVERIFY(app->authWin->isMaximized());
        QCOMPARE(app->authWin->findChild<QLabel*>(QStringLiteral("loginMsg"))->isVisible(), false);
    }

    // A change of language builds a new main window that keeps the view, filters, sort
    // and list, ends selection mode and keeps the maximised state.
    void languageRebuildsMain()
    {
        aliceOnMain();
        QPointer<MainWindow> old = app->mainWin.data();
        QVERIFY(old->isMaximized());
        ViewState& s = old->state;
        s.view = QStringLiteral("due");
        s.subject = QStringLiteral("수학");
        s.errType = QStringLiteral("기타");
        s.status = QStringLiteral("learning");
        s.sort = QStringLiteral("title");
        s.selectMode = true;
        s.selected = {QStringLiteral("a")};
        old->search->setText(QStringLiteral("roots"));
        s.ids = {QStringLiteral("a"), QStringLiteral("b")};
        const int lists = count(srv, QStringLiteral("list"));

        I18n::setLang(QStringLiteral("ar"));
        emit old->langChanged();
        settle();
        QVERIFY(!old);
        MainWindow* w = app->mainWin;
        QVERIFY(w);
        QCOMPARE(MainWindow::I(), w);
        QVERIFY(w->isVisible() && w->isMaximized());
        QCOMPARE(w->state.view, QStringLiteral("due"));
        QCOMPARE(w->state.query, QStringLiteral("roots"));
        QCOMPARE(w->search->text(), QStringLiteral("roots")); // the field shows what filters
        QCOMPARE(w->state.subject, QStringLiteral("수학"));
        QCOMPARE(w->state.errType, QStringLiteral("기타"));
        QCOMPARE(w->state.status, QStringLiteral("learning"));
        QCOMPARE(w->state.sort, QStringLiteral("title"));
        QVERIFY(!w->state.selectMode);
        QVERIFY(w->state.selected.isEmpty());
        // Named on the button, or in its tooltip when the header is too narrow for labels.
        QCOMPARE(w->langBtn->property("label").toString(), QStringLiteral("العربية"));
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::RightToLeft);
        // The session stays open: a sync, no new "me".
        QCOMPARE(count(srv, QStringLiteral("me")), 1);
        QTRY_VERIFY(count(srv, QStringLiteral("list")) > lists);
    }

    void languageRebuildsSignIn()
    {
        app->start();
        QPointer<AuthWindow> old = app->authWin.data();
        old->showMaximized();
        I18n::setLang(QStringLiteral("en"));
        emit old->langChanged();
        settle();
        QVERIFY(!old);
        QCOMPARE(screen(*app), QStringLiteral("login"));
        QVERIFY(!app->authWin->isMaximized());
    }

    void logoutWithNothingPending()
    {
        aliceOnMain();
        BoxAnswer box(false);
        emit app->mainWin->loggedOut();
        QTRY_COMPARE(screen(*app), QStringLiteral("login"));
        QVERIFY(box.text.isEmpty()); // never asked
        QCOMPARE(Store::I().user.id, 0);
        QCOMPARE(count(srv, QStringLiteral("logout")), 1);
        settle();
        QVERIFY(!MainWindow::I());
    }

    // Offline, nothing can go out first: the question counts what will be lost, and
    // an Enter (the default button) keeps the session.
    void logoutOfflineAsks()
    {
        aliceOnMain();
        Store& st = Store::I();
        for (const char* id : {"f1", "f2", "f3"})
            st.queue.append({QStringLiteral("folder"), QLatin1String(id), {}});
        st.current = {QStringLiteral("folder"), QStringLiteral("f0"), {}};
        st.inflight = &st.current;
        st.setSync(Store::Offline, QString());

        {
            BoxAnswer box(false);
            emit app->mainWin->loggedOut();
            QTRY_VERIFY(!box.text.isEmpty());
            QVERIFY2(box.text.contains(QStringLiteral("변경 4개 대기 중")), qPrintable(box.text));
            QVERIFY2(box.text.contains(QStringLiteral("변경 4개가 사라져요")), qPrintable(box.text));
            QVERIFY(!box.text.contains(QStringLiteral("자동으로 올려요"))); // no promise of an upload
            QVERIFY(box.cancelDefault);
        }
        QTest::qWait(50);
        QCOMPARE(screen(*app), QStringLiteral("main"));
        QCOMPARE(st.user.id, alice.id);
        QCOMPARE(count(srv, QStringLiteral("logout")), 0);

        BoxAnswer yes(true);
        emit app->mainWin->loggedOut();
        QTRY_COMPARE(screen(*app), QStringLiteral("login"));
        QCOMPARE(count(srv, QStringLiteral("logout")), 1);
        QCOMPARE(count(srv, QStringLiteral("put_folder")), 0);
        st.inflight = nullptr;
    }

    void logoutOnlineSendsFirst_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("server takes the changes") << false;
        QTest::newRow("server refuses them") << true;
    }

    void logoutOnlineSendsFirst()
    {
        QFETCH(bool, refused);
        aliceOnMain();
        Store& st = Store::I();
        for (const char* id : {"f1", "f2"}) {
            Folder f;
            f.id = QLatin1String(id);
            f.name = f.id;
            st.saveFolder(f);
        }
        QCOMPARE(st.queue.size(), 2);
        if (refused)
            QVERIFY(srv.inject(QStringLiteral("put_folder"), 2, LocalServer::Fault::withStatus(400, "json", "no")));

        BoxAnswer box(true);
        emit app->mainWin->loggedOut();
        QTRY_COMPARE(screen(*app), QStringLiteral("login"));
        const QStringList sent = actions(srv);
        QCOMPARE(sent.count(QStringLiteral("put_folder")), 2);
        QVERIFY(sent.lastIndexOf(QStringLiteral("put_folder")) < sent.indexOf(QStringLiteral("logout")));
        if (refused)
            QVERIFY2(box.text.contains(QStringLiteral("변경 2개가 사라져요")), qPrintable(box.text));
        else
            QVERIFY2(box.text.isEmpty(), qPrintable(box.text)); // everything went out: nothing to ask
    }

    // The session ends (a 401 to a background request) or the language changes while
    // something modal runs over the main window. The window must outlive the loop
    // (its dialog is on the caller's stack), the caller must learn that it lost its
    // window and session, and the next window must come up.
    void windowGoesUnderModalLoop_data()
    {
        QTest::addColumn<QString>("loop");
        QTest::addColumn<bool>("language");
        for (const char* loop : {"dialog", "message box", "photo wait", "menu", "dialog over dialog"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, signed out").arg(QLatin1String(loop))))
                << QString::fromLatin1(loop) << false;
        }
        QTest::newRow("dialog, language") << QStringLiteral("dialog") << true;
    }

    void windowGoesUnderModalLoop()
    {
        QFETCH(QString, loop);
        QFETCH(bool, language);
        aliceOnMain();
        const QPointer<MainWindow> win = app->mainWin.data();
        const int queued = int(Store::I().queue.size());

        int ran = 0;
        bool guardOk = true;
        bool winAliveAfterLoop = false;
        // What ends the session: the store's own reaction to a 401.
        QTimer::singleShot(60, [this, language] {
            if (language)
                emit app->mainWin->langChanged();
            else
                emit Api::I().unauthorized();
        });
        // Runs as a button handler would: from the event loop, its dialog on its stack.
        QTimer::singleShot(0, win, [&, win] {
            SessionGuard g(win);
            if (loop == QLatin1String("dialog")) {
                Dlg d(win, QStringLiteral("t"));
                d.exec();
            } else if (loop == QLatin1String("dialog over dialog")) {
                Dlg d(win, QStringLiteral("outer"));
                QTimer::singleShot(0, &d, [&d] {
                    Dlg inner(&d, QStringLiteral("inner"));
                    inner.exec();
                });
                d.exec();
            } else if (loop == QLatin1String("message box")) {
                confirmBox(win, QStringLiteral("?"));
            } else if (loop == QLatin1String("menu")) {
                popMenu(win->syncBtn, {{QString(), QStringLiteral("a"), [] {}}});
            } else {
                // A photo wait: a plain nested loop with a time-out.
                QEventLoop wait;
                QTimer::singleShot(3000, &wait, &QEventLoop::quit);
                connect(&Store::I(), &Store::needLogin, &wait, &QEventLoop::quit);
                wait.exec();
            }
            winAliveAfterLoop = !win.isNull();
            guardOk = g.ok();
            if (guardOk) // what a caller does when it may: save into its session
                Store::I().queue.append({QStringLiteral("folder"), QStringLiteral("late"), {}});
            ++ran;
        });

        QTRY_COMPARE_WITH_TIMEOUT(ran, 1, 5000);
        if (loop != QLatin1String("photo wait")) // nothing of the window on that stack
            QVERIFY(winAliveAfterLoop);
        QVERIFY(!guardOk);
        QCOMPARE(int(Store::I().queue.size()), language ? queued : 0);
        QTRY_VERIFY(win.isNull()); // deleted once the loop is gone
        if (language) {
            QCOMPARE(screen(*app), QStringLiteral("main"));
            QVERIFY(MainWindow::I() && MainWindow::I() != win);
        } else {
            QCOMPARE(screen(*app), QStringLiteral("login"));
            QVERIFY(!MainWindow::I());
            QCOMPARE(app->authWin->findChild<QLabel*>(QStringLiteral("loginMsg"))->text(),
                     QStringLiteral("로그인이 필요해요"));
        }
    }

    // Closing the sign-in window leaves nothing that could bring the program back:
    // the program ends.
    void closingSignInEnds()
    {
        app->start();
        QCOMPARE(screen(*app), QStringLiteral("login"));
        QTimer later;
        later.setSingleShot(true);
        connect(&later, &QTimer::timeout, [] { QCoreApplication::exit(3); });
        later.start(5000);
        QTimer::singleShot(0, app->authWin, [this] { app->authWin->close(); });
        QCOMPARE(QApplication::exec(), 0);
    }

    // The real program started a second time hands "show" to this one and ends.
    void secondStartRaisesFirst_data()
    {
        QTest::addColumn<bool>("hidden");
        QTest::newRow("main window maximised") << false;
        QTest::newRow("main window hidden in the tray") << true;
    }

    void secondStartRaisesFirst()
    {
        QFETCH(bool, hidden);
        SingleInstance single;
        QVERIFY(single.claim());
        connect(&single, &SingleInstance::showRequested, app.get(), [this] { app->raiseTop(); });
        aliceOnMain();
        QVERIFY(app->mainWin->isMaximized());
        if (hidden)
            app->mainWin->hide();

        QProcess second;
        second.start(qEnvironmentVariable("VEMRA_BINARY_DIR") + QStringLiteral("/app/vemra"), QStringList());
        QVERIFY2(second.waitForFinished(20000), "the second copy did not end");
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QTRY_VERIFY(app->mainWin->isVisible() && !app->mainWin->isMaximized());
        QVERIFY(!app->authWin);
    }
};

VEMRA_TEST_WIDGETS_MAIN(TestApp)
#include "test_app.moc"
