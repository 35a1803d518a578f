// The scan tab: filter modes, tone sliders and mark clean-up; and the labelled slider
// the other tabs use too.
#include <QHBoxLayout>
#include <QMap>
#include <QVBoxLayout>

#include <cmath>

#include "app/flowlayout.h"
#include "app/i18n.h"
#include "app/widgets.h"
#include "capture/editordlg.h"

// QSlider holds only integers, so its position counts steps from min: 0.7 to 0.99 by 0.01 gives
// positions 0 to 29. The value label stays blank until the first setValue or movement, since
// nothing here calls showValue.
Rng::Rng(const QString& label, double lo, double hi, double st)
    : min(lo)
    , max(hi)
    , step(st)
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(3);
    QHBoxLayout* top = row(8);
    QLabel* caption = mkLabel(label, QStringLiteral("fl"));
    caption->setWordWrap(true);
    top->addWidget(caption, 1);
    valueLabel = mkLabel({}, QStringLiteral("fl"));
    valueLabel->setStyleSheet(QStringLiteral("font-weight:500;"));
    top->addWidget(valueLabel);
    v->addLayout(top);
    slider = new QSlider(Qt::Horizontal);
    // Rounding absorbs the floating-point error of the division; truncation could turn 28.999 into
    // 28 and lose the top step.
    slider->setRange(0, int(std::lround((max - min) / step)));
    slider->setCursor(Qt::PointingHandCursor);
    v->addWidget(slider);
    connect(slider, &QSlider::valueChanged, this, [this] {
        showValue();
        if (onChange)
            onChange(value());
    });
}

double Rng::value() const
{
    return min + slider->value() * step;
}

// Moves the slider without telling onChange. The blocker also holds back the handler that
// refreshes the label, hence the direct showValue call. x snaps to the nearest step, and QSlider
// clamps a position outside its range.
void Rng::setValue(double x)
{
    const QSignalBlocker block(slider);
    slider->setValue(int(std::lround((x - min) / step)));
    showValue();
}

// The step picks the format: from 1 up a whole number, from 0.1 one decimal with a degree sign,
// below that two decimals, so 0.7 on a 0.01 slider reads "0.70".
void Rng::showValue()
{
    const double v = value();
    if (step >= 1)
        valueLabel->setText(QString::number(int(v)));
    else if (step >= 0.1)
        valueLabel->setText(QString::number(v, 'f', 1) + QStringLiteral("°"));
    else
        valueLabel->setText(QString::number(v, 'f', 2));
}

QPushButton* pickBtn(const Pick& pick)
{
    return mkBtn(T(QString::fromUtf8(pick.label)), QString::fromLatin1(pick.icon), {}, true);
}

QVBoxLayout* pageBox(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    return v;
}

QWidget* flowOf(const QList<QPushButton*>& buttons)
{
    auto* w = new QWidget;
    auto* flow = new FlowLayout(w, 6, 6);
    for (QPushButton* b : buttons)
        flow->addWidget(b);
    return w;
}

// Creates the widgets and keeps them in members, but sets no values, hint or visibility; syncScan
// has to run afterwards for that. A mode button refilters at once, while sliders and check boxes
// only start filterTimer.
QWidget* EditorDlg::buildScan()
{
    auto* w = new QWidget;
    QVBoxLayout* v = pageBox(w);
    static const Pick defs[] = {{"orig", TKEY("원본"), ""},
                                {"scan", TKEY("하얗게 스캔"), "sparkles"},
                                {"bw", TKEY("흑백 문서"), ""},
                                {"gray", TKEY("회색조"), ""}};
    // Keeps the buttons in the order of defs, which iterating modeBtns would not promise.
    QList<QPushButton*> order;
    for (const Pick& d : defs) {
        const QString m = QString::fromLatin1(d.key);
        QPushButton* b = pickBtn(d);
        connect(b, &QPushButton::clicked, this, [this, m] {
            mode = m;
            syncScan();
            // A run still pending from a slider would only repeat the one started below, which
            // already sees the changed params.
            filterTimer.stop();
            refilter();
        });
        modeBtns.insert(m, b);
        order << b;
    }
    v->addWidget(flowOf(order));
    scanHint = mkLabel({}, QStringLiteral("hint"));
    v->addWidget(scanHint);

    // The member pointer lets one lambda serve every slider. The handler captures it by value
    // because it outlives this function; v and the other references are used only while building.
    auto slider = [&](const QString& caption, double lo, double hi, double Img::Params::*field) {
        auto* r = new Rng(caption, lo, hi, 0.01);
        r->onChange = [this, field](double x) {
            params.*field = x;
            filterTimer.start();
        };
        v->addWidget(r);
        return r;
    };
    brightRng = slider(T(QStringLiteral("밝기")), -0.4, 0.4, &Img::Params::brightness);
    contrastRng = slider(T(QStringLiteral("대비")), 0.5, 2.5, &Img::Params::contrast);
    whiteRng = slider(T(QStringLiteral("배경 하얗게(종이색 제거)")), 0.7, 0.99, &Img::Params::whiteLevel);
    blackRng = slider(T(QStringLiteral("글씨 진하게")), 0, 0.45, &Img::Params::blackLevel);
    bwRng = slider(T(QStringLiteral("흑백 기준")), 0.3, 0.9, &Img::Params::bwThreshold);

    v->addWidget(mkLabel(T(QStringLiteral("문제 외 마킹 지우기")), QStringLiteral("sec")));
    auto check = [&](const QString& text, bool Img::Params::*field) {
        auto* c = new QCheckBox(noMnemonic(text));
        c->setCursor(Qt::PointingHandCursor);
        connect(c, &QCheckBox::toggled, this, [this, field](bool on) {
            params.*field = on;
            // The two boxes decide whether their sensitivity sliders show, so the page is brought
            // up to date on each toggle.
            syncScan();
            filterTimer.start();
        });
        v->addWidget(c);
        return c;
    };
    colorBox = check(T(QStringLiteral("컬러 펜 · 형광펜 자동 지우기")), &Img::Params::cleanColor);
    sensRng = slider(T(QStringLiteral("민감도 (높을수록 많이 지움)")), 0, 1, &Img::Params::colorSensitivity);
    pencilBox = check(T(QStringLiteral("연필 · 흐린 필기 지우기")), &Img::Params::cleanPencil);
    faintRng = slider(T(QStringLiteral("흐린 정도 기준 (높을수록 많이 지움)")), 0.2, 0.7, &Img::Params::faintThreshold);
    v->addWidget(mkLabel(T(QStringLiteral("펜으로 한 표시·풀이를 종이색으로 덮어 처음부터 없던 것처럼 지웁니다. 문제에 컬러 "
                                          "그림이 있으면 민감도를 낮추거나 끄세요. 검정 볼펜 필기는 그리기 탭의 \"영역 "
                                          "지우기\"로 지울 수 있어요.")),
                         QStringLiteral("hint")));
    // Pages share the height of the tallest one; the room left goes below.
    v->addStretch(1);
    return w;
}

// Copies mode and params to the widgets, one way only: nothing here writes params back or starts
// the timer. It needs the widgets that buildScan creates.
void EditorDlg::syncScan()
{
    static const QMap<QString, QString> HINTS{
        {QStringLiteral("orig"), QStringLiteral(TKEY("사진 그대로 사용합니다. 밝기/대비만 조절할 수 있어요."))},
        {QStringLiteral("scan"),
         QStringLiteral(TKEY("그림자와 종이 색을 지워 배경을 하얗게 만들고 글씨를 또렷하게 합니다. (색 유지)"))},
        {QStringLiteral("bw"),
         QStringLiteral(TKEY("문서 스캔처럼 흑백으로 만듭니다. \"흑백 기준\"으로 글씨 농도를 조절하세요."))},
        {QStringLiteral("gray"), QStringLiteral(TKEY("회색조로 변환합니다."))},
    };
    for (auto it = modeBtns.begin(); it != modeBtns.end(); ++it)
        setKind(it.value(), it.key() == mode ? QStringLiteral("on") : QString());
    scanHint->setText(HINTS.contains(mode) ? T(HINTS.value(mode)) : QString());

    const bool bw = mode == QLatin1String("bw");
    // "bw" shows brightness, both levels and the threshold; "scan" shows brightness, contrast and
    // both levels; the other modes show brightness and contrast alone.
    const bool levels = bw || mode == QLatin1String("scan");
    brightRng->setVisible(true);
    contrastRng->setVisible(!bw);
    whiteRng->setVisible(levels);
    blackRng->setVisible(levels);
    bwRng->setVisible(bw);
    // Hidden sliders are set as well, so they are current when a mode reveals them. A slider shows
    // the nearest step, while params keeps its exact value until the user moves it.
    brightRng->setValue(params.brightness);
    contrastRng->setValue(params.contrast);
    whiteRng->setValue(params.whiteLevel);
    blackRng->setValue(params.blackLevel);
    bwRng->setValue(params.bwThreshold);
    {
        // Without the blockers a changed box would emit toggled, which calls syncScan again and
        // starts the filter timer.
        const QSignalBlocker a(colorBox), b(pencilBox);
        colorBox->setChecked(params.cleanColor);
        pencilBox->setChecked(params.cleanPencil);
    }
    sensRng->setValue(params.colorSensitivity);
    sensRng->setVisible(params.cleanColor);
    faintRng->setValue(params.faintThreshold);
    faintRng->setVisible(params.cleanPencil);
}
