#pragma once

// Small generated pictures for the image tests: painted with QPainter, no files.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QTransform>

#include <array>

namespace Fixture {

inline QImage solid(int w, int h, QColor c, QImage::Format f = QImage::Format_RGB32)
{
    QImage img(w, h, f);
    img.fill(c);
    return img;
}

// Bars of "text" on white paper, every line turned by degrees about the centre
// (positive: the right end lower).
inline QImage textPage(int w, int h, double degrees, QColor paper = Qt::white)
{
    QImage img = solid(w, h, paper);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(w / 2.0, h / 2.0);
    p.rotate(degrees);
    p.translate(-w / 2.0, -h / 2.0);
    const int lineH = std::max(2, h / 40);
    for (int y = h / 8; y < h * 7 / 8; y += lineH * 3) {
        int x = w / 10;
        int k = y;
        while (x < w * 9 / 10) {
            const int word = w / 30 + (k * 7919) % (w / 20 + 1);
            p.fillRect(QRectF(x, y, std::min(word, w * 9 / 10 - x), lineH), QColor(20, 20, 20));
            x += word + w / 60 + 1;
            k += 31;
        }
    }
    return img;
}

// A white sheet with corners tl, tr, br, bl on a dark desk, with text bars
// drawn in the sheet's own perspective when withText is set.
inline QImage sheetOnDesk(QSize size, const std::array<QPointF, 4>& c, bool withText = false)
{
    QImage img = solid(size.width(), size.height(), QColor(52, 46, 40));
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(246, 244, 238));
    p.drawPolygon(QPolygonF({c[0], c[1], c[2], c[3]}));
    if (withText) {
        QTransform t;
        QTransform::quadToQuad(QPolygonF({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), QPolygonF({c[0], c[1], c[2], c[3]}), t);
        p.setTransform(t);
        p.setBrush(QColor(25, 25, 25));
        for (double y = 0.15; y < 0.85; y += 0.06)
            for (double x = 0.12; x < 0.85; x += 0.11)
                p.drawRect(QRectF(x, y, 0.08, 0.018));
    }
    return img;
}

} // namespace Fixture
