// Renders the look to PNG files for review: every icon, the logo and the widget
// builders, in the light and the dark palette.
//   vemra-gallery [output folder]   (run with QT_QPA_PLATFORM=offscreen on a headless machine)
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cstdio>

#include "app/theme.h"
#include "app/widgets.h"
#include "data/models.h"
#include "data/times.h"

namespace {

QString g_out;

void save(const QImage& img, const QString& name)
{
    const QString path = g_out + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!img.save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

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
    const int rows = int((names.size() + cols - 1) / cols);
    QImage img(cols * cw, rows * ch, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(1);
    img.fill(p.bg);
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing);
    g.setFont(Theme::font(11, 500));
    for (int i = 0; i < names.size(); ++i) {
        const int x = (i % cols) * cw, y = (i / cols) * ch;
        g.setPen(Qt::NoPen);
        g.setBrush(p.card);
        g.drawRoundedRect(QRectF(x + 4, y + 4, cw - 8, ch - 8), 10, 10);
        g.drawPixmap(x + 14, y + 12, Theme::pix(names[i], 24, QColor(), false, 2));
        g.drawPixmap(x + 62, y + 12, Theme::pix(names[i], 24, p.ac, false, 1));
        g.drawPixmap(x + 92, y + 12, Theme::pix(names[i], 18, p.sub, false, 1));
        g.setPen(p.sub);
        g.drawText(QRect(x, y + 66, cw, 20), Qt::AlignCenter, names[i]);
    }
    g.end();
    save(img, QStringLiteral("icons-") + suffix);
}

// The same glyphs large, to check their drawing.
void iconsLarge()
{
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
    for (const int s : {16, 24, 32, 48, 64, 128, 256}) {
        g.drawPixmap(x, 10, Theme::logoPix(s, 1));
        x += s + 12;
    }
    g.end();
    save(img, QStringLiteral("logo"));
    save(Theme::logoPix(64, 2).toImage(), QStringLiteral("logo-64@2x"));
}

QWidget* buttons()
{
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setSpacing(10);
    const QStringList kinds{QString(), QStringLiteral("pri"), QStringLiteral("bad"), QStringLiteral("ok"),
                            QStringLiteral("on"), QStringLiteral("flat"), QStringLiteral("link"),
                            QStringLiteral("lang")};
    auto* r1 = row(8);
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
    auto* off = mkBtn(QStringLiteral("사용 불가"), QStringLiteral("check"), QStringLiteral("pri"));
    off->setEnabled(false);
    r2->addWidget(off);
    auto* off2 = mkBtn(QStringLiteral("사용 불가"), QStringLiteral("check"));
    off2->setEnabled(false);
    r2->addWidget(off2);
    r2->addStretch(1);
    v->addLayout(r2);
    auto* tabs = new QFrame;
    tabs->setProperty("cls", QStringLiteral("tabs"));
    auto* tr = new QHBoxLayout(tabs);
    tr->setContentsMargins(4, 4, 4, 4);
    tr->addWidget(mkBtn(QStringLiteral("자르기"), QStringLiteral("crop"), QStringLiteral("tabon")));
    tr->addWidget(mkBtn(QStringLiteral("펴기"), QStringLiteral("flatten"), QStringLiteral("tab")));
    tr->addWidget(mkBtn(QStringLiteral("스캔"), QStringLiteral("sparkles"), QStringLiteral("tab")));
    tr->addWidget(mkBtn(QStringLiteral("그리기"), QStringLiteral("pen"), QStringLiteral("tab")));
    auto* r3 = row(8);
    r3->addWidget(tabs);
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
    for (const QString& c : classes) {
        g->addWidget(mkLabel(c, QStringLiteral("hint")), i, 0);
        g->addWidget(mkLabel(QStringLiteral("다음 복습까지 3일 남았어요 · 오답 노트"), c), i, 1);
        ++i;
    }
    g->addWidget(mkLabel(QStringLiteral("plain"), QStringLiteral("hint")), i, 0);
    g->addWidget(mkLabel(QStringLiteral("<b>굵게?</b> 그대로 보여요")), i, 1);
    return w;
}

QWidget* pieces()
{
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setSpacing(12);
    auto* tags = row(6);
    for (const QString& s : {QStringLiteral("국어"), QStringLiteral("수학"), QStringLiteral("영어"),
                             QStringLiteral("과학"), QStringLiteral("사회"), QStringLiteral("한국사"),
                             QStringLiteral("기타"), QStringLiteral("")})
        tags->addWidget(new Tag(s.isEmpty() ? QStringLiteral("미분류") : s, Theme::subjColor(s)));
    tags->addStretch(1);
    v->addLayout(tags);

    auto* stars = row(12);
    for (int n = 0; n <= 5; ++n)
        stars->addWidget(starsLabel(n));
    auto* big = new QLabel;
    big->setPixmap(starsPix(3, 20));
    stars->addWidget(big);
    Item due;
    Item later;
    later.nextReview = nowMs() + 3 * 86400000LL;
    later.status = QStringLiteral("learning");
    stars->addWidget(dueBadge(due));
    stars->addWidget(dueBadge(later));
    stars->addStretch(1);
    v->addLayout(stars);

    auto* forms = row(12);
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
    page->setAttribute(Qt::WA_StyledBackground);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(18);
    v->addWidget(buttons());
    v->addWidget(labels());
    v->addWidget(pieces());
    page->resize(1000, 10);
    save(page, QStringLiteral("builders-") + suffix);
    delete page;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
    QDir().mkpath(g_out);
    logos();
    Theme::apply(false);
    iconsLarge();
    for (const bool dark : {false, true}) {
        Theme::apply(dark);
        const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
        icons(suffix);
        builders(suffix);
    }
    std::printf("written to %s\n", qPrintable(QDir(g_out).absolutePath()));
    return 0;
}
