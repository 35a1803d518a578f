/*
 * Builds the window around one view state and redraws it when that state or the store changes.
 * Store changes arrive through a timer that folds a burst of them into one render(); user actions
 * change the state first, then call render() for sidebar, page and title, or renderMain() for the
 * page alone. In both cases state.ids ends up holding what the page lists, which printing then
 * uses. The header works apart from this: its buttons keep their labels as properties, and
 * fitHeader() shows or drops them by the window's width.
 */
#include "views/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "account/dialogs.h"
#include "app/i18n.h"
#include "app/langmenu.h"
#include "app/popmenu.h"
#include "app/retire.h"
#include "app/theme.h"
#include "app/toast.h"
#include "app/widgets.h"
#include "capture/flows.h"
#include "data/api.h"
#include "data/store.h"
#include "data/times.h"
#include "review/errfile.h"
#include "review/review.h"
#include "review/sheet.h"
#include "views/homeview.h"
#include "views/itemfilter.h"
#include "views/listpage.h"

namespace {

// The window made last, until it is destroyed; read it through I(), which also leaves out a
// retired one.
MainWindow* g_main = nullptr;

// A header button's label and tooltip as they are, kept apart from what it shows.
void setLabel(QPushButton* b, const QString& label, const QString& tip)
{
    b->setProperty("label", label);
    b->setProperty("tip", tip);
}

// Shows the button from its stored label and tip, and so can be called again in either mode
// without losing the text.
void showLabel(QPushButton* b, bool compact)
{
    const QString label = b->property("label").toString();
    const QString tip = b->property("tip").toString();
    b->setText(noMnemonic(compact ? QString() : bidiIsolated(label)));
    // Without its text the button names itself in the tooltip: label "Sync" with tip "F5" gives
    // "Sync" above "F5" when compact, and "F5" alone otherwise.
    b->setToolTip(plainTip(compact && !label.isEmpty() ? (tip.isEmpty() ? label : label + QLatin1Char('\n') + tip) : tip));
    const QString iconOnly = compact ? QStringLiteral("1") : QString();
    // Style rules that depend on a property are applied again only on a repolish, which is skipped
    // while the mode is unchanged.
    if (b->property("iconOnly").toString() != iconOnly) {
        b->setProperty("iconOnly", iconOnly);
        repolish(b);
    }
    // Never the label's width: the window may be narrower than all labels together.
    b->setMinimumWidth(34);
}

// The width the button takes with its label: text, icon and the style sheet's padding
// and border, with a little to spare.
int labelledWidth(const QPushButton* b)
{
    // Taken from the property, not from the button's text, which is empty in compact mode: the
    // question is what the label would need.
    const QString label = b->property("label").toString();
    const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 6;
    // The padding of 14 a side and the border of 1 must follow the style sheet. A label 60 pixels
    // wide with an 18 pixel icon gives 60 + 24 + 28 + 2 + 8 = 122.
    return b->fontMetrics().horizontalAdvance(label) + icon + 2 * 14 + 2 + 8;
}

// Scrolls vertically only: the content is resized to the width of the view, so it has to cope with
// narrow ones.
QScrollArea* scroller()
{
    auto* s = new QScrollArea;
    s->setWidgetResizable(true);
    s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    s->setFrameShape(QFrame::NoFrame);
    return s;
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    // Set before anything is built, so that I() already gives this window while its pages are
    // made; it also takes over from an older window that still exists.
    g_main = this;
    renderTimer.setSingleShot(true);
    // With no delay the timer fires on the next turn of the event loop, so several store changes
    // in one turn cost one render.
    renderTimer.setInterval(0);
    connect(&renderTimer, &QTimer::timeout, this, &MainWindow::render);

    setWindowTitle(T(QStringLiteral("Vemra")));
    setWindowIcon(Theme::appIcon());
    setAcceptDrops(true);
    resize(1360, 860);

    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    auto* pageLay = new QVBoxLayout(page);
    pageLay->setContentsMargins(0, 0, 0, 0);
    pageLay->setSpacing(0);
    buildHeader();
    pageLay->addWidget(header);

    auto* body = new QWidget;
    auto* bodyLay = new QHBoxLayout(body);
    bodyLay->setContentsMargins(0, 0, 0, 0);
    bodyLay->setSpacing(0);
    pageLay->addWidget(body, 1);

    auto* aside = new QFrame;
    aside->setProperty("cls", QStringLiteral("aside"));
    // The separator faces the pages on either side.
    aside->setProperty("rtl", isRightToLeft() ? QStringLiteral("1") : QString());
    aside->setFixedWidth(260);
    auto* asideLay = new QVBoxLayout(aside);
    asideLay->setContentsMargins(0, 0, 1, 0);
    sideScroll = scroller();
    side = new QWidget;
    sideLay = new QVBoxLayout(side);
    sideLay->setContentsMargins(12, 14, 12, 14);
    sideLay->setSpacing(0);
    sideScroll->setWidget(side);
    asideLay->addWidget(sideScroll);
    bodyLay->addWidget(aside);

    stack = new QStackedWidget;
    bodyLay->addWidget(stack, 1);
    homeScroll = scroller();
    home = new HomeView;
    homeScroll->setWidget(home);
    // The list gets no scroller of its own, as its card grid scrolls itself and the head above
    // stays put.
    list = new ListPage;
    stack->addWidget(homeScroll);
    stack->addWidget(list);
    setCentralWidget(page);

    Store& st = Store::I();
    // Connected after both pages exist, since the handlers below use them without a test.
    connect(&st, &Store::changed, this, &MainWindow::scheduleRender);
    connect(&st, &Store::syncChanged, this, &MainWindow::updateSync);
    connect(&st, &Store::toast, this, [this](const QString& text) { toast(text, this); });
    connect(&st, &Store::blobReady, this, [this](const QString& id, const QString& kind) {
        // Other kinds of blob are not passed on to the pages.
        if (kind != QLatin1String("thumb") && kind != QLatin1String("img"))
            return;
        list->blobReady(id);
        home->blobReady(id);
    });

    shortcuts();
    // The tray comes before render(), which writes the due count into its tooltip, and
    // updateSync() comes last, as it gives the sync button its first text and then fits the
    // header.
    setupTray();
    render();
    updateSync();
    // The constructor only prepares this timer and does not start it; the first check comes from
    // the separate shot 1.5 seconds after the window is made.
    remindTimer.setSingleShot(true);
    connect(&remindTimer, &QTimer::timeout, this, [this] { checkReminder(); });
    QTimer::singleShot(1500, this, [this] { checkReminder(); });
}

MainWindow::~MainWindow()
{
    // During a change of language the new window is built before the old one goes.
    if (g_main == this)
        g_main = nullptr;
    // Hidden at once, so that two icons do not stand side by side when another window has its own.
    if (tray)
        tray->setVisible(false);
}

MainWindow* MainWindow::I()
{
    // A window on its way out is no longer the one new work goes to.
    return g_main && !isRetired(g_main) ? g_main : nullptr;
}

void MainWindow::buildHeader()
{
    header = new QFrame;
    header->setProperty("cls", QStringLiteral("header"));
    auto* lay = new QHBoxLayout(header);
    lay->setContentsMargins(18, 10, 18, 10);
    lay->setSpacing(8);

    auto* logo = new QLabel;
    logo->setPixmap(Theme::logoPix(32));
    lay->addWidget(logo);
    QLabel* title = mkLabel(T(QStringLiteral("Vemra")));
    title->setStyleSheet(QStringLiteral("font-size:17px;font-weight:700;margin-right:12px;"));
    lay->addWidget(title);

    auto* box = new QWidget;
    box->setMinimumWidth(140);
    box->setMaximumWidth(360);
    // Expanding between 140 and 360 pixels; fitHeader() recognises the box by this policy and
    // counts it at its minimum.
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QHBoxLayout* boxLay = row(0);
    box->setLayout(boxLay);
    search = new QLineEdit;
    search->setProperty("cls", QStringLiteral("search"));
    search->setPlaceholderText(T(QStringLiteral("제목·단원·메모·태그 검색")));
    search->setClearButtonEnabled(true);
    search->addAction(Theme::icon(QStringLiteral("search"), Theme::P().sub), QLineEdit::LeadingPosition);
    search->setStyleSheet(QStringLiteral("QLineEdit{padding-left:6px;}"));
    // textChanged also fires when code changes the text, so a caller that clears the field and
    // renders by itself has to block the signal.
    connect(search, &QLineEdit::textChanged, this, &MainWindow::searchEdited);
    boxLay->addWidget(search);
    lay->addWidget(box, 1);
    // With a stretch of 0 the spacer gets room only once the search box has reached its maximum,
    // and then keeps the buttons at the far end.
    lay->addStretch(0);

    QPushButton* add = mkBtn(T(QStringLiteral("사진 가져오기")), QStringLiteral("plus"), QStringLiteral("pri"));
    connect(add, &QPushButton::clicked, this, &MainWindow::addPhotos);
    QPushButton* cam = mkBtn(T(QStringLiteral("촬영")), QStringLiteral("camera"));
    connect(cam, &QPushButton::clicked, this, &MainWindow::camera);
    QPushButton* paste = mkBtn(T(QStringLiteral("붙여넣기")), QStringLiteral("clipboard"));
    paste->setToolTip(T(QStringLiteral("Ctrl+V 로도 붙여넣기 가능")));
    connect(paste, &QPushButton::clicked, this, &MainWindow::paste);
    for (QPushButton* b : {add, cam, paste})
        lay->addWidget(b);
    QPushButton* sheet = mkBtn(T(QStringLiteral("시험지 만들기")), QStringLiteral("filetext"));
    QPushButton* review = mkBtn(T(QStringLiteral("복습")), QStringLiteral("repeat"));
    for (QPushButton* b : {sheet, review})
        lay->addWidget(b);
    connect(review, &QPushButton::clicked, this, [this] { Review::start(this); });
    connect(sheet, &QPushButton::clicked, this, [this] { Sheet::dialog(this); });

    // Made without text; updateSync() fills in the label, icon and tip.
    syncBtn = mkBtn(QString(), QStringLiteral("cloud"), QStringLiteral("lang"));
    connect(syncBtn, &QPushButton::clicked, this, &MainWindow::syncWithToast);
    lay->addWidget(syncBtn);

    langBtn = langButton();
    connect(langBtn, &QPushButton::clicked, this, [this] { langMenu(langBtn); });
    lay->addWidget(langBtn);

    QPushButton* more = iconBtn(QStringLiteral("more"), T(QStringLiteral("더보기")));
    connect(more, &QPushButton::clicked, this, [this, more] { moreMenu(more); });
    lay->addWidget(more);

    // A button whose text may be dropped has to be in this list. The "more" button has just an
    // icon, so it stays out and fitHeader() takes its size hint.
    headBtns = {add, cam, paste, sheet, review, syncBtn, langBtn};
    // Stores the texts given above as the labels, before showLabel() first replaces what the
    // buttons show.
    for (QPushButton* b : headBtns)
        setLabel(b, b->text(), b->toolTip());
}

void MainWindow::shortcuts()
{
    // Nothing runs while a modal dialog is open.
    auto add = [this](const QKeySequence& key, std::function<void()> fn) {
        auto* sc = new QShortcut(key, this);
        sc->setContext(Qt::WindowShortcut);
        // The check is made when the key is pressed, not when the shortcut is set up.
        auto run = [fn = std::move(fn)] {
            if (!QApplication::activeModalWidget())
                fn();
        };
        connect(sc, &QShortcut::activated, this, run);
        // A key that also matches another shortcut still does what it says.
        connect(sc, &QShortcut::activatedAmbiguously, this, run);
    };
    // Single letters work as shortcuts because a focused text field claims printable keys for
    // itself, so typing a "g" into the search stays text.
    add(QKeySequence(QStringLiteral("G")), [this] { goHome(); });
    add(QKeySequence(QStringLiteral("/")), [this] { focusSearch(); });
    add(QKeySequence(QStringLiteral("N")), [this] { addPhotos(); });
    // A focused text field takes the paste key first (its shortcut override), so
    // pasting text into the search never imports the clipboard.
    add(QKeySequence::Paste, [this] { paste(); });
    add(QKeySequence(QStringLiteral("Ctrl+F")), [this] { focusSearch(); });
    add(QKeySequence(QStringLiteral("F5")), [] { Store::I().syncNow(true); });
    add(QKeySequence(QStringLiteral("R")), [this] { Review::start(this); });
    // Where one press for "?" matches both, the ambiguous activation runs just one.
    add(QKeySequence(QStringLiteral("?")), [this] { Dialogs::shortcuts(this); });
    add(QKeySequence(QStringLiteral("Shift+/")), [this] { Dialogs::shortcuts(this); });
}

void MainWindow::searchEdited(const QString& text)
{
    state.query = text;
    // The dashboard lists no search results, so the first real character moves to the list of all
    // items, and the sidebar is redrawn to mark it. Blanks alone do not leave the dashboard, and
    // emptying the field later does not lead back to it.
    if (state.view == QLatin1String("home") && !text.trimmed().isEmpty()) {
        state.view = QStringLiteral("all");
        renderSide();
    }
    // A search changes neither the due count nor the folders, so the title and, within a list, the
    // sidebar are left as they are.
    renderMain();
}

void MainWindow::render()
{
    renderSide();
    renderMain();
    const int n = Store::I().dueCount();
    const QString name = T(QStringLiteral("Vemra"));
    // With 3 items due the title starts with "(3) "; with none it is the plain name.
    setWindowTitle(n > 0 ? QStringLiteral("(%1) %2").arg(n).arg(name) : name);
    if (tray)
        tray->setToolTip(n > 0 ? T(QStringLiteral("오늘 복습할 오답 {n}개"), {{QStringLiteral("n"), n}}) : name);
}

void MainWindow::renderMain()
{
    if (state.view == QLatin1String("home")) {
        // On the dashboard the ids are filled here; on any other view ListPage::rebuild() does it.
        state.ids.clear();
        for (const Item* it : visibleRefs())
            state.ids.append(it->id);
        home->rebuild();
        // Switched after the rebuild, so the page does not come up with its old contents.
        stack->setCurrentWidget(homeScroll);
    } else {
        list->rebuild();
        stack->setCurrentWidget(list);
    }
}

// Brings a waiting render forward for code that needs the widgets up to date now. Without one
// waiting it does nothing, so it is cheap to call.
void MainWindow::renderPending()
{
    if (!renderTimer.isActive())
        return;
    renderTimer.stop();
    render();
}

void MainWindow::scheduleRender()
{
    // Always zero: a resize on the dashboard may have left a longer interval behind.
    renderTimer.start(0);
}

void MainWindow::setView(const QString& view)
{
    state.view = view;
    // The selection belongs to the view being left. The search, the filters, the sort and
    // selection mode itself carry over.
    state.selected.clear();
    render();
}

void MainWindow::goHome()
{
    state.view = QStringLiteral("home");
    state.selectMode = false;
    state.selected.clear();
    render();
    // Comes after render(), so it acts on the rebuilt dashboard.
    homeScroll->verticalScrollBar()->setValue(0);
}

// Opens the full list with nothing filtering it; the sort order is the one choice about the
// listing that is kept.
void MainWindow::goList()
{
    state.view = QStringLiteral("all");
    state.query.clear();
    state.status.clear();
    state.errType.clear();
    state.subject.clear();
    {
        // Otherwise clear() would run searchEdited() and render the page once more than needed.
        // The inner scope ends the block before anything else happens.
        const QSignalBlocker block(search);
        search->clear();
    }
    state.selectMode = false;
    state.selected.clear();
    render();
}

QString MainWindow::viewTitle() const
{
    const QString& v = state.view;
    if (v == QLatin1String("all"))
        return T(QStringLiteral("전체 오답"));
    if (v == QLatin1String("none"))
        return T(QStringLiteral("미분류"));
    if (v == QLatin1String("due"))
        return T(QStringLiteral("오늘 복습할 오답"));
    // Any view without a name of its own is a folder's id, titled with the folder's path.
    return Store::I().folderPath(v);
}

void MainWindow::focusSearch()
{
    search->setFocus(Qt::OtherFocusReason);
    // The old search is selected, so typing replaces it.
    search->selectAll();
}

// Returns copies, which stay usable when the store changes; visibleRefs() is the cheaper choice
// for reading at once.
QList<Item> MainWindow::visibleItems() const
{
    const Store& st = Store::I();
    const QSet<QString> folders = isFolderView(state.view) ? st.descendants(state.view) : QSet<QString>();
    // The leading :: is needed: inside the class the plain name finds this member and hides the
    // free function that does the work.
    return ::visibleItems(st.items, state, folders, I18n::code());
}

// The pointers lead into the store's own list, so they must be used before the store's items can
// change.
QList<const Item*> MainWindow::visibleRefs() const
{
    const Store& st = Store::I();
    const QSet<QString> folders = isFolderView(state.view) ? st.descendants(state.view) : QSet<QString>();
    return ::visibleRefs(st.items, state, folders, I18n::code());
}

void MainWindow::updateSync()
{
    const Store& st = Store::I();
    const Palette& p = Theme::P();
    const int n = st.pendingChanges();
    const QString waiting = n > 0 ? T(QStringLiteral("변경 {n}개 대기 중"), {{QStringLiteral("n"), n}})
                                  : T(QStringLiteral("동기화됨"));
    // These are the values for an idle store; the cases below replace what differs. An error keeps
    // the text on waiting changes and alters the icon and colour, with the reason in the tooltip.
    QString text = waiting;
    QString icon = QStringLiteral("cloud");
    QColor colour = n > 0 ? p.warn : p.ok;
    QStringList tip;
    switch (st.syncState) {
    case Store::Syncing:
        text = T(QStringLiteral("동기화 중…"));
        icon = QStringLiteral("refresh");
        colour = p.ac;
        break;
    case Store::Offline:
        text = T(QStringLiteral("오프라인"));
        // Offline with 3 changes waiting, the label ends in " · 3"; with none it is the bare word.
        if (n > 0)
            text += QStringLiteral(" · ") + QString::number(n);
        icon = QStringLiteral("cloudoff");
        colour = p.warn;
        tip << T(QStringLiteral("오프라인이에요 · 인터넷이 연결되면 자동으로 올려요"));
        break;
    case Store::Error:
        icon = QStringLiteral("alert");
        colour = p.bad;
        tip << st.syncMessage;
        break;
    default:
        break;
    }
    // "Synced" only when the button says so too; otherwise the time of the last good pull.
    const bool synced = n == 0 && (st.syncState == Store::Idle || st.syncState == Store::Error);
    // Zero means there has been no pull yet, so there is no time to show.
    if (st.lastPull != 0)
        tip << (synced ? T(QStringLiteral("동기화됨")) : T(QStringLiteral("마지막 동기화"))) + QStringLiteral(" · ") +
                   fmtDT(st.lastPull);
    tip << T(QStringLiteral("지금 동기화")) + QStringLiteral(" (F5)");
    syncBtn->setIcon(Theme::icon(icon, colour));
    // The label is stored first, as showLabel() and fitHeader() both read it from the property.
    setLabel(syncBtn, text, tip.join(QLatin1Char('\n')));
    showLabel(syncBtn, compactHeader);
    // In compact mode no label is on show, so a longer one cannot make the header overflow.
    if (!compactHeader)
        fitHeader(); // a longer text may no longer fit
}

void MainWindow::moreMenu(QWidget* anchor)
{
    const QString lang = langTip() + QStringLiteral(" · ") + I18n::name(I18n::code());
    const QString account = Store::I().user.name + QStringLiteral(" · ") + T(QStringLiteral("계정 설정"));

    // Put together at each opening, so the account name and the language are the current ones.
    const QList<MenuItem> items = {
        {QStringLiteral("globe"), lang, [this, anchor] { langMenu(anchor); }},
        {QStringLiteral("user"), account, [this] { Dialogs::account(this); }},
        {QStringLiteral("logout"), T(QStringLiteral("로그아웃")), [this] { emit loggedOut(); }},
        {QStringLiteral("refresh"), T(QStringLiteral("지금 동기화")), [this] { syncWithToast(); }},
        {QStringLiteral("bell"), T(QStringLiteral("복습 알림 설정")), [this] { Dialogs::settings(this); }},
        {QStringLiteral("barchart"), T(QStringLiteral("학습 통계 (홈)")), [this] { goHome(); }},
        {QStringLiteral("filetext"), T(QStringLiteral("시험지 만들기")), [this] { Sheet::dialog(this); }},
        {QStringLiteral("sparkles"), T(QStringLiteral("글자 인식(OCR) 안 된 오답 모두 읽기")), [] { Flows::ocrAll(); }},
        {QStringLiteral("sliders"), T(QStringLiteral("설정 (언어 · 하루 목표 · 과목 · 유형)")), [this] { Dialogs::settings(this); }},
        {QStringLiteral("printer"), T(QStringLiteral("현재 목록 인쇄 / PDF")), [this] { Sheet::print(this, printList()); }},
        {QStringLiteral("upload"), T(QStringLiteral(".err 파일로 내보내기 / 공유")), [this] { ErrFile::exportDialog(this); }},
        {QStringLiteral("folderopen"), T(QStringLiteral(".err 파일 불러오기")), [this] { ErrFile::importDialog(this); }},
        {QStringLiteral("keyboard"), T(QStringLiteral("단축키")), [this] { Dialogs::shortcuts(this); }},
        {QStringLiteral("filetext"), T(QStringLiteral("이용약관 · 개인정보 처리방침")),
         [] {
             // The page name is appended directly, so the base address has to end in a slash.
             QDesktopServices::openUrl(QUrl(Api::base() + QStringLiteral("terms.php?lang=") + I18n::code()));
         }},
    };
    popMenu(anchor, items);
}

QList<Item> MainWindow::printList() const
{
    // The dashboard is listed afresh from the store; other views print by the ids of the last
    // rebuild, which is what the page shows.
    if (state.view == QLatin1String("home"))
        return visibleItems();
    QList<Item> out;
    for (const QString& id : state.ids) {
        // An item deleted since that rebuild is skipped.
        if (const Item* it = Store::I().item(id))
            out.append(*it);
    }
    return out;
}

void MainWindow::langMenu(QWidget* anchor)
{
    // The window only announces the change; whoever receives the signal has to act on it.
    popLangMenu(anchor, [this] { emit langChanged(); });
}

// Adds up the width the header needs with all labels showing, whichever mode it is in. As the sum
// does not depend on the mode, the header cannot flip back and forth at one width.
void MainWindow::fitHeader()
{
    // The cast relies on buildHeader() giving the header a QHBoxLayout.
    auto* lay = static_cast<QHBoxLayout*>(header->layout());
    const QMargins m = lay->contentsMargins();
    int need = m.left() + m.right();
    int items = 0;
    for (int i = 0; i < lay->count(); ++i) {
        QWidget* w = lay->itemAt(i)->widget();
        // The stretch has no widget and adds neither width nor a gap.
        if (!w)
            continue;
        ++items;
        auto* b = qobject_cast<QPushButton*>(w);
        if (b && headBtns.contains(b))
            need += labelledWidth(b);
        else if (w->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag)
            need += w->minimumWidth(); // the search field gives way first
        else
            need += w->sizeHint().width();
    }
    // One gap fewer than widgets: the 11 of buildHeader() give 10 gaps of 8, so 80 pixels, besides
    // the 36 of the side margins.
    need += lay->spacing() * std::max(0, items - 1);
    const bool compact = width() < need; // the header spans the window
    // showLabel() sets the minimum width of 34, so a first button without it has not been through
    // showLabel() yet. The first call therefore goes on even when the mode is unchanged.
    if (compact == compactHeader && !headBtns.isEmpty() && headBtns.first()->minimumWidth() == 34)
        return;
    compactHeader = compact;
    for (QPushButton* b : headBtns)
        showLabel(b, compact);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The header exists by now: the constructor's resize() comes before it is built, but Qt holds
    // that event back until the window is shown.
    fitHeader();
    // The dashboard's layout follows the width: rebuild once the resizing has settled.
    if (state.view == QLatin1String("home"))
        renderTimer.start(120);
}
