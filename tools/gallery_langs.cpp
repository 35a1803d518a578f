// The main windows in other languages, for checking texts that overflow or clip and
// the mirrored layout: the sign-in window, the dashboard, a list page, the item form
// and a review session.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>

#include "account/authwindow.h"
#include "app/app.h"
#include "app/i18n.h"
#include "app/theme.h"
#include "capture/form.h"
#include "data/store.h"
#include "data/times.h"
#include "review/review.h"
#include "views/mainwindow.h"

namespace {

void saveTo(const QString& out, QWidget* w, const QString& name)
{
    // Let deferred renders and relayouts settle first.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 400)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    w->grab().save(out + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Grabs the modal dialog that f opens, then closes it.
void grabModal(const QString& out, const QString& name, const std::function<void()>& f)
{
    QTimer::singleShot(400, qApp, [out, name] {
        if (QWidget* d = QApplication::activeModalWidget()) {
            d->resize(std::max(d->width(), 900), std::max(d->height(), 700));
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
    for (int i = 0; i < 9; ++i) {
        Item it;
        it.id = QStringLiteral("g%1").arg(i);
        it.title = QStringLiteral("Question %1 — x² + 3x = 10").arg(i + 1);
        it.subject = subjects[i % 3];
        it.errType = QStringLiteral("계산 실수");
        it.status = i % 3 == 0 ? QStringLiteral("new") : (i % 3 == 1 ? QStringLiteral("learning") : QStringLiteral("mastered"));
        it.difficulty = 1 + i % 5;
        it.answer = QStringLiteral("③ x = 2");
        it.created = nowMs() - qint64(i) * 86400000;
        it.updated = it.created;
        out << it;
    }
    return out;
}

} // namespace

void languageShots(const QString& out)
{
    User u;
    u.id = 1;
    u.name = QStringLiteral("student");
    u.verified = true;
    Store::I().applyUser(u);
    Store::I().load();
    for (const Item& it : sampleItems())
        Store::I().saveItem(it, false);

    for (const QString& code : {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("th"), QStringLiteral("hi"), QStringLiteral("ar")}) {
        I18n::setLang(code);
        App::applyLook();
        Theme::apply(false);
        {
            AuthWindow a;
            a.resize(1100, 760);
            a.show();
            saveTo(out, &a, QStringLiteral("lang-%1-signin").arg(code));
        }
        MainWindow w;
        w.resize(1280, 800);
        w.show();
        w.render();
        saveTo(out, &w, QStringLiteral("lang-%1-home").arg(code));
        w.setView(QStringLiteral("all"));
        saveTo(out, &w, QStringLiteral("lang-%1-list").arg(code));
        grabModal(out, QStringLiteral("lang-%1-form").arg(code), [&w] { Form::open(&w, Store::I().items.first(), false); });
        grabModal(out, QStringLiteral("lang-%1-review").arg(code), [&w] { Review::run(&w, Store::I().items.mid(0, 3), true); });
    }
    I18n::setLang(QStringLiteral("ko"));
    App::applyLook();
}
