// The photo editor's dialog: layout, shared state, geometry changes, tabs and the
// done step. The canvas and the four panels live in files of their own.
#include "capture/editor.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdlib>

#include "app/guard.h"
#include "app/i18n.h"
#include "app/msgbox.h"
#include "app/theme.h"
#include "app/toast.h"
#include "app/widgets.h"
#include "capture/editordlg.h"

namespace {

// The wait cursor for the length of a blocking step.
struct WaitCursor
{
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// A styled frame holding one row of widgets.
QHBoxLayout* frameRow(QFrame* f, const QString& cls, int spacing, const QMargins& margins)
{
    f->setProperty("cls", cls);
    QHBoxLayout* h = row(spacing);
    f->setLayout(h);
    h->setContentsMargins(margins);
    return h;
}

} // namespace

const QStringList& EditorDlg::tabOrder()
{
    static const QStringList order{QStringLiteral("crop"), QStringLiteral("flat"), QStringLiteral("scan"),
                                   QStringLiteral("draw")};
    return order;
}

EditorDlg::EditorDlg(QWidget* parent, const QImage& image, const QImage& origImage, bool scan, const QString& title,
                     const QString& doneText)
    : QDialog(parent)
{
    setWindowTitle(title);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    mode = scan ? QStringLiteral("scan") : QStringLiteral("orig");
    params.cleanColor = scan;
    base = image;
    orig = origImage.isNull() ? image : origImage;
    tab = QStringLiteral("crop");
    tool = QStringLiteral("pen");
    color = QColor(QStringLiteral("#e53935"));
    filterTimer.setSingleShot(true);
    filterTimer.setInterval(0);
    connect(&filterTimer, &QTimer::timeout, this, [this] { refilter(); });
    flatTimer.setSingleShot(true);
    flatTimer.setInterval(20);
    connect(&flatTimer, &QTimer::timeout, this, [this] { runFlat(); });

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto* top = new QFrame;
    QHBoxLayout* tr = frameRow(top, QStringLiteral("edtop"), 8, QMargins(16, 10, 16, 10));
    QPushButton* cancel = mkBtn(T(QStringLiteral("취소")));
    QLabel* name = mkLabel(title);
    name->setStyleSheet(QStringLiteral("font-size:15px;font-weight:700;margin-left:6px;"));
    QPushButton* reset = mkBtn(T(QStringLiteral("원본으로")), QStringLiteral("rotccw"));
    doneLabel = doneText.isEmpty() ? T(QStringLiteral("완료")) : doneText;
    doneBtn = mkBtn(doneLabel, {}, QStringLiteral("pri"));
    tr->addWidget(cancel);
    tr->addWidget(name);
    tr->addStretch(1);
    tr->addWidget(reset);
    tr->addWidget(doneBtn);
    v->addWidget(top);

    auto* body = new QWidget;
    auto* h = new QHBoxLayout(body);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    stage = new Stage(this);
    h->addWidget(stage, 1);

    auto* panel = new QFrame;
    panel->setProperty("cls", QStringLiteral("edpanel"));
    panel->setFixedWidth(330);
    auto* pv = new QVBoxLayout(panel);
    pv->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("edp"));
    inner->setStyleSheet(QStringLiteral("#edp{background:%1;}").arg(Theme::P().card.name()));
    auto* iv = new QVBoxLayout(inner);
    iv->setContentsMargins(16, 16, 16, 16);
    iv->setSpacing(14);

    auto* tabs = new QFrame;
    QHBoxLayout* tb = frameRow(tabs, QStringLiteral("tabs"), 3, QMargins(3, 3, 3, 3));
    const QList<std::pair<QString, QString>> tabDefs{{QStringLiteral("crop"), T(QStringLiteral("자르기"))},
                                                     {QStringLiteral("flatten"), T(QStringLiteral("펴기"))},
                                                     {QStringLiteral("sparkles"), T(QStringLiteral("스캔"))},
                                                     {QStringLiteral("pen"), T(QStringLiteral("그리기"))}};
    for (int i = 0; i < tabOrder().size(); ++i) {
        const QString tabName = tabOrder()[i];
        QPushButton* b = mkBtn(tabDefs[i].second, tabDefs[i].first, QStringLiteral("tab"));
        b->setIconSize(QSize(15, 15));
        tb->addWidget(b, 1);
        tabBtns.insert(tabName, b);
        connect(b, &QPushButton::clicked, this, [this, tabName] { setTab(tabName); });
    }
    iv->addWidget(tabs);

    stack = new QStackedWidget;
    stack->addWidget(buildCrop());
    stack->addWidget(buildFlat());
    stack->addWidget(buildScan());
    stack->addWidget(buildDraw());
    iv->addWidget(stack);
    iv->addStretch(1);
    scroll->setWidget(inner);
    pv->addWidget(scroll);
    h->addWidget(panel);
    v->addWidget(body, 1);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(reset, &QPushButton::clicked, this, [this] { resetAll(); });
    connect(doneBtn, &QPushButton::clicked, this, [this] { finish(); });

    setBase(base);
    syncScan();
    syncDraw();
    setTab(QStringLiteral("crop"));

    // The size the window comes back to when it is no longer maximised.
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen)
        setGeometry(screen->availableGeometry().adjusted(20, 30, -20, -20));
}

void EditorDlg::setBase(const QImage& image)
{
    base = image.convertToFormat(QImage::Format_RGB32);
    strokes.clear();
    liveStroke.reset();
    drag.reset();
    tilt = 0;
    if (tiltRng)
        tiltRng->setValue(0);
    crop = QRectF(0, 0, base.width(), base.height());
    ratio = 0;
    if (ratioBox)
        ratioBox->setCurrentIndex(0);
    quad.reset();
    if (tab == QLatin1String("flat"))
        quad = Img::flatQuad(base.width(), base.height(), 0);
    work = Img::scaleTo(base, 1400);
    cache = Img::Cache();
    blankInk();
    preview = Img::applyFilter(work, mode, params, cache);
    if (stage)
        stage->update();
}

void EditorDlg::blankInk()
{
    // Transparent premultiplied pixels are all zero bits: zeroed memory stands for
    // them without writing the whole layer, which on a 12 MP photo costs more than
    // the turn it follows.
    const qsizetype bpl = qsizetype(base.width()) * 4;
    void* bits = base.isNull() ? nullptr : std::calloc(size_t(bpl) * size_t(base.height()), 1);
    if (bits)
        ink = QImage(static_cast<uchar*>(bits), base.width(), base.height(), bpl,
                     QImage::Format_ARGB32_Premultiplied, [](void* p) { std::free(p); }, bits);
    else
        ink = QImage();
    if (ink.isNull()) {
        std::free(bits);
        ink = QImage(base.size(), QImage::Format_ARGB32_Premultiplied);
        ink.fill(Qt::transparent);
    }
    inkPix = QPixmap();
}

bool EditorDlg::geom(const std::function<QImage(const QImage&)>& fn)
{
    if (!strokes.isEmpty()) {
        SessionGuard g(this);
        const bool yes =
            confirmBox(this, T(QStringLiteral("그리기 내용이 초기화됩니다. 계속할까요?")), BoxDefault::Cancel);
        if (!g.ok() || !yes)
            return false;
    }
    QImage img;
    {
        WaitCursor wait;
        img = fn(base);
    }
    // A transform that yields nothing must not leave the editor without a photo.
    if (img.isNull())
        return false;
    setBase(img);
    return true;
}

void EditorDlg::setTab(const QString& name)
{
    tab = name;
    for (auto it = tabBtns.begin(); it != tabBtns.end(); ++it)
        setKind(it.value(), it.key() == tab ? QStringLiteral("tabon") : QStringLiteral("tab"));
    stack->setCurrentIndex(std::max<qsizetype>(0, tabOrder().indexOf(name)));
    stage->setCursor(name == QLatin1String("draw") ? Qt::CrossCursor : Qt::ArrowCursor);
    if (name == QLatin1String("flat") && !quad) {
        const Img::Detected d = Img::detectQuad(base);
        quad = d.quad;
        toast(d.found ? T(QStringLiteral("종이를 찾았어요. 모서리 점을 확인해 맞춰 보세요"))
                      : T(QStringLiteral("종이를 찾지 못했어요. 모서리 점을 직접 맞춰 주세요")),
              this);
    }
    stage->update();
}

void EditorDlg::refilter()
{
    preview = Img::applyFilter(work, mode, params, cache);
    stage->update();
}

void EditorDlg::resetAll()
{
    SessionGuard g(this);
    const bool yes =
        confirmBox(this, T(QStringLiteral("모든 편집을 버리고 원본으로 되돌릴까요?")), BoxDefault::Cancel);
    if (!g.ok() || !yes)
        return;
    mode = QStringLiteral("orig");
    params = Img::Params();
    setCurved(false);
    setBase(orig);
    syncScan();
    syncDraw();
}

bool EditorDlg::finish()
{
    const QPointer<EditorDlg> self(this);
    // A flatten still waiting on its timer belongs before the render, not inside it.
    if (flatTimer.isActive()) {
        runFlat();
        if (!self)
            return false;
    }
    // Disabling the focused button hands the focus on; a refusal gives it back.
    const bool hadFocus = doneBtn->hasFocus();
    doneBtn->setEnabled(false);
    doneBtn->setText(noMnemonic(T(QStringLiteral("처리 중…"))));
    std::optional<EditResult> made;
    {
        WaitCursor wait;
        // Lets the button show its new text; clicks and keys stay queued so nothing
        // (an undo, Esc) changes the state under the render.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (!self)
            return false;

        // The preview's cache belongs to the working image, never to the base.
        Img::Cache fresh;
        QImage filtered = Img::applyFilter(base, mode, params, fresh);
        QImage out;
        if (filtered.size() == base.size() && filtered.format() == QImage::Format_RGB32) {
            // Moved, not shared: painting the ink on a shared image would copy it first.
            out = std::move(filtered);
        } else {
            out = QImage(base.size(), QImage::Format_RGB32);
            out.fill(Qt::white);
            QPainter p(&out);
            p.drawImage(0, 0, filtered);
        }
        if (!strokes.isEmpty()) {
            QPainter p(&out);
            p.drawImage(0, 0, ink);
        }
        QFuture<QByteArray> thumb = QtConcurrent::run([out] { return Img::thumb(out); });
        const QByteArray jpeg = Img::jpeg(out, 90);
        const QByteArray th = thumb.result();
        if (!jpeg.isEmpty() && !th.isEmpty() && !out.isNull())
            made = EditResult{jpeg, th, out};
    }
    if (!made) {
        // An empty photo would reach the item as a broken image: stay here instead.
        doneBtn->setText(noMnemonic(doneLabel));
        doneBtn->setEnabled(true);
        if (hadFocus)
            doneBtn->setFocus(Qt::OtherFocusReason);
        toast(T(QStringLiteral("사진을 만들지 못했어요. 다시 시도해 주세요")), this);
        return false;
    }
    result = std::move(made);
    accept();
    return true;
}

void EditorDlg::keyPressEvent(QKeyEvent* e)
{
    if (e->matches(QKeySequence::Cancel)) {
        e->accept();
        SessionGuard g(this);
        const bool yes = confirmBox(this, T(QStringLiteral("편집을 취소할까요?")), BoxDefault::Cancel);
        if (g.ok() && yes)
            reject();
        return;
    }
    if (e->matches(QKeySequence::Undo) && !strokes.isEmpty()) {
        undo();
        return;
    }
    QDialog::keyPressEvent(e);
}

std::optional<EditResult> Editor::run(QWidget* parent, const QImage& image, const QImage& orig, bool scan,
                                      const QString& title, const QString& doneText)
{
    if (image.isNull()) {
        toast(T(QStringLiteral("이미지를 열 수 없어요")), parent);
        return std::nullopt;
    }
    SessionGuard g(parent);
    // On the heap: the parent window may be torn down while the editor runs, and it
    // deletes its children.
    QPointer<EditorDlg> d = new EditorDlg(parent, image, orig, scan, title, doneText);
    // Maximised through the state exec() shows it with: a dialog already shown by
    // showMaximized() would not become modal.
    d->setWindowState(d->windowState() | Qt::WindowMaximized);
    d->exec();
    if (!d)
        return std::nullopt;
    std::optional<EditResult> r = std::move(d->result);
    delete d;
    if (!g.ok())
        return std::nullopt;
    return r;
}
