/*
 * Builds the list of questions for a review and runs a session over it. start offers three lists
 * taken from the store, and the one the user picks goes to run, which also takes a ready list
 * directly. Both wait in a nested event loop, so each takes a SessionGuard before it and asks it
 * again before going on. The lists hold copies of the items, so they stay valid when the store
 * changes during that wait.
 */
#include "review/review.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/dlg.h"
#include "app/guard.h"
#include "app/i18n.h"
#include "app/toast.h"
#include "app/widgets.h"
#include "data/store.h"
#include "review/session.h"
#include "review/shuffle.h"
#include "views/mainwindow.h"

void Review::start(QWidget* parent)
{
    Store& st = Store::I();
    if (st.items.isEmpty()) {
        toast(T(QStringLiteral("먼저 오답을 추가하세요")), parent);
        return;
    }

    // One item can be in several lists: a due item that is not mastered is in due and all, and in
    // current too when the main window lists it.
    QList<Item> due, all, current;
    for (const Item& it : st.items) {
        if (it.isDue())
            due.append(it);
        if (it.status != QLatin1String("mastered"))
            all.append(it);
    }
    if (const MainWindow* w = MainWindow::I()) {
        for (const QString& id : w->state.ids) {
            if (const Item* it = st.item(id))
                current.append(*it);
        }
    }
    // The position here is the button id below, so this order and that of labels must stay the
    // same.
    const QList<QList<Item>> lists = {due, current, all};

    // On the heap: the parent may go while the dialog runs, and takes the dialog with it.
    QPointer<Dlg> dlg = new Dlg(parent, T(QStringLiteral("복습 시작")), QStringLiteral("repeat"), 460);
    dlg->body->addWidget(mkLabel(T(QStringLiteral("문제를 보고 스스로 풀어본 뒤 정답을 확인하세요. 맞으면 복습 간격이 "
                                                  "늘어나고(1→3→7→14→30일), 틀리면 다시 내일 나옵니다.")),
                                 QStringLiteral("hint")));
    auto* group = new QButtonGroup(dlg);
    const QStringList labels = {T(QStringLiteral("오늘 복습할 오답")), T(QStringLiteral("현재 목록 전체")),
                                T(QStringLiteral("모든 오답(마스터 제외)"))};
    for (int i = 0; i < labels.size(); ++i) {
        auto* r = new QRadioButton(noMnemonic(labels[i] + QStringLiteral(" (") +
                                              T(QStringLiteral("{n}개"), {{QStringLiteral("n"), lists[i].size()}}) +
                                              QStringLiteral(")")));
        r->setChecked(i == 0);
        group->addButton(r, i);
        dlg->body->addWidget(r);
    }
    auto* mix = new QCheckBox(noMnemonic(T(QStringLiteral("순서 섞기"))));
    mix->setChecked(true);
    dlg->body->addWidget(mix);

    QPushButton* cancel = mkBtn(T(QStringLiteral("취소")));
    QPushButton* go = mkBtn(T(QStringLiteral("시작")), QString(), QStringLiteral("pri"));
    go->setDefault(true);
    dlg->buttons()->addWidget(cancel);
    dlg->buttons()->addWidget(go);
    QObject::connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);

    QList<Item> chosen;
    Dlg* d = dlg;
    // chosen and lists are captured by reference, which holds because the dialog runs and ends
    // within this function.
    QObject::connect(go, &QPushButton::clicked, dlg, [&chosen, &lists, group, mix, d] {
        const int id = group->checkedId();
        QList<Item> list = id == 0 ? lists[0] : id == 1 ? lists[1] : lists[2];
        // An empty list leaves the dialog open for another choice.
        if (list.isEmpty()) {
            toast(T(QStringLiteral("복습할 오답이 없어요")), d);
            return;
        }
        chosen = mix->isChecked() ? shuffled(list) : list;
        d->accept();
    });

    SessionGuard g(parent);
    const int res = dlg->exec();
    delete dlg; // null when the parent took it
    if (!g.ok() || res != QDialog::Accepted || chosen.isEmpty())
        return;
    run(parent, chosen, false);
}

void Review::run(QWidget* parent, const QList<Item>& items, bool practice)
{
    if (items.isEmpty()) {
        toast(T(QStringLiteral("복습할 오답이 없어요")), parent);
        return;
    }
    SessionGuard g(parent);
    QPointer<Session> s = new Session(parent, items, practice);
    s->exec();
    delete s;
    if (!g.ok())
        return; // the store now belongs to nobody, or to someone else
    // Reached however the session ended, also when it was quit halfway.
    Store::I().persistNow();
}
