// The crop and flatten tabs: quarter turns, mirrors, crop ratios, straightening and
// the page quad.
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

#include "app/flowlayout.h"
#include "app/i18n.h"
#include "app/toast.h"
#include "app/widgets.h"
#include "capture/editordlg.h"

namespace {

// The crop and flatten pages are built here, and their controls work in two ways: some change
// pending state (crop, ratio, tilt, quad, curved) and repaint the stage, others hand an image
// function to geom(). Quarter turns and mirrors go to geom() at once, while crop, tilt and flatten
// wait for their apply buttons. Flattening takes an extra step: applyFlat() checks and stores the
// quad and starts flatTimer, and runFlat() later passes the warp to geom().
double cross(const QPointF& a, const QPointF& b, const QPointF& c)
{
    return (b.x() - a.x()) * (c.y() - b.y()) - (b.y() - a.y()) * (c.x() - b.x());
}

double dist(const QPointF& a, const QPointF& b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

} // namespace

// Tests points 0 to 3 only, which must run clockwise from the top left. For (0,0), (100,0),
// (100,50) the cross product is 100 * 50 - 0 = 5000, a valid turn. Zero fails too, so three
// corners on one line are refused.
bool quadUsable(const Img::Quad& q)
{
    // Corners in screen order (y down) turn the same way at every corner; a crossed
    // or reversed outline would come out twisted or mirrored.
    for (int i = 0; i < 4; ++i)
        if (cross(q.pt[i], q.pt[(i + 1) % 4], q.pt[(i + 2) % 4]) <= 0)
            return false;
    // Opposite edges are averaged, so one short edge is accepted if its partner makes up for it: a
    // top of 10 and a bottom of 50 give 30, above the limit of 20.
    const double w = (dist(q.pt[0], q.pt[1]) + dist(q.pt[3], q.pt[2])) / 2;
    const double h = (dist(q.pt[0], q.pt[3]) + dist(q.pt[1], q.pt[2])) / 2;
    return w >= 20 && h >= 20;
}

QWidget* EditorDlg::buildCrop()
{
    auto* w = new QWidget;
    QVBoxLayout* v = pageBox(w);
    // rot90() counts clockwise quarter turns, so a left turn is three right ones.
    const std::pair<Pick, std::function<QImage(const QImage&)>> ops[] = {
        {{"", TKEY("왼쪽 90°"), "rotccw"}, [](const QImage& i) { return Img::rot90(i, 3); }},
        {{"", TKEY("오른쪽 90°"), "rotcw"}, [](const QImage& i) { return Img::rot90(i, 1); }},
        {{"", TKEY("좌우"), "fliph"}, [](const QImage& i) { return Img::flip(i, true); }},
        {{"", TKEY("상하"), "flipv"}, [](const QImage& i) { return Img::flip(i, false); }},
    };
    QList<QPushButton*> turns;
    for (const auto& [pick, fn] : ops) {
        QPushButton* b = pickBtn(pick);
        // The button outlives the local ops array, so each handler keeps its own copy of the
        // function.
        connect(b, &QPushButton::clicked, this, [this, fn = fn] { geom(fn); });
        turns << b;
    }
    v->addWidget(flowOf(turns));

    ratioBox = combo({{QStringLiteral("0"), T(QStringLiteral("자유"))},
                      {QStringLiteral("1"), QStringLiteral("1 : 1")},
                      {QStringLiteral("1.3333"), T(QStringLiteral("4 : 3 (가로)"))},
                      {QStringLiteral("0.75"), T(QStringLiteral("3 : 4 (세로)"))},
                      {QStringLiteral("1.7778"), QStringLiteral("16 : 9")},
                      {QStringLiteral("0.7071"), T(QStringLiteral("A4 세로"))}},
                     QStringLiteral("0"));
    // Connected after the combo is filled, so filling it does not run setRatio().
    connect(ratioBox, &QComboBox::currentIndexChanged, this,
            [this] { setRatio(ratioBox->currentData().toString().toDouble()); });
    v->addWidget(field(T(QStringLiteral("자르기 비율")), ratioBox));
    v->addWidget(mkLabel(T(QStringLiteral("이미지 위에서 드래그하여 영역을 지정하세요. 모서리/변을 끌어 크기를, 안쪽을 끌어 "
                                          "위치를 옮깁니다.")),
                         QStringLiteral("hint")));

    QPushButton* all = mkBtn(T(QStringLiteral("전체 선택")), {}, {}, true);
    QPushButton* apply = mkBtn(T(QStringLiteral("자르기 적용")), QStringLiteral("crop"), QStringLiteral("pri"));
    QWidget* r = rowW({all, apply, nullptr});
    static_cast<QHBoxLayout*>(r->layout())->setStretch(1, 1);
    v->addWidget(r);
    connect(all, &QPushButton::clicked, this, [this] {
        // The whole frame is also what applyCrop() takes to mean that no area has been chosen.
        crop = QRectF(0, 0, base.width(), base.height());
        stage->update();
    });
    connect(apply, &QPushButton::clicked, this, [this] { applyCrop(); });

    tiltRng = new Rng(T(QStringLiteral("기울기 보정")), -15, 15, 0.1);
    // Moving the slider only stores the angle and repaints; the photo itself changes in
    // applyTilt().
    tiltRng->onChange = [this](double x) {
        tilt = x;
        stage->update();
    };
    v->addWidget(tiltRng);
    QPushButton* straighten = mkBtn(T(QStringLiteral("기울기 적용")), {}, {}, true);
    connect(straighten, &QPushButton::clicked, this, [this] { applyTilt(); });
    v->addWidget(straighten, 0, Qt::AlignLeft);
    // Pages share the height of the tallest one; the room left goes below.
    v->addStretch(1);
    return w;
}

// Fits the largest rectangle of the new ratio inside the present crop, around the same centre, so
// it never grows past the old one. A ratio of 0 leaves the crop as it is and must skip the
// division below.
void EditorDlg::setRatio(double r)
{
    ratio = r;
    if (r != 0) {
        const double w = crop.width(), h = crop.height();
        // A 400 x 300 crop at ratio 0.75 gives min(400, 225) = 225 wide and 300 high, and its left
        // edge moves in by 87.5.
        const double nw = std::min(w, h * r), nh = nw / r;
        crop = QRectF(crop.x() + (w - nw) / 2, crop.y() + (h - nh) / 2, nw, nh);
    }
    stage->update();
}

void EditorDlg::applyCrop()
{
    const QRectF c = crop;
    if (c.width() < 10 || c.height() < 10)
        return;
    // Both sides must be within a pixel of the full size to count as unchosen; a full-width strip
    // is still a real crop.
    if (c.width() >= base.width() - 1 && c.height() >= base.height() - 1) {
        toast(T(QStringLiteral("자를 영역을 먼저 지정하세요")), this);
        return;
    }
    // Rounding the corner and the size apart can put the far edge one pixel past the
    // photo, which copy() would fill with black.
    const QRect px = QRect(int(std::lround(c.x())), int(std::lround(c.y())), int(std::lround(c.width())),
                           int(std::lround(c.height())))
                         .intersected(base.rect());
    // In a photo 100 wide, x 50.5 and width 49.5 round to 51 and 50 and would end at 101 without
    // the clipping. A crop wholly outside the photo ends here as empty.
    if (px.isEmpty())
        return;
    geom([px](const QImage& i) { return i.copy(px); });
}

void EditorDlg::applyTilt()
{
    if (tilt == 0)
        return;
    // The function gets its own copy of the angle, so it does not depend on the member while
    // geom() runs.
    const double a = tilt;
    geom([a](const QImage& i) { return Img::rotateDeg(i, a); });
}

QWidget* EditorDlg::buildFlat()
{
    auto* w = new QWidget;
    QVBoxLayout* v = pageBox(w);
    v->addWidget(mkLabel(T(QStringLiteral("종이의 네 모서리에 파란 점을 맞추면 비스듬히 찍은 사진도 반듯한 직사각형으로 "
                                          "펴집니다. 책이나 구겨진 종이처럼 휘었다면 \"곡면 보정\"을 켜고 변 가운데 "
                                          "동그란 점을 당기세요.")),
                         QStringLiteral("hint")));
    QPushButton* auto_ = mkBtn(T(QStringLiteral("종이 자동 감지")), QStringLiteral("sparkles"));
    connect(auto_, &QPushButton::clicked, this, [this] { detect(); });
    v->addWidget(auto_, 0, Qt::AlignLeft);
    curvedBox = new QCheckBox(noMnemonic(T(QStringLiteral("곡면 보정 (휘어진 페이지 펴기)"))));
    curvedBox->setCursor(Qt::PointingHandCursor);
    connect(curvedBox, &QCheckBox::toggled, this, [this](bool on) { setCurved(on); });
    v->addWidget(curvedBox);

    QPushButton* reset = mkBtn(T(QStringLiteral("초기화")), {}, {}, true);
    flatBtn = mkBtn(T(QStringLiteral("펴기 적용")), QStringLiteral("flatten"), QStringLiteral("pri"));
    QWidget* r = rowW({reset, flatBtn, nullptr});
    static_cast<QHBoxLayout*>(r->layout())->setStretch(1, 1);
    v->addWidget(r);
    connect(reset, &QPushButton::clicked, this, [this] { resetQuad(); });
    connect(flatBtn, &QPushButton::clicked, this, [this] { applyFlat(); });
    // Pages share the height of the tallest one; the room left goes below.
    v->addStretch(1);
    return w;
}

void EditorDlg::detect()
{
    const Img::Detected d = Img::detectQuad(base);
    // The returned quad is taken even when no paper was found, as a start for manual fitting. It
    // must be set before setCurved(false), which clears the edge points of whichever quad is
    // current.
    quad = d.quad;
    setCurved(false);
    stage->update();
    toast(d.found ? T(QStringLiteral("종이를 찾았어요")) : T(QStringLiteral("종이를 찾지 못했어요. 점을 직접 맞춰 주세요")),
          this);
}

void EditorDlg::resetQuad()
{
    quad = Img::flatQuad(base.width(), base.height(), 0);
    stage->update();
}

// Reached both from the checkbox and from detect(), so it keeps the flag, the box and the edge
// points in step.
void EditorDlg::setCurved(bool on)
{
    curved = on;
    if (curvedBox && curvedBox->isChecked() != on) {
        // Without the blocker setChecked() would emit toggled and call this method again.
        const QSignalBlocker block(curvedBox);
        curvedBox->setChecked(on);
    }
    // Points 4 to 7 are the edge handles. Clearing them keeps an old bend from coming back when
    // the curve is switched on again.
    if (!on && quad)
        for (int i = 4; i < 8; ++i)
            quad->pt[i] = QPointF();
    stage->update();
}

void EditorDlg::applyFlat()
{
    // A second press before the flatten has run would warp the new image with the old
    // quad. The button stays enabled: disabling it would send the keyboard focus on to
    // the next button (Cancel), where the next Space would close the editor.
    if (!quad || flatTimer.isActive())
        return;
    const Img::Quad q = *quad;
    const bool c = curved;
    if (!quadUsable(q)) {
        toast(T(QStringLiteral("모서리 점이 꼬였거나 너무 가까워요. 종이의 네 모서리에 맞춰 주세요")), this);
        return;
    }
    toast(T(QStringLiteral("펴는 중…")), this);
    // The checked quad and flag are stored apart from the live ones, so dragging a point before
    // the timer fires cannot slip an unchecked outline into the warp.
    flatQuadArg = q;
    flatCurvedArg = c;
    flatTimer.start();
}

void EditorDlg::runFlat()
{
    // Stopping the timer lets applyFlat() accept the next press and keeps this from firing again
    // for the same request.
    flatTimer.stop();
    const Img::Quad q = flatQuadArg;
    const bool c = flatCurvedArg;
    geom([q, c](const QImage& i) { return Img::warpQuad(i, q, c); });
}
