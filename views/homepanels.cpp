/*
 * Builds the dashboard's analysis cards as widget trees. Each builder asks panel() for a framed
 * card with a title line, gets the body layout back through a reference, and fills it with charts,
 * bars, rows or hints. The figures come from HomeStats, apart from the calendar's activity, which
 * the caller hands in ready-made. Nothing is kept between calls: the returned frame belongs to the
 * parent it is given, and repeated() alone writes to state of the caller, the set of waiting ids.
 */
#include "views/homepanels.h"

#include <QDate>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/i18n.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "review/review.h"
#include "views/homecharts.h"
#include "views/homestats.h"
#include "views/mainwindow.h"

namespace {

// Made with their parents, as the dashboard's widgets are (see the home view).
QFrame* panel(const QString& icon, const QString& title, const QString& hint, QVBoxLayout*& body, QWidget* parent,
              QWidget* extra = nullptr)
{
    auto* f = new QFrame(parent);
    f->setProperty("cls", QStringLiteral("panel"));
    // body is an out parameter: what it held is overwritten, and the caller adds its content below
    // the title line made here.
    body = new QVBoxLayout(f);
    body->setContentsMargins(20, 18, 20, 18);
    body->setSpacing(10);
    auto* head = new QWidget(f);
    QHBoxLayout* h = row(8);
    head->setLayout(h);
    auto* ic = new QLabel(head);
    ic->setPixmap(Theme::pix(icon, 18, Theme::P().ac));
    h->addWidget(ic);
    QLabel* t = mkLabel(title, QString(), head);
    t->setStyleSheet(QStringLiteral("font-size:15px;font-weight:700;"));
    h->addWidget(t);
    h->addStretch(1);
    // extra comes in without a parent. Adding it to the head's layout makes it a child of head, so
    // the card owns it from here on.
    if (extra)
        h->addWidget(extra);
    if (!hint.isEmpty())
        h->addWidget(mkLabel(hint, QStringLiteral("hint"), head));
    body->addWidget(head);
    body->addSpacing(2);
    return f;
}

QLabel* swatch(const QColor& c, int size, int radius, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setFixedSize(size, size);
    l->setStyleSheet(QStringLiteral("background:%1;border-radius:%2px;").arg(c.name()).arg(radius));
    return l;
}

} // namespace

namespace HomePanels {

QFrame* calendar(const Activity& activity, int width, QWidget* parent)
{
    const int weeks = HomeStats::calendarWeeks(width);
    QVBoxLayout* body = nullptr;
    QFrame* f = panel(QStringLiteral("calendar"), T(QStringLiteral("학습 기록")),
                      T(QStringLiteral("최근 {n}주 · 복습하거나 오답을 추가한 날"), {{QStringLiteral("n"), weeks}}), body,
                      parent);
    auto* map = new Heatmap;
    map->weeks = weeks;
    map->today = QDate::currentDate();
    // The first day shown is a Sunday, and today falls in the last week. dayOfWeek() runs from 1
    // for Monday to 7 for Sunday, so % 7 gives the days since Sunday. With 17 weeks on a
    // Wednesday, start lies 7 * 16 + 3 = 115 days back.
    map->start = map->today.addDays(-7 * (weeks - 1) - map->today.dayOfWeek() % 7);
    map->activity = activity;
    // The width follows the number of weeks at 16 pixels each: 17 weeks make 272, 26 make 416.
    map->setFixedSize(16 * weeks, 129);
    map->setMouseTracking(true);

    auto* scroll = new QScrollArea(f);
    scroll->setFrameShape(QFrame::NoFrame);
    // The map keeps its fixed size, so a card narrower than the map scrolls sideways instead of
    // squeezing the weeks.
    scroll->setWidgetResizable(false);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // setWidget takes ownership of the map, which was made without a parent.
    scroll->setWidget(map);
    scroll->setFixedHeight(129 + 12);
    body->addWidget(scroll);

    QHBoxLayout* legend = row(3);
    legend->addStretch(1);
    legend->addWidget(mkLabel(T(QStringLiteral("적음")), QStringLiteral("hint"), f));
    // Sample counts from none to many, coloured by Heatmap::level().
    for (int n : {0, 1, 3, 6, 11})
        legend->addWidget(swatch(Heatmap::level(n), 11, 3, f));
    legend->addWidget(mkLabel(T(QStringLiteral("많음")), QStringLiteral("hint"), f));
    body->addLayout(legend);
    return f;
}

QFrame* upcoming(const QList<Item>& items, QWidget* parent)
{
    QVBoxLayout* body = nullptr;
    QFrame* f = panel(QStringLiteral("bell"), T(QStringLiteral("다가오는 복습")),
                      T(QStringLiteral("{n}일"), {{QStringLiteral("n"), 7}}), body, parent);
    auto* chart = new Forecast;
    chart->setParent(f);
    // Seven counts with today first. Overdue items are in the first one, and items more than six
    // days ahead are in none.
    chart->counts = HomeStats::forecast(items);
    chart->setFixedHeight(130);
    chart->setMinimumWidth(180);
    body->addWidget(chart);
    body->addStretch(1);
    return f;
}

QFrame* subjects(const QList<Item>& items, QWidget* parent)
{
    QVBoxLayout* body = nullptr;
    QFrame* f = panel(QStringLiteral("barchart"), T(QStringLiteral("과목별 정복률")), T(QStringLiteral("약한 과목부터")),
                      body, parent);
    const QList<HomeStats::Subject> list = HomeStats::subjects(items);
    // The list is sorted weakest first, so the loop stops at its first match. Subjects with one or
    // two items are passed over, and so are fully mastered ones. With 0 of 2 followed by 1 of 4,
    // the second subject is named, with 25%.
    for (const HomeStats::Subject& s : list) {
        if (s.total > 2 && s.mastered < s.total) {
            const int n = HomeStats::pct(s.mastered, s.total);
            body->addWidget(mkLabel(T(QStringLiteral("'{s}'의 정복률이 {n}%로 가장 낮아요. 이번 주엔 {s}부터 복습해 보세요."),
                                      {{QStringLiteral("s"), s.name}, {QStringLiteral("n"), n}}),
                                    QStringLiteral("insight"), f));
            break;
        }
    }
    const QString M = QStringLiteral("mastered"), L = QStringLiteral("learning"), N = QStringLiteral("new");
    QList<Bars::Row> rows;
    for (const HomeStats::Subject& s : list) {
        Bars::Row r;
        r.label = s.name;
        // A double, so that the divisions below give fractions. It is never 0, because
        // HomeStats::subjects() makes an entry only for an item that it then counts. With 2
        // mastered, 1 learning and 1 new, the segments are 0.5, 0.25 and 0.25.
        const double t = s.total;
        r.segments = {{s.mastered / t, Theme::statusColor(M)},
                      {s.learning / t, Theme::statusColor(L)},
                      {s.fresh / t, Theme::statusColor(N)}};
        r.value = QString::number(HomeStats::pct(s.mastered, s.total)) + QStringLiteral("%");
        // One arg() call with all the strings fills the places in a single pass, so a subject name
        // that itself contains something like %2 is left as it is.
        r.tip = QStringLiteral("%1 · %2 %3 · %4 %5 · %6 %7")
                    .arg(s.name, statusName(M), QString::number(s.mastered), statusName(L), QString::number(s.learning),
                         statusName(N), QString::number(s.fresh));
        rows.append(r);
    }
    body->addWidget(new Bars(rows));
    QHBoxLayout* legend = row(14);
    for (const QString& st : {M, L, N}) {
        legend->addWidget(swatch(Theme::statusColor(st), 8, 4, f));
        legend->addWidget(mkLabel(statusName(st), QStringLiteral("hint"), f));
        legend->addSpacing(6);
    }
    legend->addStretch(1);
    body->addLayout(legend);
    body->addStretch(1);
    return f;
}

QFrame* mistakes(const QList<Item>& items, QWidget* parent)
{
    QVBoxLayout* body = nullptr;
    QFrame* f = panel(QStringLiteral("alert"), T(QStringLiteral("자주 하는 실수")),
                      T(QStringLiteral("아직 정복 못 한 오답")), body, parent);
    const QList<QPair<QString, int>> list = HomeStats::mistakes(items);
    if (list.isEmpty()) {
        body->addWidget(mkLabel(T(QStringLiteral("오답을 저장할 때 \"오류 유형\"을 고르면 내가 어떤 실수를 자주 하는지 "
                                                 "보여 드려요.")),
                                QStringLiteral("hint"), f));
    } else {
        // sum covers the listed types, so the percentage is a share of those. max sets the scale
        // of the bars. Counts of 5, 3 and 2 give 50% in the sentence and bars of 1.0, 0.6 and 0.4.
        int sum = 0, max = 1;
        for (const auto& e : list) {
            sum += e.second;
            max = std::max(max, e.second);
        }
        // The list is sorted by count, so its first entry is the most frequent one; this branch is
        // reached only when there is one.
        body->addWidget(mkLabel(T(QStringLiteral("가장 많은 실수는 '{s}' 이에요 ({n}개, {p}%)."),
                                  {{QStringLiteral("s"), list.first().first},
                                   {QStringLiteral("n"), list.first().second},
                                   {QStringLiteral("p"), HomeStats::pct(list.first().second, sum)}}),
                                QStringLiteral("insight"), f));
        QList<Bars::Row> rows;
        for (const auto& e : list) {
            Bars::Row r;
            r.label = e.first;
            r.segments = {{double(e.second) / max, QColor()}};
            r.value = QString::number(e.second);
            r.gradient = true;
            rows.append(r);
        }
        body->addWidget(new Bars(rows));
    }
    body->addStretch(1);
    return f;
}

QFrame* repeated(const QList<Item>& items, int width, QSet<QString>& waiting, QWidget* parent)
{
    const QList<Item> list = HomeStats::repeated(items);
    QPushButton* again = nullptr;
    // Offered from two problems up. Otherwise the button stays null and panel() leaves it out.
    if (list.size() >= 2) {
        again = mkBtn(T(QStringLiteral("이 문제들만 복습")), QStringLiteral("repeat"), QString(), true);
        // The click handler holds its own copy of the list, so it reviews the problems shown here
        // even if the notebook changes later. The main window is the context object, so the
        // connection ends with it.
        if (MainWindow* w = MainWindow::I())
            QObject::connect(again, &QPushButton::clicked, w, [list] { Review::run(MainWindow::I(), list, false); });
    }
    QVBoxLayout* body = nullptr;
    QFrame* f = panel(QStringLiteral("xcircle"), T(QStringLiteral("자꾸 틀리는 문제")), QString(), body, parent, again);
    if (list.isEmpty()) {
        body->addWidget(mkLabel(T(QStringLiteral("복습에서 \"틀렸어요\"를 누른 문제가 여기에 모여요. 지금은 하나도 없네요!")),
                                QStringLiteral("hint"), f));
        return f;
    }
    // Each row is given the ids of the whole list in display order, so they are collected before
    // the first row is made.
    QList<QString> ids;
    for (const Item& it : list)
        ids.append(it.id);
    const int cols = HomeStats::worstColumns(width);
    auto* box = new QWidget(f);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(10);
    for (int i = 0; i < list.size(); ++i) {
        // Fills the grid row by row: with 3 columns, index 4 goes to row 1, column 1.
        // worstColumns() returns at least 1, so the division holds.
        grid->addWidget(new WorstRow(list[i], ids, box), i / cols, i % cols);
        // HomeView::blobReady() looks ids up in this set; a row missing from it would not be
        // refreshed when its photo arrives.
        waiting.insert(list[i].id);
    }
    for (int c = 0; c < cols; ++c)
        grid->setColumnStretch(c, 1);
    body->addWidget(box);
    return f;
}

QFrame* gettingStarted(QWidget* parent)
{
    QVBoxLayout* body = nullptr;
    QFrame* f = panel(QStringLiteral("sparkles"), T(QStringLiteral("이렇게 시작해 보세요")), QString(), body, parent);
    const Palette& p = Theme::P();
    const QList<std::pair<QString, QString>> steps = {
        {T(QStringLiteral("찍거나 붙여넣기")),
         T(QStringLiteral("\"사진 가져오기\", \"촬영\", Ctrl+V, 또는 이 화면에 사진을 끌어다 놓으세요."))},
        {T(QStringLiteral("깨끗하게 다듬기")),
         T(QStringLiteral("종이를 펴고 필기를 지우면, 글자를 읽어 제목과 과목을 채워 줘요."))},
        {T(QStringLiteral("잊기 전에 다시 풀기")),
         T(QStringLiteral("매일 이 화면에서 복습을 시작하세요. 1·3·7·14·30일 간격으로 다시 나와요."))},
    };
    auto* strip = new QWidget(f);
    QHBoxLayout* h = row(12);
    strip->setLayout(h);
    for (int i = 0; i < steps.size(); ++i) {
        auto* card = new QFrame(strip);
        // A QLabel is a QFrame too, so the first rule would also draw a border and a background on
        // the labels. The second rule takes them off again.
        card->setStyleSheet(QStringLiteral("QFrame{background:%1;border:1px solid %2;border-radius:14px;}"
                                           "QLabel{border:0;background:transparent;}")
                                .arg(p.bg.name(), p.line.name()));
        auto* v = new QVBoxLayout(card);
        v->setContentsMargins(16, 16, 16, 16);
        v->setSpacing(4);
        QLabel* num = mkLabel(QString::number(i + 1), QString(), card);
        num->setFixedSize(30, 30);
        num->setAlignment(Qt::AlignCenter);
        // The label's own style sheet wins over the card's, so the number gets its filled
        // background despite the transparent rule there.
        num->setStyleSheet(QStringLiteral("background:%1;color:#fff;font-weight:800;border-radius:9px;").arg(p.ac.name()));
        v->addWidget(num);
        v->addSpacing(6);
        QLabel* title = mkLabel(steps[i].first, QString(), card);
        title->setStyleSheet(QStringLiteral("font-weight:700;"));
        v->addWidget(title);
        QLabel* text = mkLabel(steps[i].second, QStringLiteral("hint"), card);
        text->setStyleSheet(QStringLiteral("font-size:12.5px;"));
        v->addWidget(text);
        // Takes up the spare height, so cards with texts of different length keep their content at
        // the top.
        v->addStretch(1);
        h->addWidget(card, 1);
    }
    body->addWidget(strip);
    return f;
}

} // namespace HomePanels
