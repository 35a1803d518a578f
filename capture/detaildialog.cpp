/*
 * Shows one stored item in a modal dialog and lets the user page, review, edit, move, print, save
 * or delete it. Detail::open creates the dialog and runs it; the constructor and later changes go
 * through draw, which looks up the id at index and builds a fresh page from a photo column and an
 * info column. Page buttons carry the item's id, not its data, so each action looks the item up
 * again or passes the id on. index and showAnswer live in the dialog and so outlast the page,
 * which is thrown away on each redraw. Steps that run a nested event loop check afterwards that
 * the dialog is still there before touching it.
 */
#include "capture/detaildialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include "app/flowlayout.h"
#include "app/guard.h"
#include "app/i18n.h"
#include "app/imageview.h"
#include "app/msgbox.h"
#include "app/theme.h"
#include "app/toast.h"
#include "app/widgets.h"
#include "capture/detail.h"
#include "capture/flows.h"
#include "capture/form.h"
#include "capture/savecopy.h"
#include "data/store.h"
#include "data/times.h"
#include "review/sheet.h"

namespace {

QVBoxLayout* column(QWidget* w, int spacing)
{
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(spacing);
    return v;
}

// A small button whose icon follows its text.
QPushButton* trailingIconBtn(const QString& text, const QString& icon)
{
    QPushButton* b = mkBtn(text, {}, {}, true);
    b->setIcon(Theme::icon(icon, QColor()));
    iconAfterText(b);
    return b;
}

// The photo of one kind, or a placeholder while it downloads.
void showPhoto(ImageBox* box, const Item& it, const QString& kind)
{
    // A path means the file can be shown at once. Otherwise the box stays empty or holds the
    // placeholder until the store's blobReady signal makes the dialog redraw, which brings control
    // back here.
    const QString path = Store::I().blobNow(it, kind);
    if (!path.isEmpty()) {
        box->setPath(path);
        return;
    }
    box->view->setPlaceholder(it.blobs.contains(kind) ? T(QStringLiteral("사진을 불러오는 중…")) : QString());
    Store::I().ensureBlob(it.id, kind);
}

} // namespace

void Detail::open(QWidget* parent, const QString& id, const QList<QString>& ids)
{
    QList<QString> list = ids;
    int index = int(list.indexOf(id));
    // An id outside the caller's list is shown alone: id c with the list a, b gives the list c at
    // index 0, and both pager buttons are disabled.
    if (index < 0) {
        list = {id};
        index = 0;
    }
    // On the heap: the parent may be deleted during exec, and takes the dialog with it.
    QPointer<DetailDlg> d = new DetailDlg(parent, list, index);
    d->exec();
    // If the parent has already deleted the dialog, the QPointer is null and this delete does
    // nothing.
    delete d.data();
}

DetailDlg::DetailDlg(QWidget* parent, const QList<QString>& list, int at)
    : Dlg(parent, {}, {}, 1120), ids(list), index(at)
{
    setWindowTitle(T(QStringLiteral("오답 보기")));
    body->setContentsMargins(24, 18, 24, 22);
    draw();
    // The page's buttons and scroll area take arrow keys for themselves; the pager
    // still gets them while the focus is anywhere in the dialog, but on a zoomed photo
    // (see eventFilter).
    for (const int key : {int(Qt::Key_Left), int(Qt::Key_Right)}) {
        auto* sc = new QShortcut(QKeySequence(key), this);
        sc->setContext(Qt::WindowShortcut);
        connect(sc, &QShortcut::activated, this, [this, key] { arrow(key); });
    }
    // Matches on the id alone, so any kind of photo of the shown item causes a redraw. The zero
    // timer moves that redraw out of the store's signal, and with this as its context it is
    // dropped if the dialog goes first. If the user pages in between, draw simply rebuilds the
    // page now at index.
    connect(&Store::I(), &Store::blobReady, this, [this](const QString& id, const QString&) {
        if (index >= 0 && index < ids.size() && ids.at(index) == id)
            QTimer::singleShot(0, this, [this] { draw(); });
    });
}

DetailDlg::~DetailDlg() = default;

void DetailDlg::go(int to)
{
    // Arrow keys arrive here unchecked, so -1 on the first item and ids.size() on the last are
    // ignored rather than wrapped around.
    if (to < 0 || to >= ids.size())
        return;
    index = to;
    // Cleared before drawing, or the next item would open with its answer already showing.
    showAnswer = false;
    draw();
}

void DetailDlg::draw()
{
    // draw is often called from a click on a button inside this very page, so the page must
    // outlive that signal: deleteLater frees it back in the event loop, and hide keeps it out of
    // sight until then.
    if (page) {
        page->hide();
        page->deleteLater();
        page = nullptr;
    }
    const Item* found = index >= 0 && index < ids.size() ? Store::I().item(ids.at(index)) : nullptr;
    if (!found) {
        // Deferred because the constructor also draws: closing there would come before exec shows
        // the dialog and would not stop it from opening. The timer fires once the loop runs.
        QTimer::singleShot(0, this, [this] { close(); });
        return;
    }
    // A copy, so that building the page does not lean on a pointer into the store while calls such
    // as ensureBlob run.
    const Item it = *found;

    page = new QWidget;
    QVBoxLayout* v = column(page, 14);

    // Chevrons point the way the pages turn, which is mirrored in right-to-left layouts.
    const bool rtl = isRightToLeft();
    QPushButton* prev = mkBtn(T(QStringLiteral("이전")), rtl ? QStringLiteral("chevr") : QStringLiteral("chevl"), {}, true);
    prev->setEnabled(index > 0);
    connect(prev, &QPushButton::clicked, this, [this] { go(index - 1); });
    QLabel* counter = mkLabel(QStringLiteral("%1 / %2").arg(index + 1).arg(ids.size()), QStringLiteral("hint"));
    QPushButton* next = trailingIconBtn(T(QStringLiteral("다음")), rtl ? QStringLiteral("chevl") : QStringLiteral("chevr"));
    next->setEnabled(index < ids.size() - 1);
    connect(next, &QPushButton::clicked, this, [this] { go(index + 1); });
    QPushButton* closeBtn = trailingIconBtn(T(QStringLiteral("닫기")), QStringLiteral("x"));
    connect(closeBtn, &QPushButton::clicked, this, &QWidget::close);
    v->addWidget(rowW({prev, counter, next, nullptr, closeBtn}, false));

    auto* mainRow = new QWidget;
    auto* h = new QHBoxLayout(mainRow);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(20);
    h->addWidget(photoColumn(it), 3);
    h->addWidget(infoColumn(it), 2);
    v->addWidget(mainRow);
    v->addStretch(1);
    body->addWidget(page);
}

QWidget* DetailDlg::photoColumn(const Item& it)
{
    auto* w = new QWidget;
    QVBoxLayout* v = column(w, 4);
    auto* box = new ImageBox(nullptr, true);
    // Sends the box's events through eventFilter, which decides whether arrow keys pan the photo
    // or turn the page.
    box->installEventFilter(this);
    const QScreen* scr = screen();
    // Caps the photo at 72% of the usable screen height, for example 720 px of 1000, or at 700 px
    // when no screen is known.
    box->setBoxMaxHeight(scr ? int(scr->availableGeometry().height() * 0.72) : 700);
    showPhoto(box, it, QStringLiteral("img"));
    v->addWidget(box);
    v->addWidget(mkLabel(T(QStringLiteral("이미지를 클릭하면 원본 크기로 보기")), QStringLiteral("hint")));
    v->addStretch(1);
    return w;
}

QWidget* DetailDlg::infoColumn(const Item& it)
{
    const Palette& p = Theme::P();
    // The click handlers below capture this copy of the id. The item itself is a local of draw and
    // is gone by the time a button is clicked.
    const QString id = it.id;
    auto* w = new QWidget;
    w->setMinimumWidth(300);
    QVBoxLayout* v = column(w, 12);

    QLabel* title = mkLabel(it.title, QString());
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("font-size:20px;font-weight:700;"));
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(title);

    auto* chips = new QWidget;
    QHBoxLayout* c = row(8);
    chips->setLayout(c);
    if (!it.subject.isEmpty())
        c->addWidget(new Tag(it.subject, Theme::subjColor(it.subject)));
    c->addWidget(new Tag(statusName(it.status), Theme::statusColor(it.status)));
    c->addWidget(starsLabel(it.difficulty));
    c->addStretch(1);
    v->addWidget(chips);

    // Every value is the user's own or synced text: escaped before it joins the markup.
    const QString bold = QStringLiteral("<b style='color:%1'>").arg(p.tx.name());
    auto b = [&bold](const QString& value) { return bold + value.toHtmlEscaped() + QStringLiteral("</b>"); };
    // Escapes the caption but joins the value as finished markup, so a value must come through b
    // or toHtmlEscaped first. Escaping it here as well would show the bold tags as text.
    auto line = [](const QString& caption, const QString& value) {
        return caption.toHtmlEscaped() + QLatin1Char(' ') + value;
    };
    QStringList lines;
    if (!it.unit.isEmpty())
        lines << line(T(QStringLiteral("단원")), b(it.unit));
    if (!it.source.isEmpty())
        lines << line(T(QStringLiteral("출처")), b(it.source));
    if (!it.errType.isEmpty())
        lines << line(T(QStringLiteral("오류 유형")), b(it.errType));
    if (!it.folderId.isEmpty())
        lines << line(T(QStringLiteral("폴더")), b(Store::I().folderPath(it.folderId)));
    // The tags x and y become "#x #y"; they are joined first and escaped once, inside b.
    if (!it.tags.isEmpty()) {
        QStringList tags;
        for (const QString& t : it.tags)
            tags << QLatin1Char('#') + t;
        lines << line(T(QStringLiteral("태그")), b(tags.join(QLatin1Char(' '))));
    }
    lines << line(T(QStringLiteral("등록")), fmtDT(it.created).toHtmlEscaped());
    lines << T(QStringLiteral("복습 {r}회 · 오답 {w}회 · 연속 정답 {s}"),
               {{QStringLiteral("r"), it.reviews}, {QStringLiteral("w"), it.wrongCount}, {QStringLiteral("s"), it.streak}})
                 .toHtmlEscaped();
    // 0 stands for no review planned, and the line is left out rather than printed as a date.
    if (it.nextReview != 0)
        lines << line(T(QStringLiteral("다음 복습")), b(fmtDate(it.nextReview)));
    QLabel* facts = mkLabel(lines.join(QStringLiteral("<br>")), QString(), nullptr, Qt::RichText);
    facts->setWordWrap(true);
    facts->setStyleSheet(QStringLiteral("color:%1;font-size:13px;line-height:150%;").arg(p.sub.name()));
    v->addWidget(facts);

    if (!it.memo.isEmpty()) {
        v->addWidget(mkLabel(T(QStringLiteral("틀린 이유 / 메모")), QStringLiteral("hint")));
        v->addWidget(mkLabel(it.memo, QStringLiteral("memo")));
    }

    // Asks whether the item lists a solution photo, not whether its file is here: the button is
    // offered either way, and showPhoto covers the wait.
    const bool hasSol = it.blobs.contains(QStringLiteral("sol"));
    if (!it.answer.isEmpty() || hasSol) {
        QPushButton* toggle = showAnswer ? mkBtn(T(QStringLiteral("정답 숨기기")), {}, {}, true)
                                         : mkBtn(T(QStringLiteral("정답/해설 보기")), QStringLiteral("eye"), {}, true);
        // The choice is kept in the dialog because the redraw replaces the whole page, this button
        // included.
        connect(toggle, &QPushButton::clicked, this, [this] {
            showAnswer = !showAnswer;
            draw();
        });
        v->addWidget(toggle, 0, Qt::AlignLeft);
        if (showAnswer) {
            if (!it.answer.isEmpty())
                v->addWidget(mkLabel(it.answer, QStringLiteral("memo")));
            if (hasSol) {
                auto* sol = new ImageBox(nullptr, true);
                sol->installEventFilter(this);
                sol->setBoxMaxHeight(520);
                showPhoto(sol, it, QStringLiteral("sol"));
                v->addWidget(sol);
            }
        }
    }

    QPushButton* right = mkBtn(T(QStringLiteral("복습: 맞음")), QStringLiteral("checkcircle"), QStringLiteral("ok"), true);
    QPushButton* wrong = mkBtn(T(QStringLiteral("복습: 틀림")), QStringLiteral("xcircle"), QStringLiteral("bad"), true);
    connect(right, &QPushButton::clicked, this, [this, id] { review(id, true); });
    connect(wrong, &QPushButton::clicked, this, [this, id] { review(id, false); });
    v->addWidget(rowW({right, wrong, nullptr}, false));

    auto* actions = new QWidget;
    auto* flow = new FlowLayout(actions, 8, 8);
    // Each row pairs a label and an icon with the method to run. TKEY only wraps the literal; the
    // text is translated by T when the button is made.
    const struct
    {
        const char* text;
        const char* icon;
        void (DetailDlg::*run)(const QString&);
    } acts[] = {
        {TKEY("정보 수정"), "pen", &DetailDlg::edit},
        {TKEY("이동"), "folder", &DetailDlg::move},
        {TKEY("인쇄"), "printer", &DetailDlg::print},
        {TKEY("저장"), "download", &DetailDlg::savePhoto},
        {TKEY("삭제"), "trash", &DetailDlg::remove},
    };
    for (const auto& a : acts) {
        const QString name = QString::fromUtf8(a.text);
        QPushButton* btn = mkBtn(T(name), QString::fromLatin1(a.icon),
                                 a.run == &DetailDlg::remove ? QStringLiteral("bad") : QString(), true);
        // run is copied into the handler because the table is a local array that ends with this
        // function.
        connect(btn, &QPushButton::clicked, this, [this, id, run = a.run] { (this->*run)(id); });
        flow->addWidget(btn);
    }
    v->addWidget(actions);
    v->addStretch(1);
    return w;
}

void DetailDlg::review(const QString& id, bool right)
{
    const Item* it = Store::I().item(id);
    if (!it)
        return;
    // recordReview works on a copy. The counts and status shown afterwards come from the store,
    // which draw reads again.
    Item copy = *it;
    Store::I().recordReview(copy, right);
    toast(right ? T(QStringLiteral("맞음으로 기록했어요")) : T(QStringLiteral("틀림으로 기록했어요")), this);
    draw();
}

void DetailDlg::edit(const QString& id)
{
    const Item* it = Store::I().item(id);
    if (!it)
        return;
    // The form gets its own copy, since the store may change while the form is open.
    const Item copy = *it;
    SessionGuard g(this);
    hide();
    // Parented to the dialog's own parent, as the dialog is hidden by now. When the form returns
    // the dialog closes instead of coming back, provided it still exists.
    Form::open(parentWidget(), copy, false, {});
    if (g.window())
        close();
}

void DetailDlg::move(const QString& id)
{
    // The folder may be picked after the dialog is gone. In that case nothing is moved at all,
    // rather than moved without a redraw.
    const QPointer<DetailDlg> self(this);
    Flows::pickFolder(T(QStringLiteral("폴더 이동")), {}, [self, id](const QString& folderId) {
        if (!self)
            return;
        Flows::moveItems({id}, folderId);
        self->draw();
    });
}

void DetailDlg::print(const QString& id)
{
    if (const Item* it = Store::I().item(id))
        Sheet::print(this, {*it});
}

void DetailDlg::savePhoto(const QString& id)
{
    const Item* it = Store::I().item(id);
    if (!it)
        return;
    // Read before the wait below, after which the pointer into the store may no longer hold. An
    // untitled item gets a general word, so the proposed file name has something to start from.
    const QString title = it->title.isEmpty() ? T(QStringLiteral("오답")) : it->title;
    SessionGuard g(this);
    const QString path = Flows::waitBlob(id, QStringLiteral("img"), 30000);
    // Tested before the path, because both the toast and the file dialog need this dialog as their
    // parent.
    if (!g.ok())
        return;
    if (path.isEmpty()) {
        toast(T(QStringLiteral("이 사진은 아직 내려받지 못했어요 (오프라인)")), this);
        return;
    }
    const QString proposed = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) + QLatin1Char('/') +
                             SaveCopy::fileName(title) + QStringLiteral(".jpg");
    const QString target =
        QFileDialog::getSaveFileName(this, T(QStringLiteral("저장")), proposed, QStringLiteral("JPEG (*.jpg)"));
    // An empty target means the user cancelled the file dialog, which is not an error and brings
    // no message.
    if (!g.ok() || target.isEmpty())
        return;
    // A photo saved moments ago may still have been waiting under a temporary name,
    // which the store removes once the photo is in place: while the dialog was open.
    QString source = path;
    if (!QFileInfo::exists(source))
        source = Store::I().blobFile(id, QStringLiteral("img"));
    if (SaveCopy::copyOver(source, target, Store::I().blobDir()))
        toast(T(QStringLiteral("저장했어요")), this);
    else
        toast(T(QStringLiteral("사진을 저장하지 못했어요")), this);
}

void DetailDlg::remove(const QString& id)
{
    SessionGuard g(this);
    // Deleting cannot be undone: a stray Enter cancels.
    if (!confirmBox(this, T(QStringLiteral("이 오답을 삭제할까요?")), BoxDefault::Cancel) || !g.ok())
        return;
    Store::I().deleteItems({id});
    // Shown on the parent, as this dialog closes on the next line and would take the message with
    // it.
    toast(T(QStringLiteral("삭제했어요")), parentWidget());
    close();
}

bool DetailDlg::eventFilter(QObject* watched, QEvent* e)
{
    // A zoomed photo with room to pan sideways takes Left and Right before the pager's
    // shortcuts do; fitted, it leaves them to paging.
    if (e->type() == QEvent::ShortcutOverride) {
        auto* box = qobject_cast<ImageBox*>(watched);
        auto* k = static_cast<QKeyEvent*>(e);
        // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary press instead of
        // firing the pager's shortcut. The keypad modifier is masked out because it may come with
        // arrow keys; with Ctrl, Shift or Alt held the event is left alone.
        const bool arrowKey = k->key() == Qt::Key_Left || k->key() == Qt::Key_Right;
        if (box && arrowKey && (k->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && box->view->isFull()
            && box->horizontalScrollBar()->maximum() > 0)
            k->accept();
    }
    // Accepting only marks the event. It still goes on to the base class, whose answer decides
    // whether the box receives it.
    return Dlg::eventFilter(watched, e);
}

void DetailDlg::keyPressEvent(QKeyEvent* e)
{
    const int key = e->key();
    if (key != Qt::Key_Left && key != Qt::Key_Right) {
        // Other keys keep QDialog's own handling, such as Escape to reject.
        QDialog::keyPressEvent(e);
        return;
    }
    arrow(key);
    e->accept();
}

void DetailDlg::arrow(int key)
{
    // Right-to-left layouts swap the two keys. Left gives true != false, so back, in a
    // left-to-right layout, and true != true, so forward, in a mirrored one. go ignores a step
    // past either end.
    const bool back = (key == Qt::Key_Left) != (layoutDirection() == Qt::RightToLeft);
    go(back ? index - 1 : index + 1);
}
