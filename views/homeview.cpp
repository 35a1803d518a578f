/*
 * Lays out the dashboard page and replaces its cards as a whole. The constructor makes an empty
 * 12-column grid and a zero-delay timer. rebuild() empties the grid and has build() compute the
 * figures and place new cards; if cards were already on screen, the new ones stay hidden until the
 * timer calls showCards(). In between, painting is off and the minimum height is held, and
 * showCards() is what releases both. blobReady() queues another rebuild when a photo arrives for
 * an id in waiting, the set that build() refills through the repeated-mistakes panel.
 */
#include "views/homeview.h"

#include <QDate>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <utility>

#include "app/i18n.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "data/store.h"
#include "review/review.h"
#include "review/shuffle.h"
#include "views/homecharts.h"
#include "views/homepanels.h"
#include "views/homestats.h"
#include "views/mainwindow.h"

namespace {

// Everything on the dashboard is made with its parent: a widget with a style sheet of its
// own is polished again each time it or a container above it is given a new parent, so
// a tree built bottom-up is polished several times over before it is even shown.

QFrame* tile(const QColor& colour, const QString& icon, const QString& value, const QString& label, const QString& hint,
             QWidget* parent)
{
    auto* f = new QFrame(parent);
    f->setProperty("cls", QStringLiteral("panel"));
    auto* h = new QHBoxLayout(f);
    h->setSpacing(14);
    h->setContentsMargins(20, 18, 20, 18);
    auto* ic = new QLabel(f);
    ic->setFixedSize(44, 44);
    ic->setAlignment(Qt::AlignCenter);
    ic->setPixmap(Theme::pix(icon, 22, colour));
    QColor halo = colour;
    // 36 of 255 is about a seventh of full opacity. The colour goes into the style sheet through
    // Theme::css(), as QColor::name() would leave the alpha out.
    halo.setAlpha(36);
    ic->setStyleSheet(QStringLiteral("background:%1;border-radius:13px;").arg(Theme::css(halo)));
    h->addWidget(ic, 0);
    auto* col = new QVBoxLayout;
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    QLabel* v = mkLabel(value, QString(), f);
    v->setStyleSheet(QStringLiteral("font-size:22px;font-weight:700;"));
    col->addWidget(v);
    col->addWidget(mkLabel(hint.isEmpty() ? label : label + QStringLiteral(" · ") + hint, QStringLiteral("hint"), f));
    h->addLayout(col, 1);
    return f;
}

// White fill for the main action of the hero card; kGlass is the see-through look of the second
// button beside it.
const QString kLight = QStringLiteral("QPushButton{background:#fff;color:#4338ca;border-color:#fff;font-weight:700;}"
                                      "QPushButton:hover{background:#f1f0ff;}");
const QString kGlass = QStringLiteral("QPushButton{border-color:rgba(255,255,255,115);background:rgba(255,255,255,36);"
                                      "color:#fff;}QPushButton:hover{background:rgba(255,255,255,61);border-color:#fff;}");

QPushButton* heroButton(const QString& text, const QString& icon, const QColor& colour, bool light, QWidget* parent)
{
    QPushButton* b = mkBtn(text, QString(), QString(), false, parent);
    // A style sheet's text colour does not reach an icon, so the icon is made here in the colour
    // the caller passes.
    b->setIcon(Theme::icon(icon, colour));
    b->setStyleSheet(light ? kLight : kGlass);
    return b;
}

Ring* ring(int today, int goal, QWidget* parent)
{
    auto* r = new Ring;
    r->setParent(parent);
    r->today = today;
    r->goal = goal;
    // compute() keeps the goal at 1 or more, so the division holds. Answers beyond the goal leave
    // the ring full: 3 of 10 give 0.3, 12 of 10 give 1.0.
    r->frac = std::min(1.0, double(today) / goal);
    r->setFixedSize(118, 118);
    r->setToolTip(T(QStringLiteral("하루 목표 {n}문제 (분류 설정에서 바꿀 수 있어요)"), {{QStringLiteral("n"), goal}}));
    // The animation is a child of the ring, and the ring is also the context of the connection, so
    // neither outlives a ring that is deleted midway.
    auto* anim = new QVariantAnimation(r);
    anim->setStartValue(0.0);
    anim->setEndValue(r->frac);
    anim->setDuration(900);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(anim, &QVariantAnimation::valueChanged, r, [r](const QVariant& v) {
        r->value = v.toDouble();
        r->update();
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
    return r;
}

} // namespace

HomeView::HomeView(QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(26, 22, 26, 22);
    auto* content = new QWidget;
    content->setMaximumWidth(1240);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Made on content, which build() later gets back through parentWidget() as the parent for the
    // cards.
    grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(16);
    // Equal stretch shares the width evenly among the twelve columns that the spans count in.
    for (int c = 0; c < 12; ++c)
        grid->setColumnStretch(c, 1);
    // Full width up to the maximum, on the leading side. An alignment on the widget
    // itself would shrink it to its size hint.
    QHBoxLayout* line = row(0);
    line->addWidget(content, 1);
    line->addStretch(0);
    outer->addLayout(line, 0);
    // Spare height goes below the content instead of stretching the cards.
    outer->addStretch(1);

    // With an interval of 0 the timer fires on the next pass of the event loop. Starting it again
    // before then still leads to a single call of showCards().
    showTimer.setSingleShot(true);
    showTimer.setInterval(0);
    connect(&showTimer, &QTimer::timeout, this, &HomeView::showCards);
}

void HomeView::rebuild()
{
    // On screen, the new cards show together on the next pass of the event loop, while
    // the old frame stays painted: made, polished, laid out and painted in one pass they
    // held the window for all of it at once. Meanwhile the grid is empty; the view keeps
    // its height, so that a layout pass in between never takes away the place the user
    // had scrolled to.
    const bool replacing = isVisible() && grid->count() > 0;
    // A second rebuild before the timer fires must skip this block: the minimum height is then
    // already the held one, and saving it would lose the original.
    if (replacing && !showTimer.isActive()) {
        setUpdatesEnabled(false);
        heldHeight = minimumHeight();
        setMinimumHeight(height());
    }
    clearLayout(grid);
    // Emptied before build(), which fills it with the ids of the new rows.
    waiting.clear();
    build();
    // The timer test covers a view that was hidden after an earlier rebuild: painting is still off
    // and the height still held, so its new cards go through showCards() as well.
    if (replacing || showTimer.isActive()) {
        // An explicit hide also stops the layout from showing its new children by itself. place()
        // puts nothing but widgets into the grid, so widget() is not null here.
        for (int i = 0; i < grid->count(); ++i)
            grid->itemAt(i)->widget()->hide();
        showTimer.start();
    }
}

void HomeView::showCards()
{
    grid->setEnabled(false); // laid out once below, not once for each card that shows
    for (int i = 0; i < grid->count(); ++i)
        grid->itemAt(i)->widget()->show();
    grid->setEnabled(true);
    grid->activate();
    // The view's own layout took the emptied grid's size meanwhile.
    layout()->invalidate();
    layout()->activate();
    // -1 stands for nothing held, since 0 is a valid minimum height. The exchange hands back the
    // old height and marks it as released in one step.
    if (heldHeight >= 0)
        setMinimumHeight(std::exchange(heldHeight, -1));
    // Painting comes back last, so the first new frame shows the finished layout.
    setUpdatesEnabled(true);
}

void HomeView::build()
{
    const Store& st = Store::I();
    const HomeStats::Figures f = HomeStats::compute(st.items, st.settings);
    // The window's width, not the view's, decides the spans, the calendar's weeks and the columns
    // of repeated mistakes.
    const int width = window()->width();
    const HomeStats::Spans span = HomeStats::spans(width);
    int r = 0, c = 0;
    // Puts a card of s columns at the next free spot. A card too wide for the rest of the row
    // moves to the next one, and a full row ends at once. Four tiles of 3 take columns 0, 3, 6 and
    // 9; c is then 12 and goes back to 0 on the next row.
    auto place = [this, &r, &c](QWidget* w, int s) {
        if (c + s > 12) {
            ++r;
            c = 0;
        }
        grid->addWidget(w, r, c, 1, s);
        c += s;
        if (c > 11) {
            ++r;
            c = 0;
        }
    };

    QWidget* page = grid->parentWidget();

    // Hero card.
    auto* hello = new Hello;
    hello->setParent(page);
    hello->setMinimumHeight(170);
    auto* h = new QHBoxLayout(hello);
    h->setSpacing(24);
    h->setContentsMargins(28, 26, 28, 26);
    auto* col = new QVBoxLayout;
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    // Each table orders weekday, day and month as its language does.
    QString date = fmtD(QDate::currentDate(), T(QStringLiteral("M월 d일 dddd")));
    if (f.activity.streak > 0)
        date += QStringLiteral(" · ") + T(QStringLiteral("{n}일 연속 학습 중"), {{QStringLiteral("n"), f.activity.streak}});
    QLabel* dateLine = mkLabel(date, QString(), hello);
    dateLine->setStyleSheet(QStringLiteral("color:rgba(255,255,255,217);font-size:13px;font-weight:500;"));
    col->addWidget(dateLine);
    QLabel* hi = mkLabel(T(QStringLiteral("안녕하세요, {name}님"), {{QStringLiteral("name"), st.user.name}}), QString(), hello);
    hi->setStyleSheet(QStringLiteral("color:#fff;font-size:24px;font-weight:700;"));
    col->addWidget(hi);
    QString msg;
    // The empty notebook is tested first, because it has nothing due either and would otherwise
    // get the message for finished reviews.
    if (f.total == 0) {
        msg = T(QStringLiteral("첫 오답을 추가해 보세요. 사진 한 장이면 정리와 복습 일정은 알아서 잡아 드려요."));
    } else if (!f.due.isEmpty()) {
        msg = T(QStringLiteral("오늘 복습할 오답이 {n}개 있어요. 잊기 전에 다시 풀어 볼까요?"),
                {{QStringLiteral("n"), f.due.size()}});
    } else {
        msg = T(QStringLiteral("오늘 복습을 모두 끝냈어요."));
        if (f.tomorrow > 0)
            msg += QLatin1Char(' ') + T(QStringLiteral("내일은 {n}개가 기다려요."), {{QStringLiteral("n"), f.tomorrow}});
    }
    QLabel* message = mkLabel(msg, QString(), hello);
    message->setWordWrap(true);
    message->setStyleSheet(QStringLiteral("color:rgba(255,255,255,235);font-size:14px;margin-bottom:12px;"));
    col->addWidget(message);

    MainWindow* win = MainWindow::I();
    const QColor indigo(0x4338ca);
    QHBoxLayout* buttons = row(8);
    auto addPhotos = [win] { win->addPhotos(); }; // connected with win as context
    // Holds the buttons from left to right, the main action first.
    QList<QPushButton*> made;
    if (!f.due.isEmpty()) {
        QPushButton* go = heroButton(T(QStringLiteral("지금 복습 시작 ({n})"), {{QStringLiteral("n"), f.due.size()}}),
                                     QStringLiteral("repeat"), indigo, true, hello);
        // A copy for the click handler, as f ends with this method. Each click shuffles anew, but
        // the set of items stays that of this rebuild.
        const QList<Item> due = f.due;
        if (win)
            connect(go, &QPushButton::clicked, win, [due] { Review::run(MainWindow::I(), shuffled(due), false); });
        QPushButton* add = heroButton(T(QStringLiteral("오답 추가")), QStringLiteral("plus"), Qt::white, false, hello);
        if (win)
            connect(add, &QPushButton::clicked, win, addPhotos);
        made = {go, add};
    } else {
        QPushButton* add = heroButton(T(QStringLiteral("오답 추가하기")), QStringLiteral("plus"), indigo, true, hello);
        if (win)
            connect(add, &QPushButton::clicked, win, addPhotos);
        made = {add};
        // Reviewing more needs items, so an empty notebook gets just the button for adding.
        if (f.total > 0) {
            QPushButton* more = heroButton(T(QStringLiteral("더 복습하기")), QStringLiteral("repeat"), Qt::white, false, hello);
            if (win)
                connect(more, &QPushButton::clicked, win, [] { Review::start(MainWindow::I()); });
            made.append(more);
        }
    }
    for (QPushButton* b : made)
        buttons->addWidget(b);
    buttons->addStretch(1);
    col->addLayout(buttons);
    h->addLayout(col, 1);
    h->addWidget(ring(f.today, f.goal, hello), 0);
    place(hello, 12);

    // Leaving here also keeps a total of 0 away from the share of mastered items below, which
    // divides by it.
    if (f.total == 0) {
        place(HomePanels::gettingStarted(page), 12);
        return;
    }

    // Figure tiles.
    const int diff = f.week - f.lastWeek;
    const QString weekHint = f.week != 0 || f.lastWeek != 0
                                 ? T(QStringLiteral("지난주보다 {n}"),
                                     {{QStringLiteral("n"), (diff >= 0 ? QStringLiteral("+") : QString()) +
                                                                QString::number(diff)}})
                                 : QString();
    place(tile(QColor(0xff7a2f), QStringLiteral("flame"), T(QStringLiteral("{n}일"), {{QStringLiteral("n"), f.activity.streak}}),
               T(QStringLiteral("연속 학습")), T(QStringLiteral("최고 {n}일"), {{QStringLiteral("n"), f.activity.best}}), page),
          span.tile);
    place(tile(QColor(0x4a4fe0), QStringLiteral("activity"), T(QStringLiteral("{n}회"), {{QStringLiteral("n"), f.week}}),
               T(QStringLiteral("이번 주 복습")), weekHint, page),
          span.tile);
    // Without answers there is no rate, and pct() must not be given 0 as its divisor, so a dash is
    // shown. With 17 right out of 20 the tile shows 85% and 17/20.
    const bool any = f.answered > 0;
    place(tile(QColor(0x1f9d63), QStringLiteral("target"),
               any ? QString::number(HomeStats::pct(f.correct, f.answered)) + QStringLiteral("%") : QStringLiteral("—"),
               T(QStringLiteral("정답률 (30일)")),
               any ? QStringLiteral("%1/%2").arg(f.correct).arg(f.answered) : T(QStringLiteral("복습하면 계산돼요")), page),
          span.tile);
    place(tile(QColor(0x8b5cf6), QStringLiteral("award"), T(QStringLiteral("{n}개"), {{QStringLiteral("n"), f.mastered}}),
               T(QStringLiteral("완전 정복")),
               T(QStringLiteral("전체의 {n}%"), {{QStringLiteral("n"), HomeStats::pct(f.mastered, f.total)}}), page),
          span.tile);

    // The order of these calls is the order on the page. Moving one can leave gaps, as the spans
    // are chosen to fill whole rows in this order.
    place(HomePanels::calendar(f.activity, width, page), span.calendar);
    place(HomePanels::upcoming(st.items, page), span.upcoming);
    place(HomePanels::subjects(st.items, page), span.analysis);
    place(HomePanels::mistakes(st.items, page), span.analysis);
    place(HomePanels::repeated(st.items, width, waiting, page), 12);
}

void HomeView::blobReady(const QString& id)
{
    // While the page is hidden nothing is rebuilt, and the id stays in the set.
    if (!waiting.contains(id) || !isVisible())
        return;
    // Taken out at once, so a second notice for the same id does not queue another rebuild before
    // the first has run.
    waiting.remove(id);
    // Queued, so the cards are replaced after the caller has returned and not in the middle of its
    // work.
    QMetaObject::invokeMethod(this, &HomeView::rebuild, Qt::QueuedConnection);
}
