// The windows in other languages, for checking texts that overflow or clip and the
// mirrored layout: every page of the sign-in window, the dashboard, a list page, the
// item form, a review session and the account, settings and shortcut dialogs.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include "account/authwindow.h"
#include "account/dialogs.h"
#include "app/app.h"
#include "app/i18n.h"
#include "app/theme.h"
#include "capture/form.h"
#include "data/store.h"
#include "data/times.h"
#include "review/review.h"
#include "views/mainwindow.h"

namespace {

// Saves a PNG picture of the sign-in pages, main window and dialogs for each language code.
// languageShots puts a fixed user and sample items into the shared Store, then for each code
// switches language and look before it builds new windows, so that they come up in that language.
// Plain windows go straight to saveTo, which first lets the event loop run for 400 ms; modal
// dialogs go through grabModal, whose timer takes the picture while the dialog is open. The sample
// items stay in the Store afterwards.
void settle()
{
    // Deferred renders, relayouts and the word-wrap fix run from the event loop.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 400)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// The folder out must exist already, as QPixmap::save creates none.
void saveTo(const QString& out, QWidget* w, const QString& name)
{
    settle();
    w->grab().save(out + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Grabs the modal dialog that f opens, then closes it.
void grabModal(const QString& out, const QString& name, const std::function<void()>& f)
{
    // Armed before f() runs, because a modal dialog spins its own event loop inside f() and the
    // timer has to fire there. The dialog must be up within 400 ms to be found. Closing it is what
    // lets f() return.
    QTimer::singleShot(400, qApp, [out, name] {
        if (QWidget* d = QApplication::activeModalWidget()) {
            saveTo(out, d, name);
            d->close();
        }
    });
    f();
}

QList<Item> sampleItems()
{
    QList<Item> out;
    const QStringList subjects{QStringLiteral("수학"), QStringLiteral("영어"), QStringLiteral("과학")};
    const QStringList errTypes{QStringLiteral("계산 실수"), QStringLiteral("개념 부족"), QStringLiteral("문제 오독")};
    for (int i = 0; i < 9; ++i) {
        Item it;
        it.id = QStringLiteral("g%1").arg(i);
        it.title = QStringLiteral("Question %1 — x² + 3x = 10").arg(i + 1);
        it.subject = subjects[i % 3];
        // Even items get the first type and odd ones go by i % 3: items 1 and 7 get the second,
        // item 5 the third and item 3 the first again.
        it.errType = errTypes[i % 2 == 0 ? 0 : i % 3];
        // Same cycle as the subject, so each subject comes with one status: items 0, 3 and 6 are
        // new, 1, 4 and 7 learning, 2, 5 and 8 mastered.
        it.status = i % 3 == 0 ? QStringLiteral("new") : (i % 3 == 1 ? QStringLiteral("learning") : QStringLiteral("mastered"));
        it.difficulty = 1 + i % 5;
        it.answer = QStringLiteral("③ x = 2");
        // One day apart in milliseconds, from now back to eight days ago. The qint64 keeps the
        // product from overflowing an int, which would happen from i = 25.
        it.created = nowMs() - qint64(i) * 86400000;
        it.updated = it.created;
        if (it.status == QLatin1String("learning")) {
            it.reviews = 3;
            it.wrongCount = 1 + i % 4;
        }
        out << it;
    }
    return out;
}

// The one page of the sign-in window named, the others hidden.
void showPage(AuthWindow& a, const char* name)
{
    // Pages are looked up by object name, and one that isn't found is skipped.
    for (const char* p : {"loginPage", "registerPage", "forgotPage", "googleSignupPage", "verifyPage"}) {
        if (QWidget* w = a.findChild<QWidget*>(QLatin1String(p)))
            w->setVisible(qstrcmp(p, name) == 0);
    }
}

// Needs the language set beforehand. The link and button names must match the object names in
// AuthWindow, as the results of findChild are used directly.
void signInShots(const QString& out, const QString& code)
{
    AuthWindow a;
    a.resize(1100, 900);
    a.show();
    const QString base = QStringLiteral("lang-%1-signin-").arg(code);
    a.showLogin(QString(), false);
    saveTo(out, &a, base + QStringLiteral("login"));
    a.findChild<QPushButton*>(QStringLiteral("signupLink"))->click();
    saveTo(out, &a, base + QStringLiteral("register"));
    // Back to the login page first, so that the next link is clicked from there and not from the
    // register page.
    a.showLogin(QString(), false);
    a.findChild<QPushButton*>(QStringLiteral("forgotLink"))->click();
    saveTo(out, &a, base + QStringLiteral("forgot"));
    // Brought up by visibility alone, without going through a Google sign-in.
    showPage(a, "googleSignupPage");
    saveTo(out, &a, base + QStringLiteral("google"));
    a.showVerify(T("인증 메일을 보냈어요. 메일함을 확인하세요."));
    a.findChild<QPushButton*>(QStringLiteral("changeEmail"))->click();
    saveTo(out, &a, base + QStringLiteral("verify"));
}

} // namespace

void languageShots(const QString& out, const QStringList& codes)
{
    User u;
    u.id = 1;
    u.name = QStringLiteral("student");
    u.email = QStringLiteral("student@example.com");
    u.created = QStringLiteral("2025-03-02");
    u.verified = true;
    Store::I().applyUser(u);
    Store::I().load();
    for (const Item& it : sampleItems())
        Store::I().saveItem(it, false);

    // A copy with the Korean texts, taken before the loop saves translated items. T() looks texts
    // up by their Korean wording, so each language has to start from these and not from the words
    // of the language before.
    const QList<Item> samples = Store::I().items;
    for (const QString& code : codes) {
        // Comes first in the round, since the T() calls and the windows below take their texts
        // from the current language.
        I18n::setLang(code);
        App::applyLook();
        Theme::apply(false);
        // As a user of that language has them: subjects and error types in its words.
        Store::I().settings = Settings::defaults();
        for (Item it : samples) {
            it.subject = T(it.subject);
            it.errType = T(it.errType);
            Store::I().saveItem(it, false);
        }
        signInShots(out, code);

        MainWindow w;
        // Tall enough for the whole dashboard.
        w.resize(1280, 1900);
        w.show();
        w.render();
        saveTo(out, &w, QStringLiteral("lang-%1-home").arg(code));
        w.resize(1280, 800);
        w.setView(QStringLiteral("all"));
        saveTo(out, &w, QStringLiteral("lang-%1-list").arg(code));
        // first() needs a non-empty list, which the sample items provide.
        grabModal(out, QStringLiteral("lang-%1-form").arg(code), [&w] { Form::open(&w, Store::I().items.first(), false); });
        grabModal(out, QStringLiteral("lang-%1-review").arg(code), [&w] { Review::run(&w, Store::I().items.mid(0, 3), true); });
        grabModal(out, QStringLiteral("lang-%1-account").arg(code), [&w] { Dialogs::account(&w); });
        grabModal(out, QStringLiteral("lang-%1-settings").arg(code), [&w] { Dialogs::settings(&w); });
        grabModal(out, QStringLiteral("lang-%1-shortcuts").arg(code), [&w] { Dialogs::shortcuts(&w); });
    }
    // Back to Korean, the language of the source texts. The Store keeps the items and settings of
    // the last code.
    I18n::setLang(QStringLiteral("ko"));
    App::applyLook();
}
