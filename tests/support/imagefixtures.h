#pragma once

// Small generated pictures for the image tests: painted with QPainter, no files.

#include <QBuffer>
#include <QByteArray>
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

// Pictures whose decoders would allocate far more than their files suggest. A 1-bit
// PNG of side x side: the decoder cannot reduce it and keeps every row (15 000 gives
// 225 megapixels from a 27 KB file).
inline QByteArray bombPng(int side = 15000)
{
    QImage img(side, side, QImage::Format_Mono);
    img.fill(0);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}

// A GIF whose one frame is 1 x 1 on a logical screen of w x h, which its decoder
// allocates in full.
inline QByteArray gifScreen(int w, int h)
{
    QByteArray g("GIF89a");
    auto le = [&](int v) {
        g.append(char(v & 0xff));
        g.append(char(v >> 8));
    };
    le(w);
    le(h);
    g.append("\x80\x00\x00", 3);          // global colour table of two entries
    g.append(QByteArray(6, '\0'));          // black, black
    g.append(',');
    le(0);
    le(0);
    le(1);
    le(1);
    g.append("\x00\x02\x02\x44\x01\x00;", 7); // no local table, LZW size 2, one pixel
    return g;
}

} // namespace Fixture
