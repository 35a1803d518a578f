// Renders the look to PNG files for review: every icon, the logo and the widget
// builders, in the light and the dark palette; with --langs, the windows in English,
// German, Thai, Hindi and Arabic (or the languages listed) instead.
//   vemra-gallery [output folder] [--langs [en,de,...]]   (QT_QPA_PLATFORM=offscreen on a headless machine)
// It runs in a private home: its sample notebook and language never reach the user's own.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QMainWindow>
#include <QMenu>
#include <QTimer>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cstdio>

#include "app/dlg.h"
#include "app/flowlayout.h"
#include "app/imageview.h"
#include "app/msgbox.h"
#include "app/popmenu.h"
#include "app/theme.h"
#include "app/toast.h"
#include "app/widgets.h"
#include "app/wrapfix.h"
#include "capture/editordlg.h"
#include "data/models.h"
#include "data/store.h"
#include "data/times.h"

namespace {

// Output folder without a trailing slash. main() sets it and creates the folder before anything is
// drawn, since save() only joins the path.
QString g_out;

// Name comes without folder or extension. A failed write is reported on stderr and the run goes on
// with the next picture.
void save(const QImage& img, const QString& name)
{
    const QString path = g_out + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!img.save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// For top-level widgets that are not on screen yet. The size is fitted first, then the widget is
// shown and pending events are run, so that layout and style are applied before the grab. The
// widget stays open and still belongs to the caller.
void save(QWidget* w, const QString& name)
{
    w->adjustSize();
    w->show();
    QCoreApplication::processEvents();
    save(w->grab().toImage(), name);
}

// All icons in a grid, at 24 px and at ratio 2, with the filled look in a second cell.
void icons(const QString& suffix)
{
    const Palette& p = Theme::P();
    const QStringList names = Theme::iconNames();
    const int cols = 8, cw = 120, ch = 96;
    // Rounds up, so a last row that is not full still gets its height: 17 names in 8 columns give
    // 24 / 8 = 3 rows.
    const int rows = int((names.size() + cols - 1) / cols);
    QImage img(cols * cw, rows * ch, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(1);
    img.fill(p.bg);
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing);
    g.setFont(Theme::font(11, 500));
    for (int i = 0; i < names.size(); ++i) {
        // Fills row by row: icon 10 goes to column 2 of row 1, at x 240 and y 96.
        const int x = (i % cols) * cw, y = (i / cols) * ch;
        g.setPen(Qt::NoPen);
        g.setBrush(p.card);
        g.drawRoundedRect(QRectF(x + 4, y + 4, cw - 8, ch - 8), 10, 10);
        // Three versions of the icon side by side: 24 px with no colour passed, 24 px in the
        // accent colour and 18 px in the muted one. They end at 38, 86 and 110, inside the card's
        // right edge at 116.
        g.drawPixmap(x + 14, y + 12, Theme::pix(names[i], 24, QColor(), false, 2));
        g.drawPixmap(x + 62, y + 12, Theme::pix(names[i], 24, p.ac, false, 1));
        g.drawPixmap(x + 92, y + 12, Theme::pix(names[i], 18, p.sub, false, 1));
        g.setPen(p.sub);
        g.drawText(QRect(x, y + 66, cw, 20), Qt::AlignCenter, names[i]);
    }
    // Ends the painting before the image is handed on, so no painter is still active on it while
    // it is written.
    g.end();
    save(img, QStringLiteral("icons-") + suffix);
}

// The same glyphs large, to check their drawing.
void iconsLarge()
{
    // Each 64 px glyph sits in an 84 px cell, which leaves 10 px on every side. The sheet is
    // always white, so main() draws it once, under the light palette.
    const QStringList names = Theme::iconNames();
    const int cols = 11, cell = 84;
    const int rows = int((names.size() + cols - 1) / cols);
    QImage img(cols * cell, rows * cell, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter g(&img);
    for (int i = 0; i < names.size(); ++i)
        g.drawPixmap((i % cols) * cell + 10, (i / cols) * cell + 10, Theme::pix(names[i], 64, QColor(), false, 1));
    g.end();
    save(img, QStringLiteral("icons-large"));
}

void logos()
{
    QImage img(760, 280, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter g(&img);
    int x = 10;
    // The step grows with the logo, its size plus a gap of 12: x runs 10, 38, 74, 118, 178, 254,
    // 394. The last one ends at 650 across and 266 down, within the 760 by 280 sheet.
    for (const int s : {16, 24, 32, 48, 64, 128, 256}) {
        g.drawPixmap(x, 10, Theme::logoPix(s, 1));
        x += s + 12;
    }
    g.end();
    save(img, QStringLiteral("logo"));
    save(Theme::logoPix(64, 2).toImage(), QStringLiteral("logo-64@2x"));
}

// Returns a widget without a parent. builders() puts it into the page's layout, which makes the
// page its owner; labels() and pieces() work the same way.
QWidget* buttons()
{
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setSpacing(10);
    const QStringList kinds{QString(), QStringLiteral("pri"), QStringLiteral("bad"), QStringLiteral("ok"),
                            QStringLiteral("on"), QStringLiteral("flat"), QStringLiteral("link"),
                            QStringLiteral("lang")};
    auto* r1 = row(8);
    // Each button carries the name of its own kind, so a look in the picture can be traced to its
    // string. The default kind is an empty string and needs a real word instead.
    for (const QString& k : kinds)
        r1->addWidget(mkBtn(k.isEmpty() ? QStringLiteral("저장") : k, QStringLiteral("save"), k));
    v->addLayout(r1);
    auto* r2 = row(8);
    r2->addWidget(mkBtn(QStringLiteral("사진 가져오기"), QStringLiteral("plus"), QStringLiteral("pri"), true));
    r2->addWidget(mkBtn(QStringLiteral("삭제"), QStringLiteral("trash"), QStringLiteral("bad"), true));
    r2->addWidget(mkBtn(QStringLiteral("수학"), {}, QStringLiteral("chip")));
    r2->addWidget(mkBtn(QStringLiteral("전체"), {}, QStringLiteral("chipon")));
    r2->addWidget(iconBtn(QStringLiteral("more"), QStringLiteral("더 보기")));
    r2->addWidget(iconBtn(QStringLiteral("x"), QStringLiteral("닫기"), true));
    r2->addWidget(mkBtn(QStringLiteral("Google로 계속하기"), {}, QStringLiteral("google")));
    // Disabled buttons appear in two kinds, the primary and the default one, as each has its own
    // colours to lose.
    auto* off = mkBtn(QStringLiteral("사용 불가"), QStringLiteral("check"), QStringLiteral("pri"));
    off->setEnabled(false);
    r2->addWidget(off);
    auto* off2 = mkBtn(QStringLiteral("사용 불가"), QStringLiteral("check"));
    off2->setEnabled(false);
    r2->addWidget(off2);
    r2->addStretch(1);
    v->addLayout(r2);
    auto* tabs = new QFrame;
    // Qt matches property selectors of a style sheet when it polishes a widget, so the property is
    // set before the page is first shown. A later change would need the widget polished again.
    tabs->setProperty("cls", QStringLiteral("tabs"));
    auto* tr = new QHBoxLayout(tabs);
    tr->setContentsMargins(4, 4, 4, 4);
    tr->addWidget(mkBtn(QStringLiteral("자르기"), QStringLiteral("crop"), QStringLiteral("tabon")));
    tr->addWidget(mkBtn(QStringLiteral("펴기"), QStringLiteral("flatten"), QStringLiteral("tab")));
    tr->addWidget(mkBtn(QStringLiteral("스캔"), QStringLiteral("sparkles"), QStringLiteral("tab")));
    tr->addWidget(mkBtn(QStringLiteral("그리기"), QStringLiteral("pen"), QStringLiteral("tab")));
    auto* r3 = row(8);
    r3->addWidget(tabs);
    // Neither button gets text or an icon, so the background set here is what makes the shape and
    // its "on" state visible.
    for (const QString& k : {QStringLiteral("sw"), QStringLiteral("swon")}) {
        auto* s = mkBtn({}, {}, k);
        s->setStyleSheet(QStringLiteral("background:#e0459a;"));
        r3->addWidget(s);
    }
    r3->addStretch(1);
    v->addLayout(r3);
    return w;
}

QWidget* labels()
{
    auto* w = new QWidget;
    auto* g = new QGridLayout(w);
    g->setSpacing(10);
    const QStringList classes{QStringLiteral("h2"),     QStringLiteral("h3"),      QStringLiteral("sub"),
                              QStringLiteral("hint"),   QStringLiteral("fl"),      QStringLiteral("sec"),
                              QStringLiteral("cnt"),    QStringLiteral("memo"),    QStringLiteral("insight"),
                              QStringLiteral("msgok"),  QStringLiteral("msgerr"),  QStringLiteral("kbd"),
                              QStringLiteral("practice")};
    int i = 0;
    // Class name on the left, the same sentence in that class on the right, so that only the style
    // differs from row to row. The counter i lives on after the loop to place the extra rows.
    for (const QString& c : classes) {
        g->addWidget(mkLabel(c, QStringLiteral("hint")), i, 0);
        g->addWidget(mkLabel(QStringLiteral("다음 복습까지 3일 남았어요 · 오답 노트"), c), i, 1);
        ++i;
    }
    g->addWidget(mkLabel(QStringLiteral("plain"), QStringLiteral("hint")), i, 0);
    // The sample holds markup on purpose. Its own wording says the tags are to appear as typed, so
    // bold text in the picture would mean the label had read them as rich text.
    g->addWidget(mkLabel(QStringLiteral("<b>굵게?</b> 그대로 보여요")), i, 1);
    ++i;
    // Scripts of the other interface languages.
    g->addWidget(mkLabel(QStringLiteral("scripts"), QStringLiteral("hint")), i, 0);
    g->addWidget(mkLabel(QStringLiteral("日本語 · 简体中文 · 繁體中文 · Русский · Українська · Tiếng Việt · ภาษาไทย · "
                                        "हिन्दी · العربية")),
                 i, 1);
    return w;
}

QWidget* pieces()
{
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setSpacing(12);
    auto* tags = row(6);
    // The subject is the key for the colour and normally also the text. An empty one gets a
    // readable label, while its colour is still looked up by the empty subject.
    for (const QString& s : {QStringLiteral("국어"), QStringLiteral("수학"), QStringLiteral("영어"),
                             QStringLiteral("과학"), QStringLiteral("사회"), QStringLiteral("한국사"),
                             QStringLiteral("기타"), QStringLiteral("")})
        tags->addWidget(new Tag(s.isEmpty() ? QStringLiteral("미분류") : s, Theme::subjColor(s)));
    tags->addStretch(1);
    v->addLayout(tags);

    auto* stars = row(12);
    // Six labels, since a rating of 0 has a picture of its own to check.
    for (int n = 0; n <= 5; ++n)
        stars->addWidget(starsLabel(n));
    auto* big = new QLabel;
    big->setPixmap(starsPix(3, 20));
    stars->addWidget(big);
    // A default item beside one set three days ahead, 3 * 86400000 ms, so the badge is drawn both
    // with and without a review date.
    Item due;
    Item later;
    later.nextReview = nowMs() + 3 * 86400000LL;
    later.status = QStringLiteral("learning");
    stars->addWidget(dueBadge(due));
    stars->addWidget(dueBadge(later));
    stars->addStretch(1);
    v->addLayout(stars);

    auto* forms = row(12);
    // The options are pairs of stored value and shown text. The last argument picks the current
    // one by value, so "ma" selects 수학.
    forms->addWidget(field(QStringLiteral("과목"),
                           combo({{QStringLiteral("ko"), QStringLiteral("국어")}, {QStringLiteral("ma"), QStringLiteral("수학")}},
                                 QStringLiteral("ma"))));
    auto* title = new QLineEdit(QStringLiteral("이차방정식 근의 공식"));
    forms->addWidget(field(QStringLiteral("제목"), title));
    auto* search = new QLineEdit;
    search->setProperty("cls", QStringLiteral("search"));
    search->setPlaceholderText(QStringLiteral("검색"));
    forms->addWidget(field(QStringLiteral("검색"), search));
    v->addLayout(forms);

    // Check boxes and radio buttons each appear once on and once off, because the two states are
    // drawn differently.
    auto* checks = row(16);
    auto* cb = new QCheckBox(QStringLiteral("알림 켜기"));
    cb->setChecked(true);
    checks->addWidget(cb);
    checks->addWidget(new QCheckBox(QStringLiteral("꺼짐")));
    auto* rb = new QRadioButton(QStringLiteral("선택됨"));
    rb->setChecked(true);
    checks->addWidget(rb);
    checks->addWidget(new QRadioButton(QStringLiteral("선택 안 됨")));
    auto* sl = new QSlider(Qt::Horizontal);
    sl->setValue(60);
    sl->setMinimumWidth(140);
    checks->addWidget(sl);
    auto* pb = new QProgressBar;
    pb->setValue(45);
    pb->setTextVisible(false);
    pb->setMinimumWidth(140);
    checks->addWidget(pb);
    checks->addStretch(1);
    v->addLayout(checks);

    auto* memo = new QTextEdit(QStringLiteral("메모: 판별식을 먼저 확인하기"));
    memo->setFixedHeight(70);
    v->addWidget(memo);

    auto* frames = row(10);
    // Every frame has the same fixed size and shows its class name, so only border, fill and
    // corner differ between them.
    for (const QString& c : {QStringLiteral("panel"), QStringLiteral("card"), QStringLiteral("selbar"),
                             QStringLiteral("memo"), QStringLiteral("imgbox"), QStringLiteral("authcard")}) {
        auto* f = new QFrame;
        f->setProperty("cls", c);
        f->setFixedSize(110, 60);
        auto* fl = new QVBoxLayout(f);
        fl->addWidget(mkLabel(c, QStringLiteral("sub")));
        frames->addWidget(f);
    }
    frames->addStretch(1);
    v->addLayout(frames);
    return w;
}

void builders(const QString& suffix)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    // Tells Qt to paint the style sheet's background on this plain container, so that the grab
    // shows the page colour behind the widgets.
    page->setAttribute(Qt::WA_StyledBackground);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(18);
    v->addWidget(buttons());
    v->addWidget(labels());
    v->addWidget(pieces());
    page->resize(1000, 10);
    save(page, QStringLiteral("builders-") + suffix);
    // The page has no parent, so it is deleted by hand. The three sections go with it, as its
    // layout made them its children.
    delete page;
}

// Grabs the modal dialog or pop-up that opens next, then closes it.
void grabNext(const QString& name)
{
    // The name is captured by value: grabNext() has long returned when the timer fires.
    QTimer::singleShot(50, qApp, [name] {
        // The pop-up is asked for first, so a menu opened above a modal dialog would be the one
        // pictured.
        QWidget* w = QApplication::activePopupWidget();
        if (!w)
            w = QApplication::activeModalWidget();
        if (!w)
            return;
        save(w->grab().toImage(), name);
        w->close();
    });
}

QImage samplePhoto()
{
    QImage img(800, 560, QImage::Format_RGB32);
    img.fill(QColor(0xfbfaf4));
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QColor(0x333333));
    g.setFont(Theme::font(30, 700));
    g.drawText(40, 70, QStringLiteral("12. 이차방정식 x² − 5x + 6 = 0 의 두 근의 합은?"));
    g.setFont(Theme::font(26, 400));
    const QStringList choices{QStringLiteral("① 2"), QStringLiteral("② 3"), QStringLiteral("③ 5"),
                              QStringLiteral("④ 6"), QStringLiteral("⑤ 11")};
    for (int i = 0; i < choices.size(); ++i)
        g.drawText(70, 150 + i * 70, choices[i]);
    g.setPen(QPen(QColor(0xd03a4a), 4));
    // Rings the third choice: its baseline is 150 + 2 * 70 = 290 and its text starts at x 70,
    // while the circle spans 58 to 118 across and 250 to 310 down.
    g.drawEllipse(QPoint(88, 280), 30, 30);
    return img;
}

// Takes the pictures of whole windows: a dialog, the two message boxes, a main window with a
// toast, and a menu. Replaces the store's folders with samples, which is harmless only because
// main() has moved the data folders to a temporary home.
void kit(const QString& suffix)
{
    {
        // The block ends the dialog's life before the message boxes open, so it cannot be mistaken
        // for the active modal window by grabNext().
        Dlg d(nullptr, QStringLiteral("폴더 이동"), QStringLiteral("folder"), 440);
        d.body->addWidget(mkLabel(QStringLiteral("선택한 문제 3개를 옮길 폴더를 고르세요."), QStringLiteral("hint")));
        auto folder = [](const char* id, const char* name, const char* parent) {
            Folder f;
            f.id = QString::fromUtf8(id);
            f.name = QString::fromUtf8(name);
            f.parentId = QString::fromUtf8(parent);
            return f;
        };
        // Set before folderOpts() is called, which takes no arguments and builds its options from
        // the store. The tree is three levels deep, m, f and q, and q stands last in the list,
        // away from its parent, to exercise the ordering.
        Store::I().folders = {folder("m", "수학", ""), folder("f", "함수", "m"), folder("e", "영어", ""),
                              folder("g", "문법", "e"), folder("q", "이차함수", "f")};
        QComboBox* target = combo(folderOpts(), QStringLiteral("q"));
        d.body->addWidget(field(QStringLiteral("폴더"), target));
        auto* list = new QLabel;
        QStringList lines;
        // A closed combo box shows just its current entry, so all its texts are repeated in a
        // label to get them into the picture.
        for (int i = 0; i < target->count(); ++i)
            lines << target->itemText(i);
        list->setText(lines.join(QLatin1Char('\n')));
        d.body->addWidget(list);
        auto* chips = new QWidget;
        auto* flow = new FlowLayout(chips, 6, 6);
        // Eight chips are too many for one line of a 440 px dialog, which makes the flow layout
        // wrap.
        for (const QString& t : {QStringLiteral("근의 공식"), QStringLiteral("판별식"), QStringLiteral("계산 실수"),
                                 QStringLiteral("시간 부족"), QStringLiteral("헷갈림(찍음)"), QStringLiteral("문제 오독"),
                                 QStringLiteral("개념 부족"), QStringLiteral("기타")})
            flow->addWidget(new Tag(t, Theme::subjColor(t)));
        d.body->addWidget(chips);
        d.buttons()->addWidget(mkBtn(QStringLiteral("취소")));
        d.buttons()->addWidget(mkBtn(QStringLiteral("이동"), QStringLiteral("check"), QStringLiteral("pri")));
        // Shown and not executed: exec() would block here, while show() returns and the grab can
        // follow directly.
        d.show();
        QCoreApplication::processEvents();
        save(d.grab().toImage(), QStringLiteral("dialog-") + suffix);
    }
    // Each box blocks until it is closed, so its grab is scheduled on the line before. The answers
    // of the boxes are not used.
    grabNext(QStringLiteral("confirm-") + suffix);
    confirmBox(nullptr, QStringLiteral("이 문제를 삭제할까요? 사진과 메모도 함께 지워지고 되돌릴 수 없어요."));
    grabNext(QStringLiteral("prompt-") + suffix);
    promptBox(nullptr, QStringLiteral("새 폴더 이름"), QStringLiteral("수학 모의고사"));

    QMainWindow win;
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(20, 20, 20, 20);
    auto* more = iconBtn(QStringLiteral("more"), QStringLiteral("더 보기"));
    auto* top = row(12);
    top->addWidget(more);
    top->addStretch(1);
    v->addLayout(top);
    auto* photo = new ImageBox(nullptr, true);
    photo->setImage(samplePhoto());
    photo->setBoxMaxHeight(260);
    auto* empty = new ImageBox;
    empty->view->setPlaceholder(QStringLiteral("사진이 없어요"));
    auto* boxes = row(12);
    // Stretch 2 to 1: the box with the photo gets twice the width of the empty one, which shows
    // its placeholder.
    boxes->addWidget(photo, 2);
    boxes->addWidget(empty, 1);
    v->addLayout(boxes);
    v->addStretch(1);
    win.setCentralWidget(page);
    win.resize(760, 420);
    win.show();
    QCoreApplication::processEvents();
    // The toast is laid over a window that is already shown and laid out. Events are run once more
    // after it, so that it is painted before the grab.
    toast(QStringLiteral("문제 3개를 '수학' 폴더로 옮겼어요"), &win);
    QCoreApplication::processEvents();
    save(win.grab().toImage(), QStringLiteral("window-") + suffix);

    // The menu hangs on the "more" button, which win owns, so it has to be pictured while win is
    // still in scope.
    grabNext(QStringLiteral("menu-") + suffix);
    popMenu(more, {{QStringLiteral("edit"), QStringLiteral("수정"), {}, false},
                   {QStringLiteral("folder"), QStringLiteral("폴더로 이동"), {}, false},
                   {QStringLiteral("repeat"), QStringLiteral("지금 복습"), {}, false},
                   {QString(), QString(), {}, false},
                   {QString(), QStringLiteral("최신순"), {}, true},
                   {QString(), QStringLiteral("오래된순"), {}, false},
                   {QString(), QString(), {}, false},
                   {QStringLiteral("trash"), QStringLiteral("삭제"), {}, false}});
}

// The photo editor on each of its tabs, with a crop frame, a quad and some ink.
void editor(const QString& suffix)
{
    // One dialog serves all tabs, and what is set on it stays from one tab to the next. It is
    // shown without exec(), so the code can change its state between grabs.
    EditorDlg d(nullptr, samplePhoto(), {}, true, QStringLiteral("문제 사진 편집"), {});
    d.resize(1200, 760);
    d.show();
    QCoreApplication::processEvents();
    // The frame ends at 730 by 440, inside the 800 by 560 photo, so a margin remains outside it on
    // every side.
    d.crop = QRectF(30, 20, 700, 420);
    Stroke hl;
    hl.kind = QStringLiteral("hl");
    hl.color = QColor(QStringLiteral("#ffd400"));
    hl.opacity = 0.38;
    hl.width = 22;
    // A straight stroke of two points at y 60, across the question text, whose baseline is at 70.
    // The low opacity lets the text show through.
    hl.pts = {QPointF(40, 60), QPointF(760, 60)};
    d.addStroke(hl);
    Stroke pen;
    pen.kind = QStringLiteral("pen");
    pen.color = QColor(QStringLiteral("#e53935"));
    // Down to the right and then up further: the three points draw a tick mark.
    pen.pts = {QPointF(560, 200), QPointF(620, 260), QPointF(700, 150)};
    d.addStroke(pen);
    // The crop and the strokes are in place before the loop, so every tab's picture is taken from
    // the same edited state.
    for (const QString& tab : EditorDlg::tabOrder()) {
        d.setTab(tab);
        // The box is ticked before pt[4] gets its value. setChecked() runs its connected slots at
        // once, so whatever they do to the points comes first and cannot overwrite the bend set
        // here.
        if (tab == QLatin1String("flat")) {
            d.curvedBox->setChecked(true);
            d.quad->pt[4] = QPointF(0, -18);
        }
        QCoreApplication::processEvents();
        save(d.grab().toImage(), QStringLiteral("editor-%1-%2").arg(tab, suffix));
    }
}

} // namespace

// Declared outside the unnamed namespace, because inside it the name would be local to this source
// file and could not be linked to a definition elsewhere.
void languageShots(const QString& out, const QStringList& codes);

int main(int argc, char** argv)
{
    // The first local of main(), so it is destroyed last: the temporary folder is removed after
    // the application object is gone.
    const QTemporaryDir home;
    // Each variable gets a subfolder named after itself. They are set before QApplication exists
    // and before any settings or store path is worked out, since a path read earlier would point
    // into the user's real home.
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(var, QFile::encodeName(home.path() + QLatin1Char('/') + QLatin1String(var)));
    // No request may reach a real service; an unanswered one is what the windows show offline.
    if (qEnvironmentVariableIsEmpty("VEMRA_API_BASE"))
        qputenv("VEMRA_API_BASE", "http://127.0.0.1:9/");
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    // As the program does: wrapped labels get the height their text needs.
    installWrapFix();
    // Arguments arrive in the locale's encoding, hence fromLocal8Bit(). Without an argument the
    // folder "gallery" is made in the current directory.
    g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
    QDir().mkpath(g_out);
    // The switch is looked for in second place only, so the output folder has to be given before
    // it. This branch replaces the gallery and returns before any of it is drawn.
    if (argc > 2 && QByteArray(argv[2]) == "--langs") {
        const QString list = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("en,de,th,hi,ar");
        Theme::apply(false);
        // Empty parts are skipped: "en,,de" gives two codes.
        languageShots(g_out, list.split(QLatin1Char(','), Qt::SkipEmptyParts));
        std::printf("written to %s\n", qPrintable(QDir(g_out).absolutePath()));
        return 0;
    }
    logos();
    Theme::apply(false);
    // Runs after the light palette is applied, since its icons are requested without a colour of
    // their own.
    iconsLarge();
    for (const bool dark : {false, true}) {
        // The palette is switched before any widget of the round is built. The suffix keeps the
        // two rounds apart, as in icons-light.png and icons-dark.png; without it the dark round
        // would overwrite the light one.
        Theme::apply(dark);
        const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
        icons(suffix);
        builders(suffix);
        kit(suffix);
        editor(suffix);
    }
    std::printf("written to %s\n", qPrintable(QDir(g_out).absolutePath()));
    return 0;
}
