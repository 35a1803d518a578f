/*
 * Turns the window's view state into a page and clicks on the page back into view state. rebuild()
 * lists the visible items into state.ids, drops selected ids the store no longer has, refreshes
 * the head, then shows the grid or the empty message. The filter controls write their field of the
 * state and call renderMain(), which leads back to rebuild(); changes to the selection call
 * rebuild() directly. The head is a stack of parts found by position and kept by key, so a control
 * whose signal started the rebuild may itself be replaced while that signal is still running.
 */
#include "views/listpage.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/elide.h"
#include "app/flowlayout.h"
#include "app/guard.h"
#include "app/i18n.h"
#include "app/theme.h"
#include "app/wraprow.h"
#include "app/widgets.h"
#include "data/store.h"
#include "views/cardgrid.h"
#include "views/cardmodel.h"
#include "views/flowcalls.h"
#include "views/mainwindow.h"
#include "views/owner.h"

namespace {

// A filter value that no choice offers (a subject renamed on another device, a
// state carried over) stays in force; it gets a choice of its own so the drop-down
// shows what is filtering instead of "all".
ComboOptions withCurrent(ComboOptions pairs, const QString& current)
{
    // Empty means no filter, which the callers' first choice already stands for.
    if (current.isEmpty())
        return pairs;
    for (const auto& p : pairs) {
        if (p.first == current)
            return pairs;
    }
    // The raw value serves as its own label, as no translated text is known for it.
    pairs.append({current, current});
    return pairs;
}

} // namespace

// Builds the fixed frame alone: the head stays empty and emptyText blank until the first
// rebuild().
ListPage::ListPage(QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(26, 22, 18, 0);
    outer->setSpacing(0);
    head = new QWidget;
    headLay = new QVBoxLayout(head);
    // The 8 on the right adds to the page's 18 to match the 26 on the left, while the grid,
    // outside the head, reaches 8 pixels further.
    headLay->setContentsMargins(0, 0, 8, 6);
    headLay->setSpacing(10);
    outer->addWidget(head);

    stack = new QStackedWidget;
    grid = new CardGrid;
    stack->addWidget(grid);
    empty = new QWidget;
    auto* el = new QVBoxLayout(empty);
    el->setContentsMargins(20, 80, 20, 80);
    el->setSpacing(14);
    auto* icon = new QLabel;
    icon->setFixedSize(84, 84);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(Theme::pix(QStringLiteral("inbox"), 38, Theme::P().ac));
    icon->setStyleSheet(QStringLiteral("background:%1;border-radius:24px;").arg(Theme::P().ac2.name()));
    el->addWidget(icon, 0, Qt::AlignHCenter);
    // Rich text, because rebuild() hands it markup for the line height and the smaller last line.
    emptyText = mkLabel(QString(), QStringLiteral("sub"), nullptr, Qt::RichText);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    el->addWidget(emptyText);
    el->addStretch(1);
    stack->addWidget(empty);
    outer->addWidget(stack, 1);

    connect(grid, &CardGrid::cardClicked, this, &ListPage::cardClicked);
}

// Looked up at each call rather than stored; rebuild() and cardClicked() both allow for a null
// result.
MainWindow* ListPage::win() const
{
    return ownerWindow(this);
}

// The order matters: the ids give the count for the head, and the selection is pruned before the
// head decides whether its bar shows the bulk actions.
void ListPage::rebuild()
{
    MainWindow* w = win();
    if (!w) {
        clearLayout(headLay);
        return;
    }
    ViewState& s = w->state;
    Store& st = Store::I();

    // The ids are kept in the order shown, which opening a card, selecting all and printing rely
    // on. The pointers are read at once and not kept, as they last only until the store's items
    // change.
    s.ids.clear();
    for (const Item* it : w->visibleRefs())
        s.ids.append(it->id);
    const int count = int(s.ids.size());

    // Only ids gone from the store are dropped. An item that a filter or search merely hides stays
    // selected, so the selected count can exceed the number of cards.
    if (!s.selected.isEmpty())
        s.selected.removeIf([&st](const QString& id) { return !std::as_const(st).item(id); });

    buildHead(w, count);

    if (count == 0) {
        const QString tail = QStringLiteral("<br><span style='font-size:12px'>")
                             + T(QStringLiteral("이미지를 이 화면에 끌어다 놓아도 됩니다.")).toHtmlEscaped()
                             + QStringLiteral("</span>");
        // A notebook with no items at all gets the hint on adding some; otherwise the filters, the
        // search or the view left nothing over.
        const QString msg = st.items.isEmpty()
                                ? T(QStringLiteral("아직 오답이 없어요.")) + QStringLiteral("<br>")
                                      + T(QStringLiteral("위의 \"사진 가져오기\", \"촬영\", 또는 Ctrl+V 로 오답을 추가해 보세요."))
                                            .toHtmlEscaped()
                                : T(QStringLiteral("조건에 맞는 오답이 없어요."));
        emptyText->setText(QStringLiteral("<div style='line-height:190%'>") + msg + tail + QStringLiteral("</div>"));
        stack->setCurrentWidget(empty);
        return;
    }

    const int scroll = grid->verticalScrollBar()->value();
    // The comparison includes the order, so a new sort counts as a change. With equal ids just the
    // cards' contents or ticks can differ, and a repaint keeps the scroll position. The empty
    // branch above leaves the model's ids alone, so coming back from it to the same list also
    // lands here.
    if (grid->model->ids == s.ids) {
        grid->viewport()->update();
        stack->setCurrentWidget(grid);
        grid->verticalScrollBar()->setValue(scroll);
    } else {
        grid->model->setIds(s.ids);
        // Runs from the event loop, after the grid has become the current page. With the grid as
        // context, the call is dropped if the grid is destroyed first.
        QTimer::singleShot(0, grid, &CardGrid::relayout);
        stack->setCurrentWidget(grid);
    }
}

// Parts must be asked for in order from 0: a position past the end finds no old part, and the new
// one is then inserted as the last. The key lives on the widget as a property, so it goes when the
// widget goes.
QWidget* ListPage::headPart(int at, const QString& key, const std::function<QWidget*()>& make)
{
    QLayoutItem* item = at < headLay->count() ? headLay->itemAt(at) : nullptr;
    QWidget* old = item ? item->widget() : nullptr;
    if (old && old->property("headKey").toString() == key)
        return old;
    QWidget* made = make();
    made->setProperty("headKey", key);
    if (old) {
        // takeAt hands over the layout item, which has to be deleted here; that does not delete
        // the widget it held.
        delete headLay->takeAt(at);
        old->hide();
        // Deleted later because the old part may hold the very drop-down or chip whose signal led
        // here. It is hidden first so that it does not linger over the new part until then.
        old->deleteLater();
    }
    headLay->insertWidget(at, made);
    return made;
}

void ListPage::buildHead(MainWindow* w, int count)
{
    // Each part of the head is made anew only when what it shows changed: a keystroke in
    // the search or a card toggled in selection mode keeps the drop-downs and chips,
    // whose making and polishing cost more than the listing itself. The counts are the
    // only texts set in place.
    ViewState& s = w->state;
    Store& st = Store::I();
    // Control characters keep joined texts apart: the lists {"ab"} and {"a", "b"} would give the
    // same key if joined with nothing between.
    const QChar sep(0x1f);

    const QStringList errTypes = st.errTypes();
    // Holds what buildTitleRow() reads from the state and the error types. A control added to that
    // row needs its value here too, or the row would keep showing the old one.
    const QString titleKey = QStringList{w->viewTitle(), errTypes.join(sep), s.errType, s.status, s.sort,
                                         s.selectMode ? QStringLiteral("1") : QString()}
                                 .join(QChar(0x1e));
    QWidget* title = headPart(0, titleKey, [&] { return buildTitleRow(w, errTypes); });
    // The label is found by the object name that buildTitleRow() gives it; the two names must
    // agree, as the result is not tested for null.
    title->findChild<QLabel*>(QStringLiteral("listCount"))->setText(T(QStringLiteral("{n}개"), {{QStringLiteral("n"), count}}));

    QStringList subjects = st.subjects();
    if (!s.subject.isEmpty() && !subjects.contains(s.subject))
        subjects.append(s.subject); // see withCurrent
    // The current subject is part of the key because it decides which chip is lit: with subjects A
    // and B, going from none to B changes the end of the key and the chips are made anew.
    headPart(1, subjects.join(sep) + QChar(0x1e) + s.subject, [&] { return buildChips(w, subjects); });

    int parts = 2;
    if (s.selectMode) {
        // The key tells none from some and nothing finer. Going from 0 to 1 selected remakes the
        // bar, since its actions appear; from 1 to 2 the bar stays and its count label alone
        // changes.
        QWidget* bar = headPart(parts++, s.selected.isEmpty() ? QStringLiteral("none") : QStringLiteral("some"),
                                [&] { return buildSelectionBar(w); });
        bar->findChild<QLabel*>(QStringLiteral("selCount"))
            ->setText(T(QStringLiteral("{n}개 선택"), {{QStringLiteral("n"), int(s.selected.size())}}));
    }
    // Takes away what lies past the parts in use: after leaving selection mode parts is 2, so the
    // bar at position 2 goes.
    while (headLay->count() > parts) {
        QLayoutItem* item = headLay->takeAt(parts);
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
}

QWidget* ListPage::buildTitleRow(MainWindow* w, const QStringList& errTypes)
{
    ViewState& s = w->state;
    auto* title = new QWidget;
    QHBoxLayout* hl = row(8);
    title->setLayout(hl);
    // A deep folder's path gives way before the filters do.
    hl->addWidget(elideLabel(w->viewTitle(), QStringLiteral("h2")));
    QLabel* count = mkLabel(QString(), QStringLiteral("cnt"), title);
    count->setObjectName(QStringLiteral("listCount"));
    hl->addWidget(count);
    hl->addStretch(1);
    auto* filters = new QWidget;
    QHBoxLayout* tl = row(8);
    filters->setLayout(tl);

    // One builder for three drop-downs; field is a pointer to the state member that the choice is
    // read from and written to. The signal is connected after combo() has set the current choice,
    // so building the row never writes to the state or starts a render.
    auto dropDown = [this, w, filters](const ComboOptions& pairs, QString ViewState::*field) {
        QComboBox* c = combo(pairs, w->state.*field);
        c->setParent(filters); // before its list is made, so that nothing is polished twice
        c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        const QPointer<MainWindow> win(w);
        connect(c, &QComboBox::currentIndexChanged, this, [c, win, field] {
            if (!win)
                return;
            // The item data is the stored value, not the translated text; it is empty for the
            // "all" choices, which the filter takes as no restriction.
            win->state.*field = c->currentData(Qt::UserRole).toString();
            win->renderMain();
        });
        return c;
    };

    ComboOptions errs{{QString(), T(QStringLiteral("오류 유형 전체"))}};
    for (const QString& t : errTypes)
        errs.append({t, t});
    tl->addWidget(dropDown(withCurrent(errs, s.errType), &ViewState::errType));

    ComboOptions statuses{{QString(), T(QStringLiteral("상태 전체"))}};
    for (const auto& p : statusList())
        statuses.append({p.first, p.second});
    tl->addWidget(dropDown(withCurrent(statuses, s.status), &ViewState::status));

    // "new" has no branch of its own in the sorting code: it is the order used for any value not
    // named there.
    const ComboOptions sorts{{QStringLiteral("new"), T(QStringLiteral("최신순"))},
                             {QStringLiteral("old"), T(QStringLiteral("오래된순"))},
                             {QStringLiteral("subject"), T(QStringLiteral("과목순"))},
                             {QStringLiteral("title"), T(QStringLiteral("제목순"))},
                             {QStringLiteral("due"), T(QStringLiteral("복습 필요순"))},
                             {QStringLiteral("diff"), T(QStringLiteral("어려운 순"))}};
    tl->addWidget(dropDown(sorts, &ViewState::sort));

    QPushButton* sel = mkBtn(T(QStringLiteral("선택")), QStringLiteral("checksq"),
                             s.selectMode ? QStringLiteral("on") : QString(), false, filters);
    const QPointer<MainWindow> win(w);
    connect(sel, &QPushButton::clicked, this, [win] {
        if (!win)
            return;
        win->state.selectMode = !win->state.selectMode;
        // Cleared on entering as well as on leaving, so selection mode starts with nothing ticked.
        win->state.selected.clear();
        win->renderMain();
    });
    tl->addWidget(sel);
    // Long filter texts (and long translations) go below the title rather than widen the window.
    return new WrapRow(title, filters, 8, head);
}

QWidget* ListPage::buildChips(MainWindow* w, const QStringList& subjects)
{
    const QString current = w->state.subject;
    auto* chips = new QWidget(head);
    auto* cl = new FlowLayout(chips, 6, 6);
    cl->setContentsMargins(0, 0, 0, 0);
    const QPointer<MainWindow> win(w);
    // current is borrowed by reference just while the chips are made; the click handler runs later
    // and so holds its own copies of the value and the window pointer.
    auto chip = [this, &current, cl, chips, win](const QString& value, const QString& text) {
        auto* b = new QPushButton(noMnemonic(text), chips);
        const bool on = value.isEmpty() ? current.isEmpty() : value == current;
        b->setProperty("kind", on ? QStringLiteral("chipon") : QStringLiteral("chip"));
        b->setCursor(Qt::PointingHandCursor);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [win, value] {
            if (!win)
                return;
            QString& subject = win->state.subject;
            // A click on the chip in force switches it off: with subject A, clicking A gives no
            // filter and clicking B gives B.
            subject = value.isEmpty() || value == subject ? QString() : value;
            win->renderMain();
        });
        cl->addWidget(b);
    };
    chip(QString(), T(QStringLiteral("전체 과목")));
    for (const QString& sub : subjects)
        chip(sub, sub);
    return chips;
}

QWidget* ListPage::buildSelectionBar(MainWindow* w)
{
    ViewState& s = w->state;
    auto* bar = new QFrame(head);
    bar->setProperty("cls", QStringLiteral("selbar"));
    auto* bl = new FlowLayout(bar, 8, 6);
    bl->setContentsMargins(12, 8, 12, 8);
    QLabel* n = mkLabel(QString(), QString(), bar);
    n->setObjectName(QStringLiteral("selCount"));
    n->setStyleSheet(QStringLiteral("font-weight:700;padding-top:5px;"));
    bl->addWidget(n);

    const QPointer<MainWindow> win(w);
    // The actions on a selection are there from the start, hidden while nothing is
    // selected but keeping their room: the first tick must not push the grid down
    // (the bar growing a row) under the pointer on its way to the next card.
    bool hidden = false;
    // hidden is captured by reference and read at each call, so the value set between calls
    // decides: the first two buttons always show, those after the assignment depend on the
    // selection.
    auto button = [this, bl, bar, &hidden](const QString& text, const QString& icon, const QString& kind, auto fn) {
        QPushButton* b = mkBtn(text, icon, kind, true, bar);
        connect(b, &QPushButton::clicked, this, fn);
        if (hidden) {
            QSizePolicy sp = b->sizePolicy();
            sp.setRetainSizeWhenHidden(true);
            b->setSizePolicy(sp);
            b->hide();
        }
        bl->addWidget(b);
    };
    button(T(QStringLiteral("모두 선택")), QString(), QString(), [this, win] {
        if (!win)
            return;
        // Adds to the selection instead of replacing it, so ticked items that a filter hides stay
        // ticked.
        for (const QString& id : win->state.ids)
            win->state.selected.insert(id);
        rebuild();
    });
    button(T(QStringLiteral("해제")), QString(), QString(), [this, win] {
        if (!win)
            return;
        win->state.selected.clear();
        rebuild();
    });
    hidden = s.selected.isEmpty();
    auto selectedIds = [win] { return win ? QList<QString>(win->state.selected.begin(), win->state.selected.end()) : QList<QString>(); };
    button(T(QStringLiteral("이동")), QStringLiteral("folder"), QString(), [selectedIds] {
        // The ids are copied before the picker opens, so the move applies to what was selected at
        // the click, whatever the selection is by then.
        const QList<QString> ids = selectedIds();
        flowCalls().pickFolder(T(QStringLiteral("선택한 오답 이동")), {},
                               [ids](const QString& folder) { flowCalls().moveItems(ids, folder); });
    });
    button(T(QStringLiteral("과목 변경")), QString(), QString(), [] {
        // The choices are read at the click, not when the bar is built, as the bar can outlive a
        // change to the subjects.
        QList<std::pair<QString, QString>> choices;
        for (const QString& sub : Store::I().subjects())
            choices.append({sub, sub});
        flowCalls().bulkField(QStringLiteral("subject"), T(QStringLiteral("과목")), choices);
    });
    button(T(QStringLiteral("유형 변경")), QString(), QString(), [] {
        QList<std::pair<QString, QString>> choices;
        for (const QString& t : Store::I().errTypes())
            choices.append({t, t});
        flowCalls().bulkField(QStringLiteral("errType"), T(QStringLiteral("오류 유형")), choices);
    });
    button(T(QStringLiteral("상태 변경")), QString(), QString(), [] {
        QList<std::pair<QString, QString>> choices;
        for (const auto& p : statusList())
            choices.append({p.first, p.second});
        flowCalls().bulkField(QStringLiteral("status"), T(QStringLiteral("상태")), choices);
    });
    button(T(QStringLiteral("시험지")), QStringLiteral("filetext"), QString(), [win] {
        if (win)
            flowCalls().sheetDialog(win);
    });
    button(T(QStringLiteral("인쇄")), QStringLiteral("printer"), QString(), [win] {
        if (!win)
            return;
        QList<Item> items;
        // Walks the shown ids rather than the selection, to print in the order on screen: with A,
        // B, C shown and C, A ticked it prints A, C. Ticked items that are not shown are left out.
        for (const QString& id : win->state.ids) {
            if (!win->state.selected.contains(id))
                continue;
            if (const Item* it = Store::I().item(id))
                items.append(*it);
        }
        flowCalls().print(win, items);
    });
    button(T(QStringLiteral("삭제")), QStringLiteral("trash"), QStringLiteral("bad"), [win, selectedIds] {
        // The guard is taken before the call and asked after it, and win is tested again, since
        // the session or the window may have changed meanwhile. The selection is kept when nothing
        // was deleted.
        const SessionGuard g(win);
        const bool deleted = flowCalls().deleteItems(selectedIds());
        if (deleted && g.ok() && win)
            win->state.selected.clear();
    });
    return bar;
}

void ListPage::cardClicked(const QString& id)
{
    MainWindow* w = win();
    if (!w)
        return;
    if (!w->state.selectMode) {
        flowCalls().openDetail(id, w->state.ids);
        return;
    }
    // remove() returns false when the id was not in the selection, which makes this a toggle. The
    // ids shown stay the same, so rebuild() takes its repaint path and the grid does not scroll.
    if (!w->state.selected.remove(id))
        w->state.selected.insert(id);
    rebuild();
}

// Goes straight to the model: a picture that has arrived changes neither the order nor the count,
// so no rebuild is needed.
void ListPage::blobReady(const QString& id)
{
    grid->model->touch(id);
}
