// The account, settings and shortcut dialogs against the real local service, driven
// through their buttons.

#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimeEdit>

#include <functional>
#include <memory>

#include "account/dialogs.h"
#include "account/settingsparts.h"
#include "app/i18n.h"
#include "app/theme.h"
#include "data/store.h"
#include "tests/account/loopback.h"
#include "tests/support/child.h"
#include "tests/support/localserver.h"
#include "tests/support/popups.h"
#include "tests/support/testmain.h"
#include "views/mainwindow.h"

namespace {

// Password alice is created with in init(). The deletion and both change tests type it as the
// current one.
const QString PW = QStringLiteral("password1");

// Arms f for the next modal widget to appear. Call it before opening the dialog: the Dialogs calls
// here return only once the dialog has closed, so f has to do the typing, checking and closing
// while they block. Pass skip when a dialog is already open, so that it isn't taken for the new
// one.
void whenModal(std::function<void(QWidget*)> f, QWidget* skip = nullptr)
{
    whenNextModal(skip, std::move(f));
}

// Finds a button by its exact visible text, for buttons these tests don't look up by object name.
// The texts passed in are Korean, so they match only while the interface language is Korean.
QPushButton* buttonText(QWidget* d, const QString& text)
{
    for (QPushButton* b : d->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// A null button is recorded as a failure and nothing is clicked. QVERIFY returns from this helper
// only, so the calling lambda carries on with its next line.
void click(QPushButton* b)
{
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
}

// The message line once an answer has arrived.
bool waitMessage(QWidget* d)
{
    // Looks at the present state only: a message still showing from an earlier request satisfies
    // the wait at once. Gives false after ten seconds without one.
    auto* msg = child<QLabel>(d, "accountMsg");
    return QTest::qWaitFor([msg] { return msg->isVisible(); }, 10000);
}

} // namespace

// Qt Test runs the private slots as tests, with init() and cleanup() around each. The tests share
// one service process and the single Store, so each starts from a fresh account and session.
class TestDialogs : public QObject
{
    Q_OBJECT

    LocalServer srv;
    LocalServer::Account alice;

public slots:
    // Has the shape QDesktopServices calls a URL handler by. These tests need no address, so it is
    // dropped.
    void openUrl(const QUrl&) {}

private slots:
    void initTestCase()
    {
        // If this fails, Qt Test runs none of the test functions, so none of them has to check for
        // the service again.
        QVERIFY2(useLocalService(srv, this), qPrintable(srv.error()));
        Theme::apply(false);
    }

    // The order matters: the service is reset before alice is created again under the same name,
    // and the old local session is dropped before the new one is opened with the token just
    // issued.
    void init()
    {
        QVERIFY(srv.reset());
        Store::I().dropSession();
        alice = srv.createUser(QStringLiteral("alice"), PW, QStringLiteral("alice@example.com"));
        QVERIFY(!alice.token.isEmpty());
        // A sign-in reply built by hand from the new account, so no login request is needed. The
        // verified flag is what figures() expects to see as 인증됨 even while "me" fails.
        const QJsonObject reply{{QStringLiteral("token"), alice.token},
                                {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), alice.id},
                                                                     {QStringLiteral("name"), alice.name},
                                                                     {QStringLiteral("email"), alice.email},
                                                                     {QStringLiteral("created"), QStringLiteral("2026-01-02")},
                                                                     {QStringLiteral("verified"), true}}}};
        QVERIFY(Store::I().signedIn(reply));
        Store::I().load();
    }
    void cleanup() { Store::I().dropSession(); }

    // The figures: the local counts stay when "me" fails (the storage then reads "—");
    // otherwise the service's; the address row says it is verified.
    void figures()
    {
        // One saved item makes the expected local count "1개 / 0개", which can be told from an empty
        // store.
        Item it;
        it.id = QStringLiteral("i1");
        Store::I().saveItem(it, true);
        // Opens the dialog once and copies out its texts. The lambda captures by value, so the
        // results travel through pointers, and they are filled by the time Dialogs::account
        // returns.
        auto open = [this](QString* counts, QString* storage, QString* address) {
            whenModal([=, this](QWidget* d) {
                auto* s = child<QLabel>(d, "accountStorage");
                // The storage label reads "…" until "me" is answered, and changes on success and
                // failure alike, so this one wait serves both passes.
                QVERIFY(QTest::qWaitFor([s] { return s->text() != QStringLiteral("…"); }, 10000));
                *counts = child<QLabel>(d, "accountCounts")->text();
                *storage = s->text();
                for (QLabel* l : d->findChildren<QLabel*>())
                    if (l->text().startsWith(alice.email))
                        *address = l->text();
                click(buttonText(d, QStringLiteral("Vemra로 돌아가기")));
            });
            Dialogs::account(nullptr);
        };
        QString counts, storage, address;
        // The fault covers one request: the first open gets the 500, the second a real answer.
        QVERIFY(srv.inject(QStringLiteral("me"), 1, LocalServer::Fault::withStatus(500)));
        open(&counts, &storage, &address);
        QCOMPARE(counts, QStringLiteral("1개 / 0개"));
        QCOMPARE(storage, QStringLiteral("—"));
        QCOMPARE(address, alice.email + QStringLiteral(" · 인증됨"));

        open(&counts, &storage, &address);
        // The used part needs exactly one decimal and the limit none: "0.3 MB / 50 MB" fits, "0 MB
        // / 50 MB" doesn't.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d MB / \\d+ MB$")).match(storage).hasMatch(), qPrintable(storage));
        QVERIFY(counts.endsWith(QStringLiteral("개")));
    }

    // A refused change keeps the fields and shows the service's error; an accepted one
    // clears them, says so, and the service mails the new address.
    void emailChange()
    {
        whenModal([&](QWidget* d) {
            // The spaces are typed on purpose; the mail check at the end compares with the bare
            // address, so they must be gone by then.
            QTest::keyClicks(child<QLineEdit>(d, "newEmail"), QStringLiteral("  new@example.com "));
            QTest::keyClicks(child<QLineEdit>(d, "emailPass"), QStringLiteral("wrong-password"));
            click(child<QPushButton>(d, "sendEmail"));
            QVERIFY(waitMessage(d));
            auto* msg = child<QLabel>(d, "accountMsg");
            QCOMPARE(msg->property("cls").toString(), QStringLiteral("msgerr"));
            QCOMPARE(child<QLineEdit>(d, "emailPass")->text(), QStringLiteral("wrong-password"));

            // keyClicks adds to what is there. Without clearing, the field would hold
            // "wrong-passwordpassword1".
            child<QLineEdit>(d, "emailPass")->clear();
            QTest::keyClicks(child<QLineEdit>(d, "emailPass"), PW);
            // The refusal is still on show. Hiding it makes the next wait prove that the second
            // answer showed the label again.
            msg->hide();
            click(child<QPushButton>(d, "sendEmail"));
            QVERIFY(QTest::qWaitFor([msg] { return msg->isVisible() && msg->property("cls") == QStringLiteral("msgok"); }, 10000));
            QCOMPARE(child<QLineEdit>(d, "newEmail")->text(), QString());
            QCOMPARE(child<QLineEdit>(d, "emailPass")->text(), QString());
            d->close();
        });
        Dialogs::account(nullptr);
        bool mailed = false;
        for (const LocalServer::Mail& m : srv.mails())
            mailed = mailed || m.to == QStringLiteral("new@example.com");
        QVERIFY(mailed);
    }

    // An accepted change reports success and empties the new-password field. The login afterwards
    // goes straight to the service, which proves the password changed there and not just in the
    // dialog.
    void passwordChange()
    {
        whenModal([&](QWidget* d) {
            QTest::keyClicks(child<QLineEdit>(d, "oldPass"), PW);
            QTest::keyClicks(child<QLineEdit>(d, "newPass"), QStringLiteral("brand-new-pass"));
            QTest::keyClicks(child<QLineEdit>(d, "newPass2"), QStringLiteral("brand-new-pass"));
            click(child<QPushButton>(d, "changePass"));
            QVERIFY(waitMessage(d));
            QCOMPARE(child<QLabel>(d, "accountMsg")->property("cls").toString(), QStringLiteral("msgok"));
            QCOMPARE(child<QLineEdit>(d, "newPass")->text(), QString());
            d->close();
        });
        Dialogs::account(nullptr);
        const QJsonObject login{{QStringLiteral("username"), QStringLiteral("alice")},
                                {QStringLiteral("password"), QStringLiteral("brand-new-pass")}};
        QCOMPARE(srv.call(QStringLiteral("login"), login).status, 200);
    }

    // Logging out from the dialog: the window hears it only after the dialog returned.
    void logoutAfterReturn()
    {
        MainWindow w;
        QSignalSpy out(&w, &MainWindow::loggedOut);
        // Stays -1 if the signal is never heard, becomes 1 if a modal dialog is still up at that
        // moment and 0 if none is. Only 0 passes.
        int duringDialog = -1;
        whenModal([&](QWidget* d) { click(child<QPushButton>(d, "logoutHere")); });
        QObject::connect(&w, &MainWindow::loggedOut, &w, [&] { duringDialog = QApplication::activeModalWidget() ? 1 : 0; });
        Dialogs::account(&w);
        QVERIFY(QTest::qWaitFor([&] { return out.size() == 1; }, 5000));
        QCOMPARE(duringDialog, 0);
    }

    // Deleting the account: the question first, then the service forgets the account,
    // the local session ends and the window is told to show the sign-in page.
    void deletion()
    {
        MainWindow w;
        QSignalSpy out(&w, &MainWindow::loggedOut);
        whenModal([&](QWidget* d) {
            QTest::keyClicks(child<QLineEdit>(d, "deleteName"), QStringLiteral("alice"));
            QTest::keyClicks(child<QLineEdit>(d, "deletePass"), PW);
            // Armed before the click, because the click is what brings up the question. The
            // account dialog is still open and modal, so it is passed as the one to skip.
            whenModal([](QWidget* box) { click(buttonText(box, QStringLiteral("확인"))); }, d);
            click(child<QPushButton>(d, "deleteAccount"));
        });
        Dialogs::account(&w);
        QVERIFY(QTest::qWaitFor([&] { return out.size() == 1; }, 10000));
        // An id of 0 means nobody is signed in locally.
        QCOMPARE(Store::I().user.id, 0);
        const QJsonObject login{{QStringLiteral("username"), QStringLiteral("alice")}, {QStringLiteral("password"), PW}};
        QVERIFY(srv.call(QStringLiteral("login"), login).status != 200);
    }

    // Checks the helpers without opening a dialog. In the first case the pieces are " a ", "", " b
    // " and a lone newline; trimming and dropping empty ones leaves a and b. A newline inside a
    // piece doesn't split it.
    void settingsRules()
    {
        QCOMPARE(Dialogs::splitList(QStringLiteral(" a ,, b ,\n")), QStringList({"a", "b"}));
        QCOMPARE(Dialogs::splitList(QStringLiteral(" , ,")), QStringList());
        QCOMPARE(Dialogs::splitList(QStringLiteral("수학\n영어")), QStringList({"수학\n영어"}));
        // The comma a Chinese, Japanese or Arabic keyboard types separates too.
        QCOMPARE(Dialogs::splitList(QStringLiteral("语文，数学、英语 ، العلوم,x")),
                 QStringList({"语文", "数学", "英语", "العلوم", "x"}));
        // 7 is not among the six standard goals, so it is added and comes first, giving seven
        // entries. 10 is already one of them, so the count stays at six.
        QCOMPARE(Dialogs::goalOptions(7).first().first, QStringLiteral("7"));
        QCOMPARE(Dialogs::goalOptions(7).size(), 7);
        QCOMPARE(Dialogs::goalOptions(10).size(), 6);
        // "7:5" lacks the two-digit form and falls back to 19:00, while "07:05" is read as
        // written.
        QCOMPARE(Dialogs::reminderTime(QStringLiteral("7:5")), QTime(19, 0));
        QCOMPARE(Dialogs::reminderTime(QStringLiteral("07:05")), QTime(7, 5));
    }

    // Settings through the dialog, the store and the service; another language
    // rebuilds the window through langChanged.
    void settingsRoundTrip()
    {
        Store& st = Store::I();
        // A goal outside the standard list, set before the dialog opens, shows that the box keeps
        // an unusual value instead of replacing it.
        st.settings.goal = 7;
        MainWindow w;
        QSignalSpy lang(&w, &MainWindow::langChanged);
        whenModal([&](QWidget* d) {
            auto* goal = child<QComboBox>(d, "goal");
            QCOMPARE(goal->currentData().toString(), QStringLiteral("7"));
            // The entries carry their value as text, so the lookup uses the string "20" and not a
            // number.
            goal->setCurrentIndex(goal->findData(QStringLiteral("20")));
            child<QPlainTextEdit>(d, "subjects")->setPlainText(QStringLiteral("물리, , 화학 ,"));
            child<QTimeEdit>(d, "notifyTime")->setTime(QTime(7, 5));
            auto* l = child<QComboBox>(d, "lang");
            l->setCurrentIndex(l->findData(QStringLiteral("en")));
            click(child<QPushButton>(d, "save"));
        });
        Dialogs::settings(&w);
        QCOMPARE(st.settings.goal, 20);
        QCOMPARE(st.settings.subjects, QStringList({"물리", "화학"}));
        QCOMPARE(st.settings.notifyTime, QStringLiteral("07:05"));
        QCOMPARE(lang.size(), 1);
        QCOMPARE(I18n::code(), QStringLiteral("en"));
        // The language is shared by the whole process, and later tests find their buttons by
        // Korean text.
        I18n::setLang(QStringLiteral("ko"));

        st.syncNow(true);
        // Waits for both: no change left to send, and no sync still under way.
        QVERIFY(QTest::qWaitFor([&] { return st.pendingChanges() == 0 && st.syncState != Store::Syncing; }, 15000));
        // Reads the settings back from the service itself, so the store's own copy can't answer
        // for it. The reminder time sits one level down there, under "notify".
        const LocalServer::Reply list = srv.fetch(QStringLiteral("list"), alice.token);
        const QJsonObject s = list.json.value(QStringLiteral("settings")).toObject();
        QCOMPARE(s.value(QStringLiteral("goal")).toInt(), 20);
        QCOMPARE(s.value(QStringLiteral("notify")).toObject().value(QStringLiteral("time")).toString(), QStringLiteral("07:05"));
    }

    void settingsCancelled()
    {
        Store& st = Store::I();
        // A copy, not a reference; otherwise the comparisons below would hold whatever the dialog
        // did.
        const Settings before = st.settings;
        whenModal([&](QWidget* d) {
            child<QComboBox>(d, "goal")->setCurrentIndex(0);
            child<QPlainTextEdit>(d, "subjects")->setPlainText(QStringLiteral("x"));
            click(buttonText(d, QStringLiteral("취소")));
        });
        Dialogs::settings(nullptr);
        QCOMPARE(st.settings.subjects, before.subjects);
        QCOMPARE(st.settings.goal, before.goal);
        // Cancelling must also leave nothing queued for the next sync.
        QCOMPARE(st.pendingChanges(), 0);
    }

    // Key caps stay untranslated and two-key entries are two caps.
    void shortcutCard()
    {
        QStringList caps;
        whenModal([&](QWidget* d) {
            for (QLabel* l : d->findChildren<QLabel*>())
                if (l->property("cls") == QStringLiteral("kbd"))
                    caps << l->text();
            click(buttonText(d, QStringLiteral("닫기")));
        });
        Dialogs::shortcuts(nullptr);
        // The order is that in which findChildren walks the dialog, so moving rows on the card
        // changes this list too.
        QCOMPARE(caps, QStringList({"G", "/", "N", "Ctrl", "V", "R", "F5", "?", "Space", "1", "2", "←", "→"}));
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in this .cpp and
// not in a header.
VEMRA_TEST_WIDGETS_MAIN(TestDialogs)
#include "test_dialogs.moc"
