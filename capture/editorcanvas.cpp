// The editor's canvas: shows the preview, the ink and the crop or quad overlay, and
// turns the mouse into crop frames, quad edits and strokes.
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRadialGradient>

#include <cmath>

#include "app/guard.h"
#include "app/i18n.h"
#include "app/msgbox.h"
#include "capture/editordlg.h"

namespace {

// Fills the crop handles and the quad's corner handles, and outlines the round edge handles.
const QColor kHandle(0x4f, 0x5b, 0xd5);

// Unit-square coordinates of the edge handles and the bulge each one moves.
struct EdgeHandle
{
    // Compared in mouseMoveEvent to find the edge being dragged. It must not begin with "c": that
    // letter marks a corner both there and in paintQuad.
    const char* name;
    double u, v;
    // Index into Quad::pt, where 0 to 3 are the corners and 4 to 7 the offsets of the edge
    // middles.
    int bulge;
};
constexpr EdgeHandle kEdges[] = {{"mt", 0.5, 0, 4}, {"mr", 1, 0.5, 5}, {"mb", 0.5, 1, 6}, {"ml", 0, 0.5, 7}};

// The stroke without the points that lie closer than gap to the last one kept (the
// last point always stays): on screen they add nothing but cost every repaint.
Stroke thinned(const Stroke& s, double gap)
{
    // A rect needs both its corners and a text its anchor, and below three points there is nothing
    // between first and last to drop.
    if (s.pts.size() < 3 || s.kind == QLatin1String("rect") || s.kind == QLatin1String("text"))
        return s;
    Stroke t = s;
    t.pts.clear();
    t.pts.append(s.pts.first());
    const double g2 = gap * gap;
    // The distance is taken from the last kept point, not from the previous one, so slow small
    // steps still add up. With a gap of 1.5, points at 0, 1, 2, 3, 4 leave 0, 2, 4.
    for (qsizetype i = 1; i + 1 < s.pts.size(); ++i) {
        const QPointF d = s.pts[i] - t.pts.last();
        if (d.x() * d.x() + d.y() * d.y() >= g2)
            t.pts.append(s.pts[i]);
    }
    t.pts.append(s.pts.last());
    return t;
}

} // namespace

Stage::Stage(EditorDlg* d)
    : dlg(d)
{
    // Without tracking, moves arrive only while a button is held and hover could not change the
    // cursor.
    setMouseTracking(true);
    setMinimumSize(200, 200);
}

// Fits the base into the widget, centred, with 28 pixels left free on each side of the tighter
// direction. A 4000x3000 base in a 1056x856 widget gives k = min(0.25, 0.267) = 0.25, so 1000x750
// at (28, 53). Small photos are enlarged, as k has no upper limit.
QRectF Stage::disp() const
{
    const QImage& b = dlg->base;
    if (b.isNull())
        return {};
    const double wc = width(), hc = height();
    const double k = std::min((wc - 56) / b.width(), (hc - 56) / b.height());
    // Neither side drops below 50 pixels, so a very long photo loses its proportions: 10000x100 at
    // k = 0.1 is shown as 1000x50, not 1000x10.
    const double dw = std::max(50.0, std::floor(b.width() * k));
    const double dh = std::max(50.0, std::floor(b.height() * k));
    return {(wc - dw) / 2, (hc - dh) / 2, dw, dh};
}

// Undoes disp, each axis by its own scale. With a 4000x3000 base shown as 1000x750 at (28, 53),
// widget point (278, 128) becomes (1000, 300). Nothing is clamped: points beside the photo come
// out negative or beyond its size, and callers that need a point inside must clamp it.
QPointF Stage::toBase(const QPointF& q) const
{
    const QRectF r = disp();
    if (r.width() <= 0 || r.height() <= 0)
        return {};
    return {(q.x() - r.x()) / r.width() * dlg->base.width(), (q.y() - r.y()) / r.height() * dlg->base.height()};
}

// Turns screen distances into base pixels, so grab zones and pen widths feel the same at any fit:
// at 4000 base pixels shown on 1000, a 16-pixel reach becomes 64.
double Stage::g() const
{
    const QRectF r = disp();
    return r.width() > 0 ? dlg->base.width() / r.width() : 1.0;
}

// The letters of a name are the sides that handle moves, and moveCrop reads them that way. Order
// matters on a tiny frame whose grab zones overlap, since mousePressEvent takes the first handle
// within reach.
QList<std::pair<QPointF, QString>> EditorDlg::handles() const
{
    const double x = crop.x(), y = crop.y(), w = crop.width(), h = crop.height();
    return {{{x, y}, QStringLiteral("nw")},         {{x + w / 2, y}, QStringLiteral("n")},
            {{x + w, y}, QStringLiteral("ne")},     {{x + w, y + h / 2}, QStringLiteral("e")},
            {{x + w, y + h}, QStringLiteral("se")}, {{x + w / 2, y + h}, QStringLiteral("s")},
            {{x, y + h}, QStringLiteral("sw")},     {{x, y + h / 2}, QStringLiteral("w")}};
}

// Corners are named "c0" to "c3" after their index in Quad::pt, which mouseMoveEvent parses back.
// The list is empty without a quad, and edge handles join only in curved mode.
QList<EditorDlg::FH> EditorDlg::flatHandles() const
{
    QList<FH> out;
    if (!quad)
        return out;
    for (int i = 0; i < 4; ++i)
        out.append({QStringLiteral("c%1").arg(i), quad->pt[i]});
    // A bulge is stored as an offset from the straight edge's middle, hence the false passed to
    // quadMap and the addition. mouseMoveEvent does the matching subtraction.
    if (curved)
        for (const EdgeHandle& e : kEdges)
            out.append({QString::fromLatin1(e.name), Img::quadMap(*quad, false, e.u, e.v) + quad->pt[e.bulge]});
    return out;
}

void Stage::paintBackdrop(QPainter& p, const QRectF& r, bool photo)
{
    const double wc = width(), hc = height();
    QRadialGradient bg(QPointF(0.5 * wc, 0.4 * hc), 0.75 * std::max(wc, hc));
    bg.setColorAt(0, QColor(0x35, 0x3a, 0x52));
    bg.setColorAt(1, QColor(0x1c, 0x1f, 0x2e));
    p.fillRect(rect(), bg);
    if (!photo)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 14));
    // Five translucent rectangles, from 10 down to 2 pixels larger, overlap so that the shadow
    // darkens towards the photo. The shift makes it fall downwards: the largest reaches 4 pixels
    // above the photo and 18 below.
    for (int n = 10; n >= 2; n -= 2)
        p.drawRoundedRect(QRectF(r.x() - n, r.y() - n + 6, r.width() + 2 * n, r.height() + 2 * n + 2), n, n);
    // Shows wherever the preview is transparent, and in the corners a tilted preview leaves free.
    p.fillRect(r, Qt::white);
}

// Paints from the bottom up: backdrop, preview, finished ink, the stroke in progress, then the
// tab's overlay. The backdrop, preview and ink come from pixmaps cached at device resolution.
void Stage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool photo = !dlg->preview.isNull();
    const QRectF r = photo ? disp() : QRectF();
    const qreal dpr = devicePixelRatioF();
    // The gradient and the shadow only change with the size: a stroke being drawn
    // repaints the canvas at every mouse move.
    if (backPix.isNull() || backPix.size() != size() * dpr || backRect != r) {
        backPix = QPixmap(size() * dpr);
        // Has to be set before the painter opens, so that paintBackdrop can draw in widget units
        // on a pixmap sized in device pixels.
        backPix.setDevicePixelRatio(dpr);
        QPainter b(&backPix);
        paintBackdrop(b, r, photo);
        backRect = r;
    }
    p.drawPixmap(0, 0, backPix);
    if (!photo)
        return;

    // Screen pixels per base pixel, the inverse of g(); the overlays multiply base coordinates by
    // it.
    const double s = r.width() / dlg->base.width();
    const QSize dev(qRound(r.width() * dpr), qRound(r.height() * dpr));
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    // The cache key changes with the image's content, so a refiltered preview is rescaled even
    // when its size stays the same.
    if (prevPix.isNull() || prevKey != dlg->preview.cacheKey() || prevSize != dev) {
        prevPix = QPixmap::fromImage(dlg->preview.scaled(dev, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        prevPix.setDevicePixelRatio(dpr);
        prevKey = dlg->preview.cacheKey();
        prevSize = dev;
    }

    const bool crop = dlg->tab == QLatin1String("crop");
    if (crop && dlg->tilt != 0) {
        // Straightening preview: the photo alone, turned about its centre.
        p.translate(r.center());
        p.rotate(dlg->tilt);
        // The target is in widget units around the moved origin, while the source rectangle counts
        // the pixmap's own device pixels.
        p.drawPixmap(QRectF(-r.width() / 2, -r.height() / 2, r.width(), r.height()), prevPix,
                     QRectF(0, 0, prevPix.width(), prevPix.height()));
        // Ink and crop frame are left out while tilted; mousePressEvent ignores the crop tab in
        // that state too.
        return;
    }
    p.drawPixmap(r.topLeft(), prevPix);

    if (!dlg->strokes.isEmpty()) {
        // New ink content is noticed here only through a null inkPix or another size, so whoever
        // changes ink must also reset or update inkPix.
        if (dlg->inkPix.isNull() || dlg->inkPixSize != dev) {
            dlg->inkPix = QPixmap::fromImage(dlg->ink.scaled(dev, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            dlg->inkPix.setDevicePixelRatio(dpr);
            dlg->inkPixSize = dev;
        }
        p.drawPixmap(r.topLeft(), dlg->inkPix);
    }
    if (dlg->liveStroke) {
        p.save();
        // Stroke points are not clamped to the photo, so the clip keeps a pen that runs over the
        // edge off the backdrop.
        p.setClipRect(r);
        p.translate(r.topLeft());
        p.scale(s, s);
        // The gap is 1.5 device pixels in base units: at s = 0.25 and a ratio of 2 it is 3. Only
        // this painted copy is thinned; liveStroke keeps its points.
        drawStroke(p, thinned(*dlg->liveStroke, 1.5 / (s * dpr)));
        p.restore();
    }
    if (crop)
        paintCrop(p, r, s);
    else if (dlg->tab == QLatin1String("flat") && dlg->quad)
        paintQuad(p, r, s);
}

void Stage::paintCrop(QPainter& p, const QRectF& r, double s)
{
    const QRectF& k = dlg->crop;
    const QRectF c(r.topLeft() + k.topLeft() * s, k.size() * s);
    QPainterPath shade;
    // The frame lies inside both rectangles, so the odd-even rule counts it twice and leaves it
    // unshaded.
    shade.setFillRule(Qt::OddEvenFill);
    shade.addRect(r);
    shade.addRect(c);
    p.fillPath(shade, QColor(0, 0, 0, 140));

    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 2));
    p.drawRect(c);
    p.setPen(QPen(QColor(255, 255, 255, 115), 1));
    for (int i = 1; i <= 2; ++i) {
        const double x = c.x() + c.width() * i / 3, y = c.y() + c.height() * i / 3;
        p.drawLine(QPointF(x, c.top()), QPointF(x, c.bottom()));
        p.drawLine(QPointF(c.left(), y), QPointF(c.right(), y));
    }
    for (const auto& [pos, name] : dlg->handles()) {
        const QPointF q = r.topLeft() + pos * s;
        // Handles stay 12 screen pixels wide at any zoom; the grab zone in mousePressEvent is
        // larger, 16 pixels to each side.
        p.fillRect(QRectF(q.x() - 6, q.y() - 6, 12, 12), kHandle);
    }
}

void Stage::paintQuad(QPainter& p, const QRectF& r, double s)
{
    const Img::Quad& q = *dlg->quad;
    const bool curved = dlg->curved;
    // A crossed outline sends the perspective map off towards infinity, and painting
    // such points stalls the window: keep them near the photo.
    const QRectF near = r.adjusted(-r.width(), -r.height(), r.width(), r.height());
    auto map = [&](double u, double v) {
        const QPointF m = r.topLeft() + Img::quadMap(q, curved, u, v) * s;
        // Must come before the clamp, because std::clamp passes NaN through unchanged.
        if (!std::isfinite(m.x()) || !std::isfinite(m.y()))
            return near.center();
        return QPointF(std::clamp(m.x(), near.left(), near.right()), std::clamp(m.y(), near.top(), near.bottom()));
    };

    QPolygonF outline;
    outline.reserve(164);
    // The four sides are walked in one direction round the page to form a closed loop, each in 40
    // steps so that curved edges look smooth. That makes 4 x 41 = 164 points, with each corner
    // entered twice.
    for (int k = 0; k <= 40; ++k)
        outline << map(k / 40.0, 0);
    for (int k = 0; k <= 40; ++k)
        outline << map(1, k / 40.0);
    for (int k = 0; k <= 40; ++k)
        outline << map(1 - k / 40.0, 1);
    for (int k = 0; k <= 40; ++k)
        outline << map(0, 1 - k / 40.0);

    p.setRenderHint(QPainter::Antialiasing);
    // The even-odd rule cuts the outline out of the frame; path subtraction can crash
    // on an outline that crosses itself while a corner is dragged over another.
    QPainterPath shade;
    shade.setFillRule(Qt::OddEvenFill);
    shade.addRect(r);
    shade.addPolygon(outline);
    p.save();
    // Parts of the outline may lie outside the photo, where the odd-even rule would shade them.
    p.setClipRect(r);
    p.fillPath(shade, QColor(0, 0, 0, 128));
    p.restore();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 2));
    p.drawPolygon(outline);

    p.setPen(QPen(QColor(255, 255, 255, 128), 1));
    for (const double t : {1 / 3.0, 2 / 3.0}) {
        QPolygonF across, down;
        for (int k = 0; k <= 40; ++k) {
            across << map(k / 40.0, t);
            down << map(t, k / 40.0);
        }
        p.drawPolyline(across);
        p.drawPolyline(down);
    }
    for (const EditorDlg::FH& h : dlg->flatHandles()) {
        const QPointF c = r.topLeft() + h.pos * s;
        const QRectF box(c.x() - 7, c.y() - 7, 14, 14);
        if (h.name.startsWith(QLatin1Char('c'))) {
            p.setPen(QPen(Qt::white, 2));
            p.setBrush(kHandle);
            p.drawRect(box);
        } else {
            p.setPen(QPen(kHandle, 2));
            p.setBrush(Qt::white);
            p.drawEllipse(box);
        }
    }
}

void Stage::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || dlg->base.isNull())
        return;
    const QPointF p = toBase(e->position());
    const double gg = g();
    const QString& tab = dlg->tab;

    if (tab == QLatin1String("crop")) {
        // The frame is not drawn while a tilt is being previewed, so it must not be editable
        // either.
        if (dlg->tilt != 0)
            return;
        QString handle;
        for (const auto& [pos, name] : dlg->handles()) {
            if (std::abs(pos.x() - p.x()) < 16 * gg && std::abs(pos.y() - p.y()) < 16 * gg) {
                handle = name;
                break;
            }
        }
        // Tested after the handles, since their grab zones reach into the frame and would
        // otherwise only move it.
        if (handle.isEmpty() && dlg->crop.contains(p))
            handle = QStringLiteral("move");
        if (handle.isEmpty()) {
            // A press beside the photo starts the frame at its edge: the frame never
            // reaches outside the photo.
            const double W = dlg->base.width(), H = dlg->base.height();
            const QPointF at(std::clamp(p.x(), 0.0, W), std::clamp(p.y(), 0.0, H));
            // The new frame grows from its "se" corner; dragging up or left works too, as moveCrop
            // swaps crossed sides. A release without a drag leaves it tiny, and mouseReleaseEvent
            // then selects the whole photo.
            dlg->crop = QRectF(at.x(), at.y(), 1, 1);
            handle = QStringLiteral("se");
        }
        dlg->drag = EditorDlg::Drag{handle, p, dlg->crop, false, {}};
        update();
    } else if (tab == QLatin1String("flat")) {
        if (!dlg->quad)
            return;
        QString best;
        // Each closer handle lowers the limit, so the nearest one within 18 screen pixels wins,
        // whatever the list order.
        double bestD = 18 * gg;
        for (const EditorDlg::FH& h : dlg->flatHandles()) {
            const double d = std::hypot(h.pos.x() - p.x(), h.pos.y() - p.y());
            if (d < bestD) {
                bestD = d;
                best = h.name;
            }
        }
        if (!best.isEmpty())
            dlg->drag = EditorDlg::Drag{{}, {}, {}, true, best};
    } else if (tab == QLatin1String("draw")) {
        const QString& tool = dlg->tool;
        if (tool == QLatin1String("text")) {
            const QPointer<Stage> self(this);
            SessionGuard guard(dlg);
            const QString text = promptBox(dlg, T(QStringLiteral("넣을 글자")));
            // The prompt waits for the user, and the dialog or canvas may be gone when it returns,
            // so this check has to precede any further use of dlg or this.
            if (!guard.ok() || !self || text.isEmpty())
                return;
            Stroke s;
            s.kind = QStringLiteral("text");
            s.color = dlg->color;
            // Scaled by gg to look alike on any photo size: width 5 at gg = 4 gives 5 * 3 * 4 + 10
            // = 70 base pixels.
            s.fontPx = dlg->width * 3 * gg + 10;
            s.pts = {p};
            s.text = text;
            dlg->addStroke(s);
            update();
            return;
        }
        Stroke s;
        s.kind = tool;
        // The chosen width counts screen pixels. Width 5 at gg = 4 becomes 20 base pixels for a
        // plain pen, 60 for "hl" and 44 for "wo".
        s.width = dlg->width * gg * (tool == QLatin1String("hl") ? 3 : tool == QLatin1String("wo") ? 2.2 : 1);
        const bool white = tool == QLatin1String("wo") || tool == QLatin1String("rect");
        s.color = white ? QColor(Qt::white) : dlg->color;
        s.opacity = tool == QLatin1String("hl") ? 0.38 : 1;
        // A rect starts with both corners in place because mouseMoveEvent overwrites pts[1]
        // without checking the size.
        s.pts = tool == QLatin1String("rect") ? QList<QPointF>{p, p} : QList<QPointF>{p};
        dlg->liveStroke = s;
        update();
    }
}

// Needs an active drag. Each call computes from the frame saved at the press, not from the current
// one, so rounding and clamping do not build up during a drag.
void Stage::moveCrop(const QPointF& p)
{
    const double W = dlg->base.width(), H = dlg->base.height();
    const EditorDlg::Drag& d = *dlg->drag;
    const QRectF& sc = d.startCrop;
    // Has to be handled before the letter tests below, as "move" itself contains an "e".
    if (d.handle == QLatin1String("move")) {
        // Stops the frame at the photo's edge without shrinking it: with W = 4000, a 400 wide
        // frame at 3500 dragged by 300 stops at 3600.
        const double x = std::min(W - sc.width(), std::max(0.0, sc.x() + p.x() - d.start.x()));
        const double y = std::min(H - sc.height(), std::max(0.0, sc.y() + p.y() - d.start.y()));
        dlg->crop = QRectF(x, y, sc.width(), sc.height());
        return;
    }
    const QString& h = d.handle;
    const bool hw = h.contains(QLatin1Char('w')), he = h.contains(QLatin1Char('e'));
    const bool hn = h.contains(QLatin1Char('n')), hs = h.contains(QLatin1Char('s'));
    const double px = std::max(0.0, p.x()), py = std::max(0.0, p.y());
    double left = hw ? std::min(W, px) : sc.x();
    double right = he ? std::min(W, px) : sc.x() + sc.width();
    double top = hn ? std::min(H, py) : sc.y();
    double bottom = hs ? std::min(H, py) : sc.y() + sc.height();
    // Dragging past the opposite edge turns the frame over.
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    // The ratio is width over height, and 0 leaves the frame free. Side and corner handles let the
    // width lead, "n" and "s" the height. At ratio 1.5, a corner drag to 600 wide gives a height
    // of 400 wherever the pointer is vertically.
    if (dlg->ratio != 0) {
        double w, ht;
        if (hw || he) {
            w = right - left;
            ht = w / dlg->ratio;
        } else {
            ht = bottom - top;
            w = dlg->ratio * ht;
        }
        if (hn)
            top = bottom - ht;
        else
            bottom = top + ht;
        if (hw)
            left = right - w;
        else
            right = left + w;
        // A locked frame that would leave the photo stays at its last size.
        if (left < 0 || top < 0 || right > W || bottom > H)
            return;
    }
    // At least one pixel each way, so a frame dragged flat never becomes empty.
    dlg->crop = QRectF(left, top, std::max(1.0, right - left), std::max(1.0, bottom - top));
}

// Uses the same 16-pixel reach as mousePressEvent, so the cursor shows where a handle can be
// grabbed. Called only when nothing is being dragged or drawn.
void Stage::hover(const QPointF& p)
{
    const double G = 16 * g();
    Qt::CursorShape shape = dlg->crop.contains(p) ? Qt::SizeAllCursor : Qt::CrossCursor;
    for (const auto& [pos, name] : dlg->handles()) {
        if (std::abs(pos.x() - p.x()) >= G || std::abs(pos.y() - p.y()) >= G)
            continue;
        if (name == QLatin1String("n") || name == QLatin1String("s"))
            shape = Qt::SizeVerCursor;
        else if (name == QLatin1String("e") || name == QLatin1String("w"))
            shape = Qt::SizeHorCursor;
        else if (name == QLatin1String("nw") || name == QLatin1String("se"))
            shape = Qt::SizeFDiagCursor;
        else
            shape = Qt::SizeBDiagCursor;
    }
    setCursor(shape);
}

void Stage::mouseMoveEvent(QMouseEvent* e)
{
    const QRectF r = disp();
    if (dlg->base.isNull() || r.width() <= 0 || r.height() <= 0)
        return;
    const QPointF p = toBase(e->position());
    const double W = dlg->base.width(), H = dlg->base.height();

    if (dlg->drag && dlg->drag->flat) {
        if (!dlg->quad)
            return;
        // Keeps corners, and the points edge handles are dragged to, within the photo.
        const QPointF q(std::clamp(p.x(), 0.0, W), std::clamp(p.y(), 0.0, H));
        const QString& name = dlg->drag->flatHandle;
        if (name.startsWith(QLatin1Char('c'))) {
            const int i = std::clamp(name.mid(1).toInt(), 0, 3);
            dlg->quad->pt[i] = q;
        } else {
            // Stores the pointer's distance from the straight edge's middle. Being relative, the
            // bulge travels along when a corner is moved later.
            for (const EdgeHandle& h : kEdges)
                if (name == QLatin1String(h.name))
                    dlg->quad->pt[h.bulge] = q - Img::quadMap(*dlg->quad, false, h.u, h.v);
        }
        update();
    } else if (dlg->drag) {
        moveCrop(p);
        update();
    } else if (dlg->liveStroke) {
        Stroke& s = *dlg->liveStroke;
        if (s.kind == QLatin1String("rect")) {
            s.pts[1] = p;
        } else {
            // Points closer than a screen pixel add nothing visible but cost every repaint.
            const QPointF d = p - s.pts.last();
            const double gg = g();
            // Both sides are squared, which saves a square root on every move.
            if (d.x() * d.x() + d.y() * d.y() < gg * gg)
                return;
            s.pts.append(p);
        }
        update();
    } else if (dlg->tab == QLatin1String("crop") && dlg->tilt == 0) {
        hover(p);
    }
}

void Stage::mouseReleaseEvent(QMouseEvent*)
{
    if (dlg->drag) {
        // Read before the reset below, which destroys the drag.
        const bool flat = dlg->drag->flat;
        dlg->drag.reset();
        // A click or a tiny frame selects the whole photo.
        if (!flat && (dlg->crop.width() < 20 || dlg->crop.height() < 20))
            dlg->crop = QRectF(0, 0, dlg->base.width(), dlg->base.height());
        update();
    }
    if (dlg->liveStroke) {
        // Copied because the reset destroys the original; clearing it before addStroke also keeps
        // the stroke from being painted both as live and as finished ink.
        const Stroke s = *dlg->liveStroke;
        dlg->liveStroke.reset();
        dlg->addStroke(s);
        update();
    }
}
