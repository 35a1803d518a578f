/*
 * Drives the photo editor with simulated mouse, key and button input, then compares frames,
 * strokes and pixels with numbers worked out beforehand or with direct calls of the image
 * functions. Many tests build an Ed, which owns a shown editor dialog and turns photo pixels into
 * canvas points; they then act on it and read the dialog's members. A dialog, question or prompt
 * that waits for the user needs its answer arranged first, because the call that opens it does not
 * return until it is closed. Flattening and slider previews run from timers, so those tests poll
 * for the end or wait briefly to show that nothing more happens.
 */
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <qpa/qwindowsysteminterface.h>

#include <functional>

#include "app/i18n.h"
#include "app/retire.h"
#include "app/theme.h"
#include "capture/editordlg.h"
#include "data/store.h"
#include "tests/capture/flowkit.h"
#include "tests/support/imagefixtures.h"
#include "tests/support/pixels.h"
#include "tests/support/testmain.h"

namespace {

// A photo whose every pixel differs from its neighbours' in a known way, so a turn,
// a mirror or a crop that is off by a pixel shows.
QImage gradient(int w, int h)
{
    // Red follows x, green follows y, and blue moves by 7 per column and 13 per row. Blue is what
    // tells neighbours apart in large photos: at 3000 px wide, red changes about every 12 columns.
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / std::max(1, w - 1), y * 255 / std::max(1, h - 1), (x * 7 + y * 13) & 255));
    return img;
}

using flowkit::button;
using flowkit::click;
using flowkit::whenModal;

// Answers the confirmation box that opens next.
void answer(bool yes)
{
    // Has to be called before the action that raises the question; a test that expects two
    // questions calls it once for each.
    whenModal([yes](QWidget* box) { click(box, T(yes ? QStringLiteral("확인") : QStringLiteral("취소"))); });
}

// Compares the whole text of the last toast, so a toast shown afterwards makes this false.
bool toastShown(QWidget* win, const QString& text)
{
    return flowkit::lastToast(win) == text;
}

// Owns one shown editor for the length of a test; the arrow operator reaches the dialog's members.
// QVERIFY in the constructor leaves just the constructor, so after a failed wait the test is
// marked as failed but its body still runs.
struct Ed
{
    std::unique_ptr<EditorDlg> d;
    explicit Ed(const QImage& img, bool scan = false, const QImage& orig = {})
        : d(std::make_unique<EditorDlg>(nullptr, img, orig, scan, QStringLiteral("편집"), QString()))
    {
        // The size is set before showing, so that the canvas has its final layout when the first
        // point is converted.
        d->resize(1100, 760);
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    }
    EditorDlg* operator->() const { return d.get(); }
    // Base pixels to canvas coordinates.
    QPoint at(QPointF base) const
    {
        // disp() is the part of the canvas that the photo covers, and s is canvas pixels per photo
        // pixel. With a 600 px photo shown 600 wide at (28, 28), photo point (100, 50) becomes
        // canvas point (128, 78). Rounding to whole canvas pixels is why many checks allow an
        // error in units of g().
        const QRectF r = d->stage->disp();
        const double s = r.width() / d->base.width();
        return (r.topLeft() + base * s).toPoint();
    }
    void press(QPointF b) { QTest::mousePress(d->stage, Qt::LeftButton, {}, at(b)); }
    void move(QPointF b) { QTest::mouseMove(d->stage, at(b)); }
    void release(QPointF b) { QTest::mouseRelease(d->stage, Qt::LeftButton, {}, at(b)); }
    void dragPath(const QList<QPointF>& pts)
    {
        // The first point is pressed, the others are moves, and the last is also where the button
        // is released. Two equal points therefore make a click. The list must not be empty.
        press(pts.first());
        for (qsizetype i = 1; i < pts.size(); ++i)
            move(pts[i]);
        release(pts.last());
    }
    // Photo pixels per canvas pixel, the inverse of the factor in at(): 900 photo pixels shown 600
    // wide give 1.5.
    double g() const { return d->stage->g(); }
};

// Position and size are compared one by one, each within tol, so the right or bottom edge can be
// off by up to twice that.
bool sameRect(const QRectF& a, const QRectF& b, double tol)
{
    return std::abs(a.x() - b.x()) <= tol && std::abs(a.y() - b.y()) <= tol && std::abs(a.width() - b.width()) <= tol &&
           std::abs(a.height() - b.height()) <= tol;
}

// Counts a pixel of any opacity, soft edges included, so 0 means that the layer is entirely
// transparent.
int inkPixels(const QImage& ink)
{
    int n = 0;
    for (int y = 0; y < ink.height(); ++y)
        for (int x = 0; x < ink.width(); ++x)
            n += qAlpha(ink.pixel(x, y)) > 0;
    return n;
}

} // namespace

// A test that needs an editor builds its own, so no frame, stroke or slider position carries over
// to the next test or data row.
class TestEditor : public QObject
{
    Q_OBJECT

private slots:
    // The store is prepared once for the whole class; the tests hand their photos straight to the
    // editor.
    void initTestCase()
    {
        watchModalLoops();
        flowkit::setUp();
        flowkit::freshStore();
    }

    void runRefusesNullImage()
    {
        QWidget parent;
        parent.resize(400, 300);
        parent.show();
        // No answer is arranged, because run() must return at once without opening a dialog. With
        // no editor to show it on, the message goes to the parent window.
        QVERIFY(!Editor::run(&parent, QImage(), QImage(), false, QStringLiteral("t"), {}));
        QVERIFY(toastShown(&parent, T(QStringLiteral("이미지를 열 수 없어요"))));
    }

    // Crop frame drags on a 400 x 300 photo, in base pixels: the frame at the press,
    // the ratio, the path of the pointer, and the frame after the release.
    void cropDrags_data()
    {
        QTest::addColumn<QRectF>("start");
        // Position in the ratio list: 0 leaves the frame free, 1 is 1:1 and 2 is 4:3.
        QTest::addColumn<int>("ratioIndex");
        QTest::addColumn<QList<QPointF>>("path");
        QTest::addColumn<QRectF>("expected");
        // The press lies outside the start frame and so begins a new one, from (40, 50) to (240,
        // 200).
        QTest::newRow("new selection") << QRectF(300, 200, 60, 50) << 0 << QList<QPointF>{{40, 50}, {100, 90}, {240, 200}}
                                       << QRectF(40, 50, 200, 150);
        // A press and release on the same point outside the frame selects the whole photo instead
        // of leaving an empty frame.
        QTest::newRow("click selects all") << QRectF(100, 100, 100, 100) << 0 << QList<QPointF>{{20, 20}, {20, 20}}
                                           << QRectF(0, 0, 400, 300);
        // The corner opposite the dragged one, (200, 200), stays fixed. Once the pointer is past
        // it the frame lies on the other side, 60 wide and 50 high up to (260, 250).
        QTest::newRow("nw past se flips") << QRectF(100, 100, 100, 100) << 0
                                          << QList<QPointF>{{100, 100}, {180, 150}, {260, 250}}
                                          << QRectF(200, 200, 60, 50);
        // The pointer travels 350 right and 230 up. The frame keeps its size of 100 x 100 and
        // stops where its right edge meets 400 and its top meets 0.
        QTest::newRow("move stops at edges") << QRectF(100, 100, 100, 100) << 0
                                             << QList<QPointF>{{150, 150}, {400, 0}, {500, -80}}
                                             << QRectF(300, 0, 100, 100);
        // The right edge moves by 80, so the width becomes 180 and the height follows; the top
        // left corner stays.
        QTest::newRow("1:1 e grows both") << QRectF(20, 20, 100, 100) << 1 << QList<QPointF>{{120, 70}, {200, 70}}
                                          << QRectF(20, 20, 180, 180);
        // At x = 390 the square would be 370 high from y = 20 and leave the 300 px photo. The
        // frame keeps the last size that fitted, 180, rather than growing to the edge.
        QTest::newRow("1:1 e freezes at the bottom edge")
            << QRectF(20, 20, 100, 100) << 1 << QList<QPointF>{{120, 70}, {200, 70}, {390, 70}}
            << QRectF(20, 20, 180, 180);
        // At y = 140 the frame is 120 high and 160 wide. At y = 290 it would be 270 high and 360
        // wide, reaching 560 on a 400 px photo, so the earlier size stays.
        QTest::newRow("4:3 s freezes at the right edge")
            << QRectF(200, 20, 120, 90) << 2 << QList<QPointF>{{260, 110}, {260, 140}, {260, 290}}
            << QRectF(200, 20, 160, 120);
    }

    void cropDrags()
    {
        QFETCH(QRectF, start);
        QFETCH(int, ratioIndex);
        QFETCH(QList<QPointF>, path);
        QFETCH(QRectF, expected);
        Ed e(gradient(400, 300));
        e->crop = start;
        // Choosing a ratio refits the frame. The rows start with a frame that already has the
        // ratio, and the next check makes sure that the refit left it in place.
        e->ratioBox->setCurrentIndex(ratioIndex);
        if (ratioIndex)
            QVERIFY2(sameRect(e->crop, start, 0.5), "the start frame already has the ratio");
        e.dragPath(path);
        // The release has to end the drag, or later moves would go on changing the frame.
        QVERIFY(!e->drag);
        // Canvas points are whole pixels: allow for one of them.
        QVERIFY2(sameRect(e->crop, expected, 1.5 * e.g()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(e->crop.x())
                                .arg(e->crop.y())
                                .arg(e->crop.width())
                                .arg(e->crop.height())));
        if (ratioIndex)
            QVERIFY(std::abs(e->crop.width() / e->crop.height() - e->ratio) < 0.01);
        // There is no tolerance here: rounding may shift the frame, but not past the photo.
        QVERIFY(QRectF(0, 0, 400, 300).contains(e->crop));
    }

    void ratioAndCropApply()
    {
        Ed e(gradient(3000, 3000));
        e->ratioBox->setCurrentIndex(2);
        // The frame keeps the full width and is centred: 2250.056 is 3000 / 1.3333, and 374.97 is
        // half of the height left over.
        QVERIFY(sameRect(e->crop, QRectF(0, 374.97, 3000, 2250.056), 0.01));
        e->ratioBox->setCurrentIndex(3);
        // The next ratio is fitted into the current frame, not into the whole photo. The height
        // stays 2250.056 and the width becomes three quarters of it, 1687.54, centred again.
        QVERIFY(sameRect(e->crop, QRectF(656.23, 374.97, 1687.54, 2250.056), 0.01));

        // The whole photo is no crop.
        const QImage before = e->base;
        click(e.d.get(), T(QStringLiteral("전체 선택")));
        click(e.d.get(), T(QStringLiteral("자르기 적용")));
        QVERIFY(toastShown(e.d.get(), T(QStringLiteral("자를 영역을 먼저 지정하세요"))));
        QCOMPARE(e->base, before);

        // Position and size are each rounded to the nearest pixel, giving 100, 201, 500 and 300.
        // Rounding the right edge instead, 600.6 to 601, would make the crop one column wider.
        e->crop = QRectF(100.4, 200.6, 500.2, 300.4);
        click(e.d.get(), T(QStringLiteral("자르기 적용")));
        QCOMPARE(e->base, before.copy(100, 201, 500, 300));
        // The cropped photo becomes the new base, with a frame around all of it and the ratio back
        // to free.
        QCOMPARE(e->crop, QRectF(0, 0, 500, 300));
        QCOMPARE(e->ratioBox->currentIndex(), 0);
        // The image that the previews are filtered from has to follow the new base.
        QCOMPARE(e->work.size(), QSize(500, 300));
    }

    // A crop dragged from beside the photo, or past its far edge when a screen pixel
    // covers a fractional number of photo pixels, saves the photo alone: no black
    // column or row at any edge, in either colour mode. The canvas is 656 x 506, so
    // the photo's size sets photo pixels per screen pixel.
    void cropStaysOnThePhoto_data()
    {
        QTest::addColumn<QSize>("photo");
        // Photo pixels per canvas pixel. The 656 x 506 canvas leaves 28 px on each side, so the
        // photo gets at most 600 x 450: 900 / 600 is 1.5 and 1500 / 600 is 2.5.
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("scan");
        QTest::addColumn<QPoint>("from"); // canvas points
        QTest::addColumn<QPoint>("to");
        // The photo shows at (28, 28) 1:1; the press lies 20 px left of and 21 px above it.
        QTest::newRow("from outside, scan") << QSize(600, 450) << 1.0 << true << QPoint(8, 7) << QPoint(528, 428);
        QTest::newRow("from outside, colour") << QSize(600, 450) << 1.0 << false << QPoint(8, 7) << QPoint(528, 428);
        // The photo shows at (28, 53), 600 x 400; the press lands on x.5 photo pixels.
        QTest::newRow("far edge at 1.5") << QSize(900, 600) << 1.5 << false << QPoint(95, 120) << QPoint(700, 500);
        // The press lands on (69 - 28) x 2.5 = 102.5 across and (94 - 53) x 2.5 = 102.5 down, and
        // the end point lies past the photo's right and bottom edges.
        QTest::newRow("far edge at 2.5") << QSize(1500, 1000) << 2.5 << true << QPoint(69, 94) << QPoint(700, 500);
    }

    void cropStaysOnThePhoto()
    {
        QFETCH(QSize, photo);
        QFETCH(double, scale);
        QFETCH(bool, scan);
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        Ed e(Fixture::solid(photo.width(), photo.height(), QColor(226, 222, 214)), scan);
        // The canvas points in the rows hold for this one canvas size. Activating the layout
        // applies it at once, and the two checks below confirm size and scale before the drag
        // starts.
        e->stage->setFixedSize(656, 506);
        e->layout()->activate();
        QCOMPARE(e->stage->size(), QSize(656, 506));
        QCOMPARE(e.g(), scale);
        // A small frame in the corner, so that the press starts a new one.
        e->crop = QRectF(0, 0, 30, 30);

        // The row's canvas points are used directly instead of going through Ed::at(), since they
        // have to hit exact screen pixels, also beside the photo.
        QTest::mousePress(e->stage, Qt::LeftButton, {}, from);
        QTest::mouseMove(e->stage, (from + to) / 2);
        QTest::mouseMove(e->stage, to);
        QTest::mouseRelease(e->stage, Qt::LeftButton, {}, to);
        // Checked without tolerance, because a frame even half a pixel over the edge can bring in
        // a column from outside the photo.
        QVERIFY2(QRectF(QPointF(), QSizeF(photo)).contains(e->crop),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(e->crop.x())
                                .arg(e->crop.y())
                                .arg(e->crop.width())
                                .arg(e->crop.height())));
        click(e.d.get(), T(QStringLiteral("자르기 적용")));
        // Shows that a crop was really made; the whole photo would have been turned down and left
        // the base as it was.
        QVERIFY(e->base.width() < photo.width());
        QVERIFY(e->finish());

        // The JPEG is decoded again, so the check covers what would be stored and not just the
        // image in memory.
        const QImage saved = QImage::fromData(e->result->jpeg, "JPEG");
        QCOMPARE(saved.size(), e->base.size());
        const int w = saved.width(), h = saved.height();
        // The paper colour has a grey value of 222. The limit of 180 leaves room for JPEG
        // rounding, while a black edge, or one mixed half with black at about 111, fails.
        for (int x = 0; x < w; ++x)
            for (const int y : {0, h - 1})
                QVERIFY2(qGray(saved.pixel(x, y)) > 180, qPrintable(QStringLiteral("dark at %1,%2").arg(x).arg(y)));
        for (int y = 0; y < h; ++y)
            for (const int x : {0, w - 1})
                QVERIFY2(qGray(saved.pixel(x, y)) > 180, qPrintable(QStringLiteral("dark at %1,%2").arg(x).arg(y)));
    }

    void tiltPreviewAndApply()
    {
        Ed e(gradient(400, 300));
        const QImage before = e->base;
        // One slider step is 0.1 degrees, so 25 steps make 2.5.
        e->tiltRng->slider->setValue(e->tiltRng->slider->value() + 25); // 2.5 degrees
        QCOMPARE(e->tiltRng->valueLabel->text(), QStringLiteral("2.5°"));
        QCOMPARE(e->tilt, 2.5);
        // Kept here because applying the turn sets tilt back to 0.
        const double angle = e->tilt;
        // While the turn is previewed a press on the photo does nothing.
        e->crop = QRectF(50, 50, 100, 100);
        e.dragPath({{10, 10}, {200, 200}});
        QCOMPARE(e->crop, QRectF(50, 50, 100, 100));
        click(e.d.get(), T(QStringLiteral("기울기 적용")));
        // The result must equal a single turn of the untouched photo by the full angle. The
        // conversion is needed because comparing two QImages also compares their formats.
        QCOMPARE(e->base, Img::rotateDeg(before, angle).convertToFormat(QImage::Format_RGB32));
        QCOMPARE(e->tilt, 0.0);
        // Position 150 is the slider's zero, with 15 degrees below it at 0.1 per step.
        QCOMPARE(e->tiltRng->slider->value(), 150);
        QCOMPARE(e->crop, QRectF(0, 0, 400, 300));
    }

    void quadCornerDragThenFlatten()
    {
        const QImage photo =
            Fixture::sheetOnDesk(QSize(600, 450), {QPointF(90, 60), QPointF(520, 80), QPointF(540, 400), QPointF(70, 380)}, true);
        Ed e(photo);
        // The corner points do not exist until the flatten tab is opened for the first time.
        QVERIFY(!e->quad);
        click(e.d.get(), T(QStringLiteral("펴기")));
        QVERIFY(e->quad);
        QVERIFY(toastShown(e.d.get(), T(QStringLiteral("종이를 찾았어요. 모서리 점을 확인해 맞춰 보세요"))));
        // Only the first visit looks for the page.
        e->quad->pt[1] = QPointF(500, 90);
        click(e.d.get(), T(QStringLiteral("자르기")));
        click(e.d.get(), T(QStringLiteral("펴기")));
        QCOMPARE(e->quad->pt[1], QPointF(500, 90));

        // A corner dragged outside the photo stops at its edge.
        e.dragPath({e->quad->pt[0], {40, 30}, {-80, -60}});
        QCOMPARE(e->quad->pt[0], QPointF(0, 0));
        // The corner now sits at (0, 0), so this drag has to pick it up there.
        e.dragPath({{0, 0}, {60, 40}, {88, 62}});
        QVERIFY((e->quad->pt[0] - QPointF(88, 62)).manhattanLength() <= 2 * e.g());

        // A copy, because the flatten replaces both the photo and its corner points.
        const Img::Quad q = *e->quad;
        QPushButton* apply = button(e.d.get(), T(QStringLiteral("펴기 적용")));
        QTest::mouseClick(apply, Qt::LeftButton);
        QVERIFY(toastShown(e.d.get(), T(QStringLiteral("펴는 중…"))));
        // A second press before the flatten ran must not warp the new image again.
        QVERIFY(e->flatTimer.isActive());
        QTest::mouseClick(apply, Qt::LeftButton);
        QTRY_VERIFY(!e->flatTimer.isActive());
        QCOMPARE(e->base, Img::warpQuad(photo, q, false));
        // The new photo gets its own frame as the quad, since the tab is still shown.
        QVERIFY(e->quad);
        // The corners run clockwise from the top left, so index 2 is the bottom right one.
        QCOMPARE(e->quad->pt[2], QPointF(e->base.width(), e->base.height()));
        // Leaves time for a second warp that was wrongly queued; the photo must still be the
        // result of one.
        QTest::qWait(60);
        QCOMPARE(e->base, Img::warpQuad(photo, q, false));
    }

    // Keys act where the user left the focus: an action that disables a button for a
    // moment must not hand the focus to Cancel, where the next Space ends the editor.
    void focusStaysAfterActions()
    {
        const QImage photo =
            Fixture::sheetOnDesk(QSize(600, 450), {QPointF(90, 60), QPointF(520, 80), QPointF(540, 400), QPointF(70, 380)}, true);
        Ed e(photo);
        QVERIFY(QTest::qWaitForWindowActive(e.d.get()));
        click(e.d.get(), T(QStringLiteral("펴기")));
        QPushButton* apply = button(e.d.get(), T(QStringLiteral("펴기 적용")));
        apply->setFocus(Qt::TabFocusReason);
        // The key goes to whichever widget has the focus, not to the button by name, so a lost
        // focus changes what the test does.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(QApplication::focusWidget(), apply);
        QTRY_VERIFY(!e->flatTimer.isActive());
        // A changed size shows that the flatten has really run.
        QVERIFY(e->base.size() != photo.size());
        QCOMPARE(QApplication::focusWidget(), apply);
        // With the focus on Cancel, this second Space would end the editor; instead it has to
        // flatten once more.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_VERIFY(!e->flatTimer.isActive());
        QVERIFY(e->isVisible());
        QVERIFY(!e->result);

        // A done step that cannot make the photo keeps the focus on its button.
        e->setBase(Fixture::solid(66000, 24, Qt::white));
        e->doneBtn->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(!e->result);
        QVERIFY(e->isVisible());
        QCOMPARE(QApplication::focusWidget(), e->doneBtn);
    }

    void unusableQuads_data()
    {
        QTest::addColumn<QList<QPointF>>("corners");
        QTest::addColumn<bool>("usable");
        QTest::newRow("frame") << QList<QPointF>{{0, 0}, {400, 0}, {400, 300}, {0, 300}} << true;
        QTest::newRow("skewed") << QList<QPointF>{{30, 10}, {380, 40}, {390, 280}, {5, 260}} << true;
        // The four points lie within 4 x 3 pixels.
        QTest::newRow("corners together") << QList<QPointF>{{100, 100}, {104, 100}, {104, 103}, {100, 103}} << false;
        QTest::newRow("collapsed to a line") << QList<QPointF>{{0, 0}, {400, 0}, {400, 2}, {0, 2}} << false;
        // The top and bottom edges cross each other here; in the bow tie row it is the left and
        // right ones.
        QTest::newRow("crossed") << QList<QPointF>{{0, 0}, {400, 300}, {400, 0}, {0, 300}} << false;
        // The outline is a proper rectangle, but its corners run counter-clockwise, which would
        // turn the photo into its mirror image.
        QTest::newRow("mirrored") << QList<QPointF>{{400, 0}, {0, 0}, {0, 300}, {400, 300}} << false;
        QTest::newRow("bow tie") << QList<QPointF>{{0, 0}, {400, 0}, {0, 300}, {400, 300}} << false;
    }

    void unusableQuads()
    {
        QFETCH(QList<QPointF>, corners);
        QFETCH(bool, usable);
        // Just the four corners are filled in; the entries after them belong to curved edges and
        // keep their defaults.
        Img::Quad q;
        for (int i = 0; i < 4; ++i)
            q.pt[i] = corners[i];
        QCOMPARE(quadUsable(q), usable);
        // The rest of the test is about refusing, so the usable rows end here.
        if (usable)
            return;
        // Applying it leaves the photo alone and says why.
        Ed e(gradient(400, 300));
        click(e.d.get(), T(QStringLiteral("펴기")));
        e->quad = q;
        const QImage before = e->base;
        click(e.d.get(), T(QStringLiteral("펴기 적용")));
        QVERIFY(toastShown(e.d.get(), T(QStringLiteral("모서리 점이 꼬였거나 너무 가까워요. 종이의 네 모서리에 맞춰 주세요"))));
        // The refusal comes at once and must leave the button ready for another try.
        QVERIFY(button(e.d.get(), T(QStringLiteral("펴기 적용")))->isEnabled());
        // A warp wrongly left to the timer would have run by the end of this wait.
        QTest::qWait(40);
        QCOMPARE(e->base, before);
    }

    void curvedEdges()
    {
        Ed e(gradient(400, 300));
        click(e.d.get(), T(QStringLiteral("펴기")));
        // Puts the corners on the photo's frame, so that the expected handle positions do not
        // depend on what a page search finds in the gradient.
        click(e.d.get(), T(QStringLiteral("초기화")));
        QCOMPARE(e->flatHandles().size(), 4);
        e->curvedBox->click();
        QVERIFY(e->curved);
        // The four corners come first, then one handle for each edge; index 4 belongs to the top
        // edge.
        QCOMPARE(e->flatHandles().size(), 8);
        // The top edge handle starts at the straight edge's middle and follows the pointer.
        QCOMPARE(e->flatHandles()[4].pos, QPointF(200, 0));
        e.dragPath({{200, 0}, {200, 20}, {210, 40}});
        QVERIFY((e->flatHandles()[4].pos - QPointF(210, 40)).manhattanLength() <= 2 * e.g());
        e->curvedBox->click();
        // Switching the curve off clears the stored bend itself and does not merely hide its
        // handle.
        QCOMPARE(e->quad->pt[4], QPointF());
        QCOMPARE(e->flatHandles().size(), 4);
    }

    // Rotate and mirror through the real editor, then done: the result is the same
    // as calling the image functions directly, at the full size of the base.
    void rotateMirrorDone()
    {
        // Larger than the expected thumbnail and with unequal sides, so a result made at reduced
        // size or with swapped sides would show.
        const QImage photo = gradient(1800, 1000);
        std::optional<EditResult> r;
        whenModal([](QWidget* w) {
            click(w, T(QStringLiteral("오른쪽 90°")));
            click(w, T(QStringLiteral("좌우")));
            click(w, T(QStringLiteral("완료")));
        });
        // Opened as a scan, which starts in scan mode with colour cleaning on; the expected image
        // below is filtered with the same settings.
        r = Editor::run(nullptr, photo, {}, true, QStringLiteral("문제 사진"), {});
        QVERIFY(r);
        // The order matters: turning first and then mirroring gives a different photo from the
        // reverse.
        const QImage expectedBase = Img::flip(Img::rot90(photo, 1), true);
        Img::Params p;
        p.cleanColor = true;
        // A cache of its own keeps the expected image independent of what the editor has computed.
        Img::Cache fresh;
        const QImage expected = Img::applyFilter(expectedBase, QStringLiteral("scan"), p, fresh);
        QCOMPARE(r->image.size(), QSize(1000, 1800));
        QCOMPARE(r->image.format(), QImage::Format_RGB32);
        QCOMPARE(r->image, expected);
        QCOMPARE(QImage::fromData(r->jpeg, "JPEG").size(), QSize(1000, 1800));
        // The longer side is brought down to 520, so the width is 1000 x 520 / 1800 = 288.9,
        // rounded to 289.
        QCOMPARE(QImage::fromData(r->thumb, "JPEG").size(), QSize(289, 520));
    }

    void cancelAndEsc()
    {
        const QImage photo = gradient(300, 200);
        // Cancel never asks and returns nothing, even after edits.
        whenModal([](QWidget* w) {
            click(w, T(QStringLiteral("왼쪽 90°")));
            click(w, T(QStringLiteral("취소")));
        });
        QVERIFY(!Editor::run(nullptr, photo, {}, false, QStringLiteral("t"), {}));

        // Esc asks; refusing keeps the editor open with its edits.
        bool stillOpen = false;
        // run() returns after the second Esc has ended the editor, so the state between the two
        // questions has to be noted inside the callback.
        whenModal([&stillOpen](QWidget* w) {
            auto* d = static_cast<EditorDlg*>(w);
            click(w, T(QStringLiteral("왼쪽 90°")));
            answer(false);
            QTest::keyClick(w, Qt::Key_Escape);
            // The 300 x 200 photo was turned once, so 200 x 300 shows that the edit survived the
            // refused question.
            stillOpen = d->isVisible() && d->base.size() == QSize(200, 300);
            answer(true);
            QTest::keyClick(w, Qt::Key_Escape);
        });
        QVERIFY(!Editor::run(nullptr, photo, {}, false, QStringLiteral("t"), {}));
        QVERIFY(stillOpen);
    }

    // The window under the editor goes away (the session ends) while a question is open
    // over the editor: both close, nothing comes back, and the window is deleted after.
    void parentWindowGoesAway()
    {
        // On the heap and not on the stack, because retireWindow() sees to its deletion; the
        // QPointer turns null when that happens.
        QPointer<QWidget> win = new QWidget;
        win->resize(600, 400);
        win->show();
        bool asked = false;
        whenModal([&](QWidget* ed) {
            click(ed, T(QStringLiteral("왼쪽 90°")));
            // The inner callback is for the question that Esc opens over the editor. The window is
            // retired with both still waiting, so run() has to unwind through the two of them.
            whenModal([&](QWidget*) {
                asked = true;
                retireWindow(win);
            });
            QTest::keyClick(ed, Qt::Key_Escape);
        });
        QVERIFY(!Editor::run(win, gradient(300, 200), {}, false, QStringLiteral("t"), {}));
        QVERIFY(asked);
        // Polled because the window may go just after run() has returned, not while it is still in
        // use below the editor.
        QTRY_VERIFY(!win);
    }

    void strokeUndoClear()
    {
        Ed e(gradient(400, 300));
        click(e.d.get(), T(QStringLiteral("그리기")));
        QCOMPARE(e->stage->cursor().shape(), Qt::CrossCursor);
        // Undo with nothing drawn does nothing.
        QTest::keySequence(e.d.get(), QKeySequence::Undo);
        // The shortcut must not end the editor either when there is nothing to undo.
        QVERIFY(e->isVisible());

        e.dragPath({{50, 50}, {150, 60}, {250, 80}});
        QCOMPARE(e->strokes.size(), 1);
        QCOMPARE(e->strokes[0].color, QColor(QStringLiteral("#e53935")));
        // The point (150, 60) is on the path itself, so it lies in the middle of the line, away
        // from the soft edges.
        QVERIFY(Pixels::near(e->ink.pixelColor(150, 60), QColor(QStringLiteral("#e53935")), 8));
        QVERIFY(e->ink.size() == e->base.size());
        QTest::keySequence(e.d.get(), QKeySequence::Undo);
        QCOMPARE(e->strokes.size(), 0);
        QCOMPARE(inkPixels(e->ink), 0);

        // A click leaves a round dot of the pen's width.
        e->widthRng->slider->setValue(19);
        // The slider counts steps of 1 from a smallest width of 1, so position 19 means 20.
        QCOMPARE(e->width, 20);
        e.dragPath({{100, 100}, {100, 100}});
        // Counts just the pixels that are more than half opaque, which leaves out the soft rim of
        // the dot.
        const QRect dot = Pixels::box(e->ink, [](const QColor& c) { return c.alpha() > 128; });
        // The earlier line was undone, so the dot is stroke 0. Its stored width is in photo
        // pixels, unlike the 20 set on the slider.
        QVERIFY2(std::abs(dot.width() - e->strokes[0].width) <= 2, qPrintable(QString::number(dot.width())));
        QVERIFY(std::abs(dot.width() - dot.height()) <= 1);

        // "모두 지우기" asks; refusing keeps the drawing.
        e.dragPath({{20, 200}, {300, 210}});
        answer(false);
        click(e.d.get(), T(QStringLiteral("모두 지우기")));
        QCOMPARE(e->strokes.size(), 2);
        answer(true);
        click(e.d.get(), T(QStringLiteral("모두 지우기")));
        QCOMPARE(e->strokes.size(), 0);
        QCOMPARE(inkPixels(e->ink), 0);
    }

    // Undo repaints only where the last stroke was: what is left must match a full repaint.
    void undoMatchesFullRepaint()
    {
        Ed e(gradient(400, 300));
        click(e.d.get(), T(QStringLiteral("그리기")));
        click(e.d.get(), T(QStringLiteral("형광펜")));
        // The strokes overlap, so undoing one has to bring back the parts of the older ones that
        // it covered, in their order.
        e.dragPath({{20, 100}, {380, 110}});
        click(e.d.get(), T(QStringLiteral("펜")));
        e.dragPath({{100, 20}, {120, 280}});
        click(e.d.get(), T(QStringLiteral("영역 지우기")));
        e.dragPath({{150, 150}, {90, 80}});
        click(e.d.get(), T(QStringLiteral("수정펜(흰색)")));
        e.dragPath({{60, 60}, {200, 200}, {300, 90}});
        // Built by hand to do without the prompt. Two lines, one of them with letters below the
        // baseline, test that the repainted area is large enough for text.
        Stroke text;
        text.kind = QStringLiteral("text");
        text.color = QColor(QStringLiteral("#1e66f5"));
        text.fontPx = 36;
        text.pts = {QPointF(80, 90)};
        text.text = QStringLiteral("ㅎㅎ\nWgy");
        e->addStroke(text);
        QCOMPARE(e->strokes.size(), 5);
        for (int left = 4; left >= 0; --left) {
            QTest::keySequence(e.d.get(), QKeySequence::Undo);
            QCOMPARE(e->strokes.size(), left);
            // Taken before the full repaint, which draws into the same layer.
            const QImage partial = e->ink.copy();
            e->rebuildInk();
            QCOMPARE(partial, e->ink);
        }
    }

    void strokeKinds()
    {
        Ed e(gradient(400, 300));
        click(e.d.get(), T(QStringLiteral("그리기")));
        // The default width is 5 canvas pixels, converted to photo pixels. With g() at 1 the pen
        // draws 5 wide, the highlighter 15 and the white pen 11.
        const double w = 5 * e.g();
        e.dragPath({{20, 20}, {60, 20}});
        click(e.d.get(), T(QStringLiteral("형광펜")));
        e.dragPath({{20, 60}, {60, 60}});
        click(e.d.get(), T(QStringLiteral("수정펜(흰색)")));
        e.dragPath({{20, 100}, {60, 100}});
        click(e.d.get(), T(QStringLiteral("영역 지우기")));
        e.dragPath({{200, 200}, {120, 150}});
        QCOMPARE(e->strokes.size(), 4);
        QCOMPARE(e->strokes[0].width, w);
        QCOMPARE(e->strokes[1].width, 3 * w);
        QCOMPARE(e->strokes[1].opacity, 0.38);
        QCOMPARE(e->strokes[2].width, 2.2 * w);
        QCOMPARE(e->strokes[2].color, QColor(Qt::white));
        QCOMPARE(e->strokes[3].color, QColor(Qt::white));
        // A box dragged up and left covers the same area as one dragged down and right.
        const QRect box = Pixels::box(e->ink.copy(100, 130, 200, 150), [](const QColor& c) {
            return c.alpha() == 255 && c == Qt::white;
        });
        QVERIFY(std::abs(box.left() - 20) <= 1 && std::abs(box.top() - 20) <= 1);
        QVERIFY(std::abs(box.right() - 100) <= 1 && std::abs(box.bottom() - 70) <= 1);
    }

    void highlighterColourAndOverlap()
    {
        Ed e(gradient(400, 300));
        click(e.d.get(), T(QStringLiteral("그리기")));
        e->swatches[0]->click();
        QCOMPARE(e->color, QColor(QStringLiteral("#111111")));
        QCOMPARE(e->swatches[0]->property("kind").toString(), QStringLiteral("swon"));
        click(e.d.get(), T(QStringLiteral("형광펜")));
        // The highlighter has a colour of its own; choosing black for the pen did not change it.
        QCOMPARE(e->color, QColor(QStringLiteral("#ffd400")));
        // Picked while the highlighter is active, this colour must still be there after a change
        // to the pen and back.
        e->swatches[2]->click();
        click(e.d.get(), T(QStringLiteral("펜")));
        click(e.d.get(), T(QStringLiteral("형광펜")));
        QCOMPARE(e->color, QColor(QStringLiteral("#1e66f5")));

        // One stroke that crosses itself keeps one strength; two strokes add up.
        e.dragPath({{50, 50}, {250, 50}, {250, 120}, {150, 120}, {150, 20}});
        // One layer at 0.38 opacity has an alpha of 0.38 x 255, about 97. The point (200, 50) is
        // passed once, while the path crosses itself at (150, 50).
        const int once = qAlpha(e->ink.pixel(200, 50));
        QVERIFY2(std::abs(once - 97) <= 2, qPrintable(QString::number(once)));
        QCOMPARE(qAlpha(e->ink.pixel(150, 50)), once);
        e.dragPath({{180, 20}, {180, 100}});
        // Two layers cover 1 - 0.62 x 0.62 = 0.62 of the ground, an alpha of about 157, well over
        // the limit of 127.
        QVERIFY(qAlpha(e->ink.pixel(180, 50)) > once + 30);
    }

    void textStroke()
    {
        Ed e(gradient(400, 300));
        click(e.d.get(), T(QStringLiteral("그리기")));
        click(e.d.get(), T(QStringLiteral("글자")));
        // Cancelling the prompt, or an empty text, adds nothing.
        for (const QString& nothing : {QString(), QStringLiteral("")}) {
            // Arranged before the press, because the prompt holds up the mouse call that opens it.
            flowkit::answerPrompt(nothing);
            e.press({100, 100});
            e.release({100, 100});
            QCOMPARE(e->strokes.size(), 0);
        }
        flowkit::answerPrompt(QStringLiteral("ab"));
        e.press({100, 100});
        e.release({100, 100});
        QCOMPARE(e->strokes.size(), 1);
        // The font size grows with the pen width: three times 5 canvas pixels in photo pixels,
        // plus 10, so 25 when g() is 1.
        QCOMPARE(e->strokes[0].fontPx, 5 * 3 * e.g() + 10);
        // The stroke in progress has to be dropped once the text is placed, or it would be drawn a
        // second time over the ink.
        QVERIFY(!e->liveStroke);
        QVERIFY(inkPixels(e->ink) > 0);
    }

    // Lines of a text stroke are 1.25 font sizes apart, the block hanging from its anchor.
    void textLines()
    {
        QImage img(300, 200, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        Stroke s;
        s.kind = QStringLiteral("text");
        s.color = Qt::black;
        s.fontPx = 40;
        s.pts = {QPointF(20, 30)};
        // A letter that is a single horizontal bar, so the top row of its ink sits at the same
        // height within each line.
        s.text = QStringLiteral("ㅡ\nㅡ");
        QPainter p(&img);
        drawStroke(p, s);
        p.end();
        auto inked = [](const QColor& c) { return c.alpha() > 128; };
        // The first line fills rows 30 to 80 and the second follows below, so cutting at 80
        // separates the two bars.
        const QRect first = Pixels::box(img.copy(0, 0, 300, 80), inked);
        const QRect second = Pixels::box(img.copy(0, 80, 300, 120), inked);
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        QVERIFY(first.top() >= 30);
        // Adding 80 turns the second cut's row back into an image row; 40 px x 1.25 is the
        // expected distance of 50.
        QCOMPARE(second.top() + 80 - first.top(), 50);
        // Bounds that missed part of a line would leave remains of it behind when undo repaints
        // just that area.
        QVERIFY(strokeBounds(s).contains(first) && strokeBounds(s).contains(second.translated(0, 80)));
    }

    void geometryClearsDrawingAfterAsking()
    {
        Ed e(gradient(400, 300));
        click(e.d.get(), T(QStringLiteral("그리기")));
        e.dragPath({{50, 50}, {150, 60}});
        e->ratioBox->setCurrentIndex(1);
        answer(false);
        // With a drawing present this asks first, and refusing must leave photo and strokes alike
        // untouched.
        e->geom([](const QImage& i) { return Img::rot90(i, 1); });
        QCOMPARE(e->base.size(), QSize(400, 300));
        QCOMPARE(e->strokes.size(), 1);

        answer(true);
        e->geom([](const QImage& i) { return Img::rot90(i, 1); });
        // The ink layer has the size of the photo, so a turn needs a new empty one along with a
        // new frame and a free ratio.
        QCOMPARE(e->base.size(), QSize(300, 400));
        QVERIFY(e->strokes.isEmpty());
        QCOMPARE(inkPixels(e->ink), 0);
        QCOMPARE(e->ink.size(), QSize(300, 400));
        QCOMPARE(e->ratioBox->currentIndex(), 0);
        QCOMPARE(e->crop, QRectF(0, 0, 300, 400));
        // Nothing left to undo.
        QTest::keySequence(e.d.get(), QKeySequence::Undo);
        QVERIFY(e->strokes.isEmpty());

        // Four right turns give the photo back.
        const QImage before = e->base;
        // No answer is arranged, since without a drawing there is nothing to ask about.
        for (int i = 0; i < 4; ++i)
            e->geom([](const QImage& im) { return Img::rot90(im, 1); });
        QCOMPARE(e->base, before);
    }

    void scanModesShowTheirSliders_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QList<bool>>("visible"); // bright, contrast, white, black, bw
        QTest::newRow("orig") << QStringLiteral("원본") << QStringLiteral("orig") << QList<bool>{1, 1, 0, 0, 0};
        QTest::newRow("scan") << QStringLiteral("하얗게 스캔") << QStringLiteral("scan") << QList<bool>{1, 1, 1, 1, 0};
        QTest::newRow("bw") << QStringLiteral("흑백 문서") << QStringLiteral("bw") << QList<bool>{1, 0, 1, 1, 1};
        QTest::newRow("gray") << QStringLiteral("회색조") << QStringLiteral("gray") << QList<bool>{1, 1, 0, 0, 0};
    }

    void scanModesShowTheirSliders()
    {
        QFETCH(QString, label);
        QFETCH(QString, mode);
        QFETCH(QList<bool>, visible);
        // The rows other than "scan" open the editor in scan mode and the "scan" row does not, so
        // the click below is a real change of mode in each row.
        Ed e(gradient(300, 200), mode != QLatin1String("scan"));
        click(e.d.get(), T(QStringLiteral("스캔")));
        click(e.d.get(), T(label));
        QCOMPARE(e->mode, mode);
        // A mode change filters at once, not through the timer.
        Img::Cache c;
        // The expected image is made from the same work image and settings but with an empty
        // cache, so an outdated cache entry in the editor would show.
        QCOMPARE(e->preview, Img::applyFilter(e->work, mode, e->params, c));
        QCOMPARE(e->modeBtns[mode]->property("kind").toString(), QStringLiteral("on"));
        const QList<Rng*> rngs{e->brightRng, e->contrastRng, e->whiteRng, e->blackRng, e->bwRng};
        for (int i = 0; i < rngs.size(); ++i)
            QCOMPARE(rngs[i]->isVisible(), visible[i]);
        QVERIFY(!e->scanHint->text().isEmpty());
    }

    void scanSwitchesAndSliders()
    {
        Ed e(gradient(300, 200));
        click(e.d.get(), T(QStringLiteral("스캔")));
        // This slider belongs to the colour switch and the faint slider to the pencil switch; each
        // appears once its switch is on.
        QVERIFY(!e->sensRng->isVisible());
        e->colorBox->click();
        QVERIFY(e->params.cleanColor);
        QVERIFY(e->sensRng->isVisible());
        QCOMPARE(e->sensRng->valueLabel->text(), QStringLiteral("0.50"));
        e->pencilBox->click();
        QVERIFY(e->faintRng->isVisible());
        QCOMPARE(e->faintRng->valueLabel->text(), QStringLiteral("0.42"));

        // setValue moves the slider quietly.
        bool called = false;
        // The real handler is put aside for a flag and put back below, since the slider moves that
        // follow depend on it.
        auto keep = e->brightRng->onChange;
        e->brightRng->onChange = [&called](double) { called = true; };
        e->brightRng->setValue(0.1234);
        // The slider starts at -0.4 in steps of 0.01, so 0.1234 is 52.34 steps, rounded to 52.
        QCOMPARE(e->brightRng->slider->value(), 52);
        QCOMPARE(e->brightRng->valueLabel->text(), QStringLiteral("0.12"));
        QVERIFY(!called);
        e->brightRng->onChange = keep;

        // A burst of slider moves costs one filter run, after the burst.
        const qint64 shown = e->preview.cacheKey();
        e->brightRng->slider->setValue(60);
        e->brightRng->slider->setValue(70);
        QCOMPARE(e->preview.cacheKey(), shown);
        // The setting follows at once, here to 0.3, though the image waits for the timer.
        QCOMPARE(e->params.brightness, -0.4 + 70 * 0.01);
        QTRY_VERIFY(e->preview.cacheKey() != shown);
        Img::Cache c;
        QCOMPARE(e->preview, Img::applyFilter(e->work, e->mode, e->params, c));

        // "원본으로" brings every control back.
        answer(true);
        click(e.d.get(), T(QStringLiteral("원본으로")));
        QCOMPARE(e->mode, QStringLiteral("orig"));
        QVERIFY(!e->colorBox->isChecked() && !e->pencilBox->isChecked());
        QVERIFY(!e->sensRng->isVisible() && !e->faintRng->isVisible());
        const QList<std::pair<Rng*, double>> back{{e->brightRng, 0},   {e->contrastRng, 1}, {e->whiteRng, 0.9},
                                                  {e->blackRng, 0.1},  {e->bwRng, 0.6},     {e->sensRng, 0.5},
                                                  {e->faintRng, 0.42}};
        // Turns the expected value into a slider position, counted in steps from the slider's
        // smallest value.
        for (const auto& [r, v] : back)
            QCOMPARE(r->slider->value(), int(std::lround((v - r->min) / r->step)));
    }

    void resetGoesBackToOrig()
    {
        const QImage photo = gradient(300, 200), orig = gradient(500, 400);
        // The photo and its original differ in size, so going back to the wrong one of them cannot
        // pass.
        Ed e(photo, true, orig);
        QCOMPARE(e->mode, QStringLiteral("scan"));
        QVERIFY(e->params.cleanColor);
        answer(true);
        click(e.d.get(), T(QStringLiteral("원본으로")));
        QCOMPARE(e->base, orig);
        QVERIFY(!e->params.cleanColor);

        // Opened without a separate original, the editor goes back to the photo that it was given.
        Ed plain(photo);
        plain->geom([](const QImage& i) { return Img::rot90(i, 1); });
        answer(true);
        click(plain.d.get(), T(QStringLiteral("원본으로")));
        QCOMPARE(plain->base, photo);
    }

    // Photos JPEG cannot hold must not come back as an empty photo.
    void doneRefusesEmptyJpeg()
    {
        Ed e(Fixture::solid(66000, 24, Qt::white));
        // Confirms the premise first: 66000 px is over the 65535 that JPEG allows, so encoding
        // gives no bytes.
        QVERIFY(Img::jpeg(e->base, 90).isEmpty());
        QVERIFY(!e->finish());
        QVERIFY(!e->result);
        QVERIFY(e->isVisible());
        QVERIFY(toastShown(e.d.get(), T(QStringLiteral("사진을 만들지 못했어요. 다시 시도해 주세요"))));
        // The done button has to be back in its normal state after the failure, ready for another
        // try.
        QVERIFY(e->doneBtn->isEnabled());
        QCOMPARE(e->doneBtn->text(), T(QStringLiteral("완료")));
    }

    // Keys typed while the photo renders wait until it is done: the drawing is in the result.
    void doneHoldsBackTypedAhead()
    {
        Ed e(gradient(400, 300));
        click(e.d.get(), T(QStringLiteral("그리기")));
        e.dragPath({{50, 50}, {250, 80}});
        QVERIFY(e->isActiveWindow() || QTest::qWaitForWindowActive(e.d.get()));
        QWindow* win = e->windowHandle();
        // Asynchronous delivery puts the keys in the queue, as if typed while the photo is being
        // made. If finish() let them through, the undo would remove the stroke before it is drawn
        // into the result.
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
            win, QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
            win, QEvent::KeyRelease, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(e->finish());
        QVERIFY(e->result);
        QCOMPARE(e->result->image.size(), QSize(400, 300));
        // The middle of the line from (50, 50) to (250, 80), which would show the bare gradient if
        // the stroke had been undone.
        QVERIFY(Pixels::near(e->result->image.pixelColor(150, 65), QColor(QStringLiteral("#e53935")), 10));
        // Delivers the held keys while the editor still exists, so that they do not reach the next
        // test.
        QCoreApplication::processEvents();
    }

    // The ink is shown from a pixmap at the canvas's device size, made again only when
    // that size changes.
    void inkPixmapFollowsDeviceSize()
    {
        Ed e(gradient(400, 300));
        click(e.d.get(), T(QStringLiteral("그리기")));
        e.dragPath({{50, 50}, {250, 80}});
        e->stage->repaint();
        const qreal dpr = e->stage->devicePixelRatioF();
        const QRectF r = e->stage->disp();
        // The pixmap is measured in device pixels: the shown size times the screen's pixel ratio.
        QCOMPARE(e->inkPixSize, QSize(qRound(r.width() * dpr), qRound(r.height() * dpr)));
        // An equal key after another repaint means that the pixmap was used again and not made
        // anew.
        const qint64 made = e->inkPix.cacheKey();
        e->stage->repaint();
        QCOMPARE(e->inkPix.cacheKey(), made);
        e->resize(900, 600);
        // The new layout may arrive after resize() has returned, so this waits until the photo is
        // shown at a different size.
        QTRY_VERIFY(e->stage->disp() != r);
        e->stage->repaint();
        QVERIFY(e->inkPix.cacheKey() != made);
        const QRectF r2 = e->stage->disp();
        QCOMPARE(e->inkPixSize, QSize(qRound(r2.width() * dpr), qRound(r2.height() * dpr)));
        // The stroke stays on the photo: its middle shows red on screen.
        const QImage shot = e->stage->grab().toImage();
        // The photo is 400 px wide, so the shown width / 400 turns the stroke's middle into a
        // canvas point; the grab holds device pixels, hence the factor below.
        const QPointF mid = r2.topLeft() + QPointF(150, 65) * (r2.width() / 400);
        QVERIFY(Pixels::near(shot.pixelColor((mid * dpr).toPoint()), QColor(QStringLiteral("#e53935")), 30));
    }

    void doneTextAndTitle()
    {
        // The dialog is built but not shown. A given button text is used as it is, whereas Ed
        // passes none and gets the default.
        EditorDlg d(nullptr, gradient(100, 80), {}, false, QStringLiteral("해설 사진"), QStringLiteral("Save it"));
        QCOMPARE(d.windowTitle(), QStringLiteral("해설 사진"));
        QCOMPARE(d.doneBtn->text(), QStringLiteral("Save it"));
        QCOMPARE(d.tab, QStringLiteral("crop"));
        // The kind property marks the active tab button, so it has to agree with the tab that is
        // set.
        QCOMPARE(d.tabBtns[QStringLiteral("crop")]->property("kind").toString(), QStringLiteral("tabon"));
    }
};

VEMRA_TEST_WIDGETS_MAIN(TestEditor)
#include "test_editor.moc"
