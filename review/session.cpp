/*
 * Runs a review as a small state machine over idx and revealed: draw builds the page for them,
 * reveal turns to the answer side, and answer books the result, moves idx on and draws again. Once
 * idx is past the last item, draw shows the summary. Keys arrive through a filter on the whole
 * application and end in the same reveal and answer as the buttons. Items are looked up in the
 * store by id for each page and each answer, since they can change or vanish during the run.
 */
#include "review/session.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "app/elide.h"
#include "app/i18n.h"
#include "app/imageview.h"
#include "app/theme.h"
#include "app/toast.h"
#include "app/widgets.h"
#include "data/store.h"
#include "review/review.h"
#include "review/shuffle.h"
#include "views/activity.h"

namespace {

// Hands back the label it was given, so a call can wrap mkLabel inside addWidget.
QLabel* centred(QLabel* l)
{
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// One column of the summary, a large value over its caption. The widget has no parent until the
// caller's layout takes it.
QWidget* figure(const QString& value, const QString& caption, const QColor& colour)
{
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    QLabel* val = centred(mkLabel(value));
    val->setStyleSheet(QStringLiteral("font-size:30px;font-weight:700;color:%1;").arg(colour.name()));
    v->addWidget(val);
    v->addWidget(centred(mkLabel(caption, QStringLiteral("hint"))));
    return w;
}

} // namespace

Session::Session(QWidget* parent, const QList<Item>& items, bool practice)
    : Dlg(parent, QString(), QString(), 820)
    , items(items)
    , practice(practice)
    , guard(parent)
{
    setWindowTitle(T(QStringLiteral("복습")));
    // Buttons and the scrolling body would take the keys first (an arrow moves the
    // focus, Space clicks), so the run's keys are caught before they get there.
    qApp->installEventFilter(this);
    // The first page is drawn here, so idx, revealed and the other members must have their
    // starting values by now.
    draw();
    // A photo that was still missing when the page was drawn gets in by a redraw, and only when it
    // belongs to the question on show. this-> is needed because the constructor's parameter hides
    // the member items.
    connect(&Store::I(), &Store::blobReady, this, [this](const QString& id, const QString&) {
        // A deleted item gets no photo any more: nothing to redraw.
        if (!current() || this->items[idx].id != id || !Store::I().item(id))
            return;
        // The redraw waits for the event loop, so it does not replace the page inside the signal.
        // The user may have moved on by then, hence the second check of the id.
        QTimer::singleShot(0, this, [this, id] {
            if (current() && this->items[idx].id == id)
                draw();
        });
    });
}

Session::~Session()
{
    // Taken off before the base classes tear down the child widgets, so events raised by that do
    // not come back to this object.
    qApp->removeEventFilter(this);
}

// Replaces the whole page and leaves idx and revealed alone, so it can be called again for the
// same question, as it is when a photo arrives.
void Session::draw()
{
    if (content) {
        // The focus leaves the old page first: hidden with it, Qt would pass it on to the
        // next button in the chain, which may be one on the new page.
        setFocus(Qt::OtherFocusReason);
        content->hide();
        // Deleted later because draw often runs from a click on a button of this very page, which
        // must outlive its own signal.
        content->deleteLater();
    }
    content = new QWidget;
    auto* lay = new QVBoxLayout(content);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(14);
    // The page functions set this again where a button should have the focus. The answer side sets
    // none, so the focus stays on the dialog and Space or Return has nothing to press.
    focusButton = nullptr;

    if (current())
        drawQuestion(lay);
    else
        drawSummary(lay);

    lay->addStretch(1);
    body->addWidget(content);
    // Focus is given once the new page is in place. If another draw has deleted the button by
    // then, the QPointer is null and nothing happens.
    QTimer::singleShot(0, this, [this] {
        if (focusButton)
            focusButton->setFocus(Qt::OtherFocusReason);
    });
}

// Needs current() to hold, as it indexes items with idx.
void Session::drawQuestion(QVBoxLayout* lay)
{
    // The store's version comes first, so edits made during the run show up. For a deleted item
    // the copy taken at the start still fills the page.
    const Item* stored = Store::I().item(items[idx].id);
    const Item& it = stored ? *stored : items[idx];

    QHBoxLayout* head = row(8);
    QLabel* pos = mkLabel(QStringLiteral("%1 / %2").arg(idx + 1).arg(items.size()));
    pos->setStyleSheet(QStringLiteral("font-weight:700;"));
    head->addWidget(pos);
    if (practice)
        head->addWidget(mkLabel(T(QStringLiteral("연습 · 기록 안 됨")), QStringLiteral("practice")));
    if (!it.subject.isEmpty())
        head->addWidget(new Tag(it.subject, Theme::subjColor(it.subject)));
    head->addWidget(elideLabel(it.title), 1);
    QPushButton* exit = mkBtn(T(QStringLiteral("종료")), QString(), QString(), true);
    exit->setIcon(Theme::icon(QStringLiteral("x")));
    iconAfterText(exit);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    head->addWidget(exit);
    lay->addLayout(head);

    auto* progress = new QProgressBar;
    progress->setRange(0, int(items.size()));
    // Counts the questions already done: on the first of five the bar stands at 0, on the last at
    // 4. It is never seen full, as the summary has no bar.
    progress->setValue(idx);
    progress->setTextVisible(false);
    lay->addWidget(progress);

    const QScreen* scr = screen();
    // The photo gets less height on the answer side to leave room for the answer and buttons: with
    // 1000 pixels available, 600 before and 420 after. The solution photo has the same limit.
    const int maxH = scr ? int(scr->availableGeometry().height() * (revealed ? 0.42 : 0.6)) : 520;
    Store& st = Store::I();
    // A deleted item's photos will not come: no "loading" that never ends.
    auto photo = [&](const QString& kind) {
        auto* box = new ImageBox(nullptr, false);
        box->setBoxMaxHeight(maxH);
        // An empty path for a photo the item does have means it is not here yet; the blobReady
        // handler redraws the page when it comes.
        const QString path = stored ? st.blobNow(it, kind) : QString();
        if (!path.isEmpty())
            box->setPath(path);
        else
            box->view->setPlaceholder(stored && it.blobs.contains(kind) ? T(QStringLiteral("사진을 불러오는 중…"))
                                                                        : QString());
        return box;
    };
    lay->addWidget(photo(QStringLiteral("img")));

    if (revealed) {
        // Asks whether the item has a solution photo, not whether it is loaded, so the "no answer"
        // hint stays away while one is still on its way.
        const bool hasSol = it.blobs.contains(QStringLiteral("sol"));
        if (!it.answer.isEmpty())
            lay->addWidget(mkLabel(it.answer, QStringLiteral("memo")));
        if (hasSol)
            lay->addWidget(photo(QStringLiteral("sol")));
        if (!it.memo.isEmpty()) {
            lay->addWidget(mkLabel(T(QStringLiteral("틀린 이유 / 메모")), QStringLiteral("hint")));
            lay->addWidget(mkLabel(it.memo, QStringLiteral("memo")));
        }
        if (it.answer.isEmpty() && !hasSol)
            lay->addWidget(mkLabel(T(QStringLiteral("등록된 정답/해설이 없어요. 스스로 판단해 보세요.")),
                                   QStringLiteral("hint")));
        QPushButton* bad = mkBtn(T(QStringLiteral("틀렸어요")), QStringLiteral("xcircle"), QStringLiteral("bad"));
        QPushButton* ok = mkBtn(T(QStringLiteral("맞았어요")), QStringLiteral("checkcircle"), QStringLiteral("ok"));
        // Answered by a click or by their keys only: a button holding the focus would
        // take Space or Return meant for the page as an answer.
        bad->setFocusPolicy(Qt::NoFocus);
        ok->setFocusPolicy(Qt::NoFocus);
        // Clicks go through clicked, which drops the second press of a double click. Keys call
        // answer directly, as runKey has its own checks.
        connect(bad, &QPushButton::clicked, this, [this] { clicked(false); });
        connect(ok, &QPushButton::clicked, this, [this] { clicked(true); });
        QHBoxLayout* buttons = row(8);
        buttons->addWidget(bad, 1);
        buttons->addWidget(ok, 1);
        lay->addLayout(buttons);
        lay->addWidget(centred(mkLabel(QStringLiteral("1 ") + T(QStringLiteral("틀렸어요")) + QStringLiteral(" · 2 ") +
                                           T(QStringLiteral("맞았어요")),
                                       QStringLiteral("hint"))));
    } else {
        QPushButton* show = mkBtn(T(QStringLiteral("정답 보기")), QStringLiteral("eye"), QStringLiteral("pri"));
        connect(show, &QPushButton::clicked, this, &Session::reveal);
        lay->addWidget(show);
        focusButton = show;
        lay->addWidget(centred(mkLabel(T(QStringLiteral("먼저 스스로 풀어 본 뒤 정답을 확인하세요")) +
                                           QStringLiteral(" · Space ") + T(QStringLiteral("정답 보기")),
                                       QStringLiteral("hint"))));
    }
}

void Session::drawSummary(QVBoxLayout* lay)
{
    const Palette& p = Theme::P();
    // Skipped questions are in neither count, so at this point total plus skipped equals the
    // number of items.
    const int total = okCount + badCount;
    // Rounded to the nearest whole number: 2 right of 3 is 66.7 and shows 67. When all items were
    // skipped total is 0, and the division must not happen.
    const int pct = total == 0 ? 0 : int(std::lround(okCount * 100.0 / total));

    auto* icon = new QLabel;
    icon->setFixedSize(64, 64);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(Theme::pix(QStringLiteral("checkcircle"), 32, p.ok));
    QColor halo = p.ok;
    halo.setAlpha(36);
    icon->setStyleSheet(QStringLiteral("background:%1;border-radius:20px;").arg(Theme::css(halo)));
    lay->addWidget(icon, 0, Qt::AlignHCenter);

    const QString title = practice     ? T(QStringLiteral("연습 끝!"))
                          : pct == 100 ? T(QStringLiteral("완벽해요!"))
                                       : T(QStringLiteral("복습 완료!"));
    lay->addWidget(centred(mkLabel(title, QStringLiteral("h3"))));

    QHBoxLayout* figs = row(28);
    figs->addStretch(1);
    figs->addWidget(figure(QString::number(okCount), T(QStringLiteral("맞음")), p.ok));
    figs->addWidget(figure(QString::number(badCount), T(QStringLiteral("틀림")), p.bad));
    figs->addWidget(figure(QString::number(pct) + QStringLiteral("%"), T(QStringLiteral("정답률")), p.tx));
    figs->addStretch(1);
    lay->addLayout(figs);

    if (!practice) {
        const Store& st = Store::I();
        const int streak = Activity::compute().streak;
        // At least 1, so that a goal of 0 with nothing done today does not count as reached.
        const int goal = std::max(1, st.settings.goal);
        // A day without an entry gives a default value, so today is 0.
        const int today = st.settings.act.value(dayKey(0)).first;
        QString line = T(QStringLiteral("{s}일 연속 학습 중 · 오늘 {a}/{b}문제"),
                         {{QStringLiteral("s"), streak}, {QStringLiteral("a"), today}, {QStringLiteral("b"), goal}});
        if (today >= goal)
            line += QStringLiteral(" — ") + T(QStringLiteral("오늘 목표 달성!"));
        lay->addWidget(centred(mkLabel(line, QStringLiteral("hint"))));
    }
    if (skipped > 0)
        lay->addWidget(centred(mkLabel(T(QStringLiteral("삭제된 오답 {n}개는 건너뛰었어요"),
                                         {{QStringLiteral("n"), skipped}}),
                                       QStringLiteral("hint"))));
    if (badCount > 0)
        lay->addWidget(centred(mkLabel(T(QStringLiteral("틀린 문제는 내일 다시 나와요. 기억이 남아 있을 때 한 번 더 "
                                                        "풀어 보면 효과가 커요.")),
                                       QStringLiteral("hint"))));

    QList<QWidget*> buttons{nullptr};
    if (badCount > 0) {
        QPushButton* again = mkBtn(T(QStringLiteral("틀린 {n}문제 다시 풀기"), {{QStringLiteral("n"), badCount}}),
                                   QStringLiteral("refresh"));
        connect(again, &QPushButton::clicked, this, &Session::redo);
        buttons.append(again);
    }
    QPushButton* close = mkBtn(T(QStringLiteral("닫기")), QString(), QStringLiteral("pri"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons.append(close);
    buttons.append(nullptr);
    lay->addWidget(rowW(buttons));
    // On the summary current() is false, so runKey lets keys pass and the focused button receives
    // them.
    focusButton = close;
}

void Session::reveal()
{
    // A second call for the same question does nothing, so the page is not rebuilt needlessly.
    if (!current() || revealed)
        return;
    revealed = true;
    draw();
}

// Ends this run and starts a practice run over the wrong answers in a new order. Everything the
// new run needs is copied first, because Review::run deletes this session once its exec returns.
void Session::redo()
{
    const QList<Item> list = shuffled(wrongItems);
    QWidget* parent = parentWidget();
    accept();
    // The timer belongs to the parent and is dropped with it, so the lambda never uses a dead
    // parent. Without a parent the application stands in.
    QObject* ctx = parent ? static_cast<QObject*>(parent) : static_cast<QObject*>(qApp);
    // Started from the event loop, so the new session does not run inside this one's click
    // handler. It is a practice run, as these answers have been recorded once already.
    QTimer::singleShot(0, ctx, [parent, list] { Review::run(parent, list, true); });
}

// Takes one answer for the question on show, from a button or a key. The order matters: record,
// count, move idx on, then draw the next page.
void Session::answer(bool correct)
{
    // busy turns away an answer that comes in while an earlier one is still being handled; without
    // it one question could be booked twice.
    if (busy || !revealed || !current())
        return;
    // A practice run writes nothing to the store, so it may go on without the session.
    if (!practice && !guard.ok()) {
        // Signed out, or someone else signed in: this run's answers go nowhere.
        reject();
        return;
    }
    busy = true;
    Store& st = Store::I();
    const Item* stored = st.item(items[idx].id);
    if (!stored) {
        ++skipped; // deleted meanwhile: nothing to record, nothing to count
    } else {
        if (!practice) {
            // recordReview works on a copy, and the toasts below read the status and next date
            // from that same copy after the call.
            Item copy = *stored;
            st.recordReview(copy, correct);
            // At the top: the next page's buttons sit low, under the photo.
            if (!correct)
                toast(T(QStringLiteral("괜찮아요 · 내일 다시 나와요")), this, ToastAt::Top);
            else if (copy.status == QLatin1String("mastered"))
                toast(T(QStringLiteral("완전 정복! 이제 복습 일정에서 빠져요")), this, ToastAt::Top);
            else
                toast(T(QStringLiteral("맞았어요 · {n}일 뒤에 다시 나와요"),
                        {{QStringLiteral("n"), daysUntil(copy.nextReview)}}),
                      this, ToastAt::Top);
        }
        if (correct) {
            ++okCount;
        } else {
            ++badCount;
            // The copy from the start of the run is enough here, since drawQuestion fetches the
            // current version by id.
            wrongItems.append(items[idx]);
        }
    }
    // Skipped questions move on too. revealed must be false before draw, or the next question
    // would open with its answer showing.
    ++idx;
    revealed = false;
    busy = false;
    draw();
}

void Session::clicked(bool correct)
{
    // The second press of a double click is no decision of its own: it may land on a
    // button that the first click's page put under the pointer.
    if (!doublePress)
        answer(correct);
}

// Returning true swallows the key. The same press can come here more than once on its way up to
// the dialog, so the paths that return false do no more than clear revealKey.
bool Session::runKey(QKeyEvent* e)
{
    // Shift and the keypad flag are left out, so the digits of the number pad answer as well.
    const Qt::KeyboardModifiers held = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!current() || held)
        return false;
    const int k = e->key();
    const bool showKey = k == Qt::Key_Space || k == Qt::Key_Return || k == Qt::Key_Enter;
    const bool answerKey = k == Qt::Key_1 || k == Qt::Key_Left || k == Qt::Key_2 || k == Qt::Key_Right;
    if (!revealed) {
        // Before the answer is shown, 1, 2 and the arrows are not taken and go on to the focused
        // widget.
        if (!showKey)
            return false;
        // Repeats of a held key are swallowed without effect, so they do not reach the focused
        // button.
        if (!e->isAutoRepeat()) {
            reveal();
            // With Space held down, pressing 2 does nothing, because revealKey is still Space.
            // After Space is released revealKey is 0 and the next press of 2 counts as right.
            revealKey = k;
        }
        return true;
    }
    if (showKey) {
        // A new press of the key that showed the answer: its release went elsewhere.
        if (k == revealKey && !e->isAutoRepeat())
            revealKey = 0;
        // Never an answer. Only a widget the user moved the focus to (Tab) gets it.
        const QWidget* f = QApplication::focusWidget();
        // True, and so swallowed, when nothing or the dialog itself has the focus, and for each
        // repeat.
        return !f || f == this || e->isAutoRepeat();
    }
    if (!answerKey)
        return false;
    // A repeat of a held key, or a press while the showing key is still down, arrives
    // with the first press and is no answer.
    if (!e->isAutoRepeat() && revealKey == 0)
        answer(k == Qt::Key_2 || k == Qt::Key_Right);
    // Swallowed even when the answer was refused, so an arrow does not move the focus or scroll
    // instead.
    return true;
}

void Session::watchInput(QEvent* e)
{
    switch (e->type()) {
    case QEvent::KeyRelease: {
        const auto* k = static_cast<QKeyEvent*>(e);
        // Some platforms send releases between the repeats of a held key. Those are flagged as
        // repeats and do not mean that the key is up.
        if (!k->isAutoRepeat() && k->key() == revealKey)
            revealKey = 0;
        break;
    }
    case QEvent::WindowDeactivate:
        revealKey = 0; // the key's release goes to the window that has the focus now
        break;
    case QEvent::MouseButtonPress:
        // A double click arrives as press, release, double-click, release, and the clicks fire on
        // the releases. The flag is therefore still true for the second click, and the next plain
        // press clears it.
        doublePress = false;
        break;
    case QEvent::MouseButtonDblClick:
        doublePress = true;
        break;
    default:
        break;
    }
}

// Sees the events of all objects in the application, so the types of no interest are passed on
// first.
bool Session::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::WindowDeactivate:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        break;
    default:
        return Dlg::eventFilter(watched, e);
    }
    // Other windows, such as a message box on top, keep their keys. The native window object also
    // gets each key, but is no widget, so a press is not handled there first.
    if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != this)
        return Dlg::eventFilter(watched, e);
    if (e->type() == QEvent::KeyPress && runKey(static_cast<QKeyEvent*>(e)))
        return true;
    watchInput(e);
    return Dlg::eventFilter(watched, e);
}

void Session::keyPressEvent(QKeyEvent* e)
{
    // Keys the run has no use for keep their usual meaning in the dialog, such as Escape, which
    // closes a QDialog.
    if (!runKey(e))
        Dlg::keyPressEvent(e);
}
