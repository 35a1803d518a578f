#include "tests/imaging/photoset.h"

#include "imaging/imaging.h"
#include "tests/support/ocrsamples.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRandomGenerator>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

double uni(QRandomGenerator& rng, double lo, double hi)
{
    return lo + (hi - lo) * rng.generateDouble();
}

// A hand-drawn stroke: a polyline with a little tremor.
void stroke(QPainter& p, QRandomGenerator& rng, const std::vector<QPointF>& pts, double tremor)
{
    QPainterPath path(pts.front());
    for (size_t i = 1; i < pts.size(); ++i)
        path.lineTo(pts[i] + QPointF(uni(rng, -tremor, tremor), uni(rng, -tremor, tremor)));
    p.drawPath(path);
}

// Red pen: a ring round one choice or word, a tick, an underline; pencil: working in
// the free space below the text and a faint line under one text line.
QImage addMarks(const QImage& page, const QString& text, int px, QRandomGenerator& rng)
{
    QImage out = page.copy();
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    const QList<QRect> lines = OcrSamples::lineRects(text, px);
    const QColor red(uni(rng, 185, 225), uni(rng, 20, 60), uni(rng, 30, 70));

    // A ring round a stretch of the last line.
    const QRect last = lines.back();
    const double rw = px * uni(rng, 1.6, 2.6);
    const double rx = last.left() + uni(rng, 0, std::max(1.0, last.width() - rw));
    p.setPen(QPen(red, px * 0.1, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(QRectF(rx - px * 0.3, last.top() - px * 0.25, rw + px * 0.6, last.height() + px * 0.5));

    // A tick before the first line and an underline of part of the first line.
    const QRect first = lines.front();
    const QPointF t0(first.left() - px * 1.6, first.center().y());
    stroke(p, rng, {t0, t0 + QPointF(px * 0.4, px * 0.45), t0 + QPointF(px * 1.2, -px * 0.6)}, px * 0.04);
    const double uy = first.bottom() + px * 0.18;
    const double ux = first.left() + uni(rng, 0, first.width() * 0.4);
    stroke(p, rng, {QPointF(ux, uy), QPointF(ux + first.width() * 0.35, uy + px * 0.1)}, px * 0.05);

    // Pencil: soft grey, partly transparent.
    p.setPen(QPen(QColor(90, 90, 95, int(uni(rng, 110, 160))), px * 0.07, Qt::SolidLine, Qt::RoundCap));
    const double top = last.bottom() + px * 0.9;
    for (int k = 0; k < 3; ++k) {
        std::vector<QPointF> pts;
        const double y = top + k * px * 0.9;
        for (double x = first.left(); x < first.left() + px * uni(rng, 4, 9); x += px * 0.35)
            pts.emplace_back(x, y + uni(rng, -px * 0.25, px * 0.25));
        if (pts.size() > 1 && y < out.height() - px * 0.5)
            stroke(p, rng, pts, px * 0.05);
    }
    if (lines.size() > 1) {
        const QRect l = lines[1];
        const double y = l.bottom() + px * 0.15;
        stroke(p, rng, {QPointF(l.left(), y), QPointF(l.left() + l.width() * 0.5, y + px * 0.08)}, px * 0.06);
    }
    return out;
}

// Pads the page towards a sheet's shape: room below the text, as on a test paper.
QImage asSheet(const QImage& render)
{
    const int h = std::max(render.height(), int(render.width() / 1.6));
    QImage out(render.width(), h, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter(&out).drawImage(0, 0, render);
    return out;
}

} // namespace

int PhotoSet::size()
{
    return 12;
}

PhotoSet::Photo PhotoSet::make(int i, int longSide)
{
    QRandomGenerator rng(quint32(9001 + 7919 * i));
    const QStringList& q = OcrSamples::questions();
    Photo ph;
    ph.text = q[i % q.size()];
    const int px = 30 + (i % 3) * 4;
    ph.clean = asSheet(OcrSamples::render(ph.text, px));
    ph.marked = addMarks(ph.clean, ph.text, px, rng);

    // The frame, landscape or portrait, and the page's share of it (15 % to 60 %).
    const bool portrait = i % 4 == 3;
    const int fw = portrait ? longSide * 3 / 4 : longSide;
    const int fh = portrait ? longSide : longSide * 3 / 4;
    const double want = 0.15 + 0.45 * double((i * 5) % 12) / 11.0;
    double s = std::sqrt(want * fw * fh / (double(ph.marked.width()) * ph.marked.height()));
    s = std::min({s, 0.8 * fw / ph.marked.width(), 0.8 * fh / ph.marked.height()});
    const double pw = ph.marked.width() * s;
    const double phh = ph.marked.height() * s;

    // Corners: a rectangle somewhere in the frame, turned a little, each corner
    // pulled by the perspective of a phone held not quite above the page.
    const QPointF c(uni(rng, pw / 2 + 0.06 * fw, fw - pw / 2 - 0.06 * fw),
                    uni(rng, phh / 2 + 0.06 * fh, fh - phh / 2 - 0.06 * fh));
    const double ang = uni(rng, -4, 4) * M_PI / 180;
    const double keystone = uni(rng, -0.06, 0.06);
    const std::array<QPointF, 4> unit = {QPointF(-0.5, -0.5), QPointF(0.5, -0.5), QPointF(0.5, 0.5), QPointF(-0.5, 0.5)};
    for (int k = 0; k < 4; ++k) {
        // The far edge (top) narrower than the near one.
        const double widen = 1 + (unit[size_t(k)].y() > 0 ? keystone : -keystone);
        const double x = unit[size_t(k)].x() * pw * widen + uni(rng, -0.015, 0.015) * pw;
        const double y = unit[size_t(k)].y() * phh + uni(rng, -0.015, 0.015) * phh;
        ph.corners[size_t(k)] = c + QPointF(x * std::cos(ang) - y * std::sin(ang), x * std::sin(ang) + y * std::cos(ang));
    }
    const QPolygonF quad(QList<QPointF>(ph.corners.begin(), ph.corners.end()));
    ph.coverage = quad.boundingRect().isEmpty() ? 0 : [&] {
        double a = 0;
        for (int k = 0; k < 4; ++k)
            a += quad[k].x() * quad[(k + 1) % 4].y() - quad[(k + 1) % 4].x() * quad[k].y();
        return std::abs(a) / 2 / (double(fw) * fh);
    }();

    // The desk: a dark wood, grey or green with broad blotches and fine grain.
    static const QColor desks[] = {QColor(96, 68, 46), QColor(72, 74, 78), QColor(54, 72, 62), QColor(110, 92, 70)};
    const QColor desk = desks[i % 4];
    QImage frame(fw, fh, QImage::Format_RGB32);
    frame.fill(desk);
    {
        QPainter p(&frame);
        p.setRenderHint(QPainter::Antialiasing);
        for (int k = 0; k < 6; ++k) {
            const QPointF at(uni(rng, 0, fw), uni(rng, 0, fh));
            QRadialGradient g(at, uni(rng, 0.2, 0.5) * fw);
            g.setColorAt(0, k % 2 ? QColor(0, 0, 0, 50) : QColor(255, 255, 255, 30));
            g.setColorAt(1, QColor(0, 0, 0, 0));
            p.fillRect(frame.rect(), g);
        }
        p.setPen(QPen(desk.darker(125), 2));
        for (int k = 0; k < 60; ++k) {
            const double y = uni(rng, 0, fh);
            p.drawLine(QPointF(0, y), QPointF(fw, y + uni(rng, -30, 30)));
        }
        // A soft shadow under the sheet, then the sheet.
        p.setPen(Qt::NoPen);
        for (int k = 4; k >= 1; --k) {
            p.setBrush(QColor(0, 0, 0, 18));
            p.drawPolygon(quad.translated(k * 3, k * 4));
        }
        QTransform t;
        const double mw = ph.marked.width(), mh = ph.marked.height();
        const QPolygonF src({QPointF(0, 0), QPointF(mw, 0), QPointF(mw, mh), QPointF(0, mh)});
        if (!QTransform::quadToQuad(src, quad, t))
            qFatal("no perspective for photo %d", i);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setTransform(t);
        p.drawImage(0, 0, ph.marked);
    }

    // Uneven light: a gradient across the frame, a darker corner, a warm cast; then
    // sensor noise.
    const double gx = uni(rng, -0.25, 0.25), gy = uni(rng, -0.25, 0.25);
    const QPointF dim(uni(rng, 0, fw), uni(rng, 0, fh));
    const double dimR = uni(rng, 0.3, 0.6) * longSide;
    const double cast[3] = {1.0, uni(rng, 0.93, 0.99), uni(rng, 0.82, 0.93)};
    std::vector<float> noise(65536);
    for (float& n : noise) {
        double sum = 0;
        for (int k = 0; k < 4; ++k)
            sum += rng.generateDouble() - 0.5;
        n = float(sum * 2 * uni(rng, 5, 7)); // about sigma 4
    }
    quint32 ni = rng.generate();
    for (int y = 0; y < fh; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
        for (int x = 0; x < fw; ++x) {
            const double dx = (x - dim.x()) / dimR, dy = (y - dim.y()) / dimR;
            double light = 0.92 + gx * (double(x) / fw - 0.5) + gy * (double(y) / fh - 0.5);
            light *= 1 - 0.25 * std::exp(-(dx * dx + dy * dy));
            const QRgb c0 = line[x];
            int ch[3] = {qRed(c0), qGreen(c0), qBlue(c0)};
            for (int k = 0; k < 3; ++k) {
                ni = ni * 1664525u + 1013904223u;
                const double v = ch[k] * light * cast[k] + noise[ni >> 16];
                ch[k] = int(std::clamp(std::lround(v), 0L, 255L));
            }
            line[x] = qRgb(ch[0], ch[1], ch[2]);
        }
    }

    ph.quality = 75 + (i * 7) % 16;
    ph.photo = Img::fromBytes(Img::jpeg(frame, ph.quality), 0);
    return ph;
}
