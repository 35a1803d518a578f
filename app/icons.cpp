/*
 * Draws the interface icons from small SVG bodies when they are asked for. A name is looked up
 * through paths(), svgDocument() wraps its body with the stroke and fill settings, and pix()
 * renders that into a pixmap measured in device pixels and caches it. icon() gathers such pixmaps
 * for several screen ratios into one QIcon, while logoPix() and appIcon() draw the logo on a
 * gradient tile without using the cache. Pixmaps need a QGuiApplication, so the drawing functions
 * may run only after it exists, and on its thread, as the cache has no lock.
 */
#include "app/theme.h"

#include <QGuiApplication>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <cmath>
#include <utility>

namespace {

using Glyph = std::pair<const char*, const char*>;

// Bodies on a 0..24 view box. Every shape is drawn with the stroke settings of pix(),
// so new glyphs should stay open outlines of round-capped 1.8 strokes.
const Glyph kGlyphs[] = {
    {"plus", R"(<path d="M5 12h14M12 5v14"/>)"},
    {"camera", R"(<path d="M3 9a2 2 0 0 1 2-2h2.5L9 5h6l1.5 2H19a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"/>)"
               R"(<circle cx="12" cy="13" r="3.5"/>)"},
    {"clipboard", R"(<rect x="8.5" y="2.5" width="7" height="4" rx="1"/>)"
                  R"(<path d="M15.5 4.5H17a2 2 0 0 1 2 2V19a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2V6.5a2 2 0 0 1 2-2h1.5"/>)"},
    {"filetext", R"(<path d="M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z"/><path d="M14 3v5h5"/>)"
                 R"(<path d="M9 13h6M9 17h6M9 9h2"/>)"},
    {"file", R"(<path d="M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z"/><path d="M14 3v5h5"/>)"},
    {"repeat", R"(<path d="m17 3 3 3-3 3"/><path d="M4 12v-2a4 4 0 0 1 4-4h12"/>)"
               R"(<path d="m7 21-3-3 3-3"/><path d="M20 12v2a4 4 0 0 1-4 4H4"/>)"},
    {"more", R"(<circle cx="12" cy="12" r="1"/><circle cx="19" cy="12" r="1"/><circle cx="5" cy="12" r="1"/>)"},
    {"menu", R"(<path d="M4 6h16M4 12h16M4 18h16"/>)"},
    {"layers", R"(<path d="M12 3 3 7.5l9 4.5 9-4.5z"/><path d="m3 12 9 4.5 9-4.5"/><path d="m3 16.5 9 4.5 9-4.5"/>)"},
    {"bell", R"(<path d="M6 16v-5a6 6 0 0 1 12 0v5l1.5 2h-15z"/><path d="M10 21h4"/>)"},
    {"inbox", R"(<path d="M3 13h5l1.5 2.5h5L16 13h5"/>)"
              R"(<path d="M6.5 4h11l3.5 9v5a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2v-5z"/>)"},
    {"folder", R"(<path d="M3 7a2 2 0 0 1 2-2h4l2 2.5h8a2 2 0 0 1 2 2V18a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"/>)"},
    {"folderopen", R"(<path d="M3 17V7a2 2 0 0 1 2-2h4l2 2.5h6a2 2 0 0 1 2 2V11"/>)"
                   R"(<path d="M3 18.5 6 12.2a1.5 1.5 0 0 1 1.4-.9h13a1 1 0 0 1 .9 1.4l-2.8 6.4a1.5 1.5 0 0 1-1.4.9H4.5A1.5 1.5 0 0 1 3 18.5z"/>)"},
    {"checksq", R"(<path d="m9 11 3 3 9-9"/><path d="M21 12v6a3 3 0 0 1-3 3H6a3 3 0 0 1-3-3V6a3 3 0 0 1 3-3h9"/>)"},
    {"crop", R"(<path d="M6 2v14a2 2 0 0 0 2 2h14"/><path d="M18 22V8a2 2 0 0 0-2-2H2"/>)"},
    {"sparkles", R"(<path d="M11 3.5c.7 4.3 2.2 5.8 6.5 6.5-4.3.7-5.8 2.2-6.5 6.5-.7-4.3-2.2-5.8-6.5-6.5 4.3-.7 5.8-2.2 6.5-6.5z"/>)"
                 R"(<path d="M19 15.5v5M16.5 18h5"/>)"},
    {"pen", R"(<path d="M16.5 3.6a2.1 2.1 0 0 1 3 3L8 18l-4 1 1-4z"/><path d="m14.5 5.6 3 3"/>)"},
    {"highlighter", R"(<path d="m14 4 6 6-7 7-3.5-.5-2-2L7 11z"/><path d="m7.5 14.5-4 4V20h5l2-2"/><path d="M13 20h8"/>)"},
    {"eraser", R"(<path d="m4.8 15.2 9.4-9.4a2 2 0 0 1 2.8 0l2.2 2.2a2 2 0 0 1 0 2.8L11 19H8.6l-3.8-3.8z"/>)"
               R"(<path d="m9.5 10.5 5 5"/><path d="M11 20h9"/>)"},
    {"type", R"(<path d="M5 7V5h14v2"/><path d="M12 5v14"/><path d="M9 19h6"/>)"},
    {"undo", R"(<path d="M9 14 4 9l5-5"/><path d="M4 9h10.5a5.5 5.5 0 0 1 0 11H11"/>)"},
    {"rotccw", R"(<path d="M4 12a8 8 0 1 0 2.35-5.65L4 8.5"/><path d="M4 4v4.5h4.5"/>)"},
    {"rotcw", R"(<path d="M20 12a8 8 0 1 1-2.35-5.65L20 8.5"/><path d="M20 4v4.5h-4.5"/>)"},
    {"fliph", R"(<path d="M8 4H5a2 2 0 0 0-2 2v12a2 2 0 0 0 2 2h3"/><path d="M16 4h3a2 2 0 0 1 2 2v12a2 2 0 0 1-2 2h-3"/>)"
              R"(<path d="M12 3v3M12 10.5v3M12 18v3"/>)"},
    {"flipv", R"(<path d="M4 8V5a2 2 0 0 1 2-2h12a2 2 0 0 1 2 2v3"/><path d="M4 16v3a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-3"/>)"
              R"(<path d="M3 12h3M10.5 12h3M18 12h3"/>)"},
    {"image", R"(<rect x="3" y="3" width="18" height="18" rx="2"/><circle cx="9" cy="9" r="2"/><path d="m21 15-4.5-4.5L6 21"/>)"},
    {"save", R"(<path d="M5 3h11l5 5v11a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2z"/>)"
             R"(<path d="M7.5 3v4.5h7V3"/><path d="M7 21v-7h10v7"/>)"},
    {"eye", R"(<path d="M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z"/><circle cx="12" cy="12" r="3"/>)"},
    {"download", R"(<path d="M12 3v12"/><path d="m7 10 5 5 5-5"/><path d="M4 17v2a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-2"/>)"},
    {"upload", R"(<path d="M12 15V3"/><path d="m7 8 5-5 5 5"/><path d="M4 17v2a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-2"/>)"},
    {"trash", R"(<path d="M4 6h16"/><path d="M9 6V4a1 1 0 0 1 1-1h4a1 1 0 0 1 1 1v2"/>)"
              R"(<path d="m6 6 1 13a2 2 0 0 0 2 2h6a2 2 0 0 0 2-2l1-13"/><path d="M10 11v6M14 11v6"/>)"},
    {"printer", R"(<path d="M6 9V3h12v6"/>)"
                R"(<path d="M6 18H4a2 2 0 0 1-2-2v-5a2 2 0 0 1 2-2h16a2 2 0 0 1 2 2v5a2 2 0 0 1-2 2h-2"/>)"
                R"(<rect x="6" y="14" width="12" height="7" rx="1"/>)"},
    {"refresh", R"(<path d="M20 11a8 8 0 0 0-14.3-4.3L4 8.5"/><path d="M4 4v4.5h4.5"/>)"
                R"(<path d="M4 13a8 8 0 0 0 14.3 4.3l1.7-1.8"/><path d="M20 20v-4.5h-4.5"/>)"},
    {"barchart", R"(<rect x="4" y="12" width="4" height="8" rx="1"/><rect x="10" y="4" width="4" height="16" rx="1"/>)"
                 R"(<rect x="16" y="8" width="4" height="12" rx="1"/>)"},
    {"sliders", R"(<path d="M6 3v6M6 13v8M12 3v2M12 9v12M18 3v10M18 17v4"/>)"
                R"(<circle cx="6" cy="11" r="2"/><circle cx="12" cy="7" r="2"/><circle cx="18" cy="15" r="2"/>)"},
    {"alert", R"(<path d="M10.3 4.2 2.6 17.5a2 2 0 0 0 1.7 3h15.4a2 2 0 0 0 1.7-3L13.7 4.2a2 2 0 0 0-3.4 0z"/>)"
              R"(<path d="M12 9.5v4M12 17h.01"/>)"},
    {"checkcircle", R"(<circle cx="12" cy="12" r="9"/><path d="m8.5 12 2.5 2.5 4.5-5"/>)"},
    {"xcircle", R"(<circle cx="12" cy="12" r="9"/><path d="m15 9-6 6M9 9l6 6"/>)"},
    {"x", R"(<path d="M18 6 6 18M6 6l12 12"/>)"},
    {"check", R"(<path d="M20 6 9 17l-5-5"/>)"},
    {"chevl", R"(<path d="m15 18-6-6 6-6"/>)"},
    {"chevr", R"(<path d="m9 18 6-6-6-6"/>)"},
    {"star", R"(<path d="m12 2 3.09 6.26L22 9.27l-5 4.87 1.18 6.88L12 17.770l-6.18 3.25L7 14.14 2 9.27l6.91-1.01z"/>)"},
    {"search", R"(<circle cx="11" cy="11" r="8"/><path d="m21 21-4.3-4.3"/>)"},
    {"edit", R"(<path d="M12 4H6a2 2 0 0 0-2 2v12a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-6"/>)"
             R"(<path d="M17.5 3.5a2.1 2.1 0 0 1 3 3L12 15l-4 1 1-4z"/>)"},
    {"flatten", R"(<path d="M7.5 4h9L20 20H4z"/><path d="M9.5 10h5M8.5 15h7"/>)"},
    {"square", R"(<rect x="3" y="3" width="18" height="18" rx="2"/>)"},
    {"user", R"(<circle cx="12" cy="8" r="4"/><path d="M4 21a8 8 0 0 1 16 0"/>)"},
    {"logout", R"(<path d="M9 21H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h4"/><path d="m16 17 5-5-5-5"/><path d="M21 12H9"/>)"},
    {"logo", R"(<path d="M5 3h12a2 2 0 0 1 2 2v16H7a2 2 0 0 1-2-2z"/><path d="M5 19a2 2 0 0 1 2-2h12"/>)"
             R"(<path d="m9.5 9.5 2 2 3.5-4"/>)"},
    {"home", R"(<path d="M3 10.5 12 3l9 7.5V19a2 2 0 0 1-2 2h-4v-6H9v6H5a2 2 0 0 1-2-2z"/>)"},
    {"flame", R"(<path d="M12 21.5c3.9 0 6.5-2.7 6.5-6.3 0-3.4-2.1-5.6-3.7-7.7-.5 2.3-1.6 3.6-3 4.1.2-3.6-1.3-6.5-3.6-8.6.1 3.4-3.7 6.3-3.7 11.4 0 4.2 3 7.1 7.5 7.1z"/>)"},
    {"target", R"(<circle cx="12" cy="12" r="9"/><circle cx="12" cy="12" r="5.5"/><circle cx="12" cy="12" r="2"/>)"},
    {"award", R"(<circle cx="12" cy="9" r="6"/><path d="M8.6 14 7 22l5-3 5 3-1.6-8"/>)"},
    {"calendar", R"(<rect x="3" y="4.5" width="18" height="16.5" rx="2"/><path d="M3 10h18M8 2.5v4M16 2.5v4"/>)"},
    {"activity", R"(<path d="M2 12h4l3-8 6 16 3-8h4"/>)"},
    {"globe", R"(<circle cx="12" cy="12" r="9"/><path d="M3 12h18"/>)"
              R"(<path d="M12 3c2.5 2.6 3.8 5.6 3.8 9s-1.3 6.4-3.8 9c-2.5-2.6-3.8-5.6-3.8-9S9.5 5.6 12 3z"/>)"},
    {"blank", R"(<path d=""/>)"},
    {"keyboard", R"(<rect x="2" y="5" width="20" height="14" rx="2"/>)"
                 R"(<path d="M6 9h.01M10 9h.01M14 9h.01M18 9h.01M6 12.5h.01M10 12.5h.01M14 12.5h.01M18 12.5h.01M7.5 16h9"/>)"},
    {"cloud", R"(<path d="M7 19h10.5a4 4 0 0 0 .6-7.96A6 6 0 0 0 6.4 10 4.5 4.5 0 0 0 7 19z"/>)"},
    {"cloudoff", R"(<path d="M9.2 5.5A6 6 0 0 1 18.1 11a4 4 0 0 1 2.6 6.5"/>)"
                 R"(<path d="M16 19H7a4.5 4.5 0 0 1-.6-9A6 6 0 0 1 6.9 8.9"/><path d="m3 3 18 18"/>)"},
};

// Built from kGlyphs on the first call. Names must be unique there: of two equal ones the later
// body would win, while iconNames() would list the name twice.
const QHash<QString, QString>& paths()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        for (const auto& [name, body] : kGlyphs)
            t.insert(QLatin1String(name), QLatin1String(body));
        return t;
    }();
    return table;
}

// Zero or less stands for the application's ratio, which Qt defines as the highest among the
// screens.
qreal resolveRatio(qreal ratio)
{
    return ratio > 0 ? ratio : qGuiApp->devicePixelRatio();
}

int devicePixels(double logical, qreal ratio)
{
    return int(std::lround(logical * ratio));
}

// The attributes sit on the root element and the shapes inherit them, so a body needs none of its
// own. Both texts go in through one arg() call, so a percent sign inside the first can't be taken
// for the place of the second.
QByteArray svgDocument(const QString& attrs, const QString& body)
{
    return QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" %1>%2</svg>)")
        .arg(attrs, body)
        .toUtf8();
}

} // namespace

namespace Theme {

// Follows the order of the table, which the keys of the hash in paths() would not.
QStringList iconNames()
{
    QStringList names;
    for (const auto& g : kGlyphs)
        names << QLatin1String(g.first);
    return names;
}

// size is in logical pixels: 18 at a ratio of 2 gives a pixmap of 36 by 36 device pixels that is
// laid out as 18 by 18. An invalid colour means the theme's text colour. An unknown name has an
// empty body and gives a transparent pixmap of the same size, so a misspelt name shows up as a
// gap.
QPixmap pix(const QString& name, int size, const QColor& colour, bool filled, qreal ratio)
{
    // Entries stay until the program ends, one for each combination of name, size, colour, fill
    // and ratio that was asked for.
    static QHash<QString, QPixmap> cache;
    ratio = resolveRatio(ratio);
    const QColor c = colour.isValid() ? colour : P().tx;
    // The defaults are resolved before the key is built, so a theme or ratio change leads to a new
    // entry instead of an outdated picture. HexArgb keeps the alpha in the key, as colours
    // differing only in opacity need separate pixmaps. An opaque black outline looks like
    // "plus|18|#ff000000|0|1.25".
    const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(name)
                            .arg(size)
                            .arg(c.name(QColor::HexArgb), filled ? QStringLiteral("1") : QStringLiteral("0"),
                                 QString::number(ratio));
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;

    // name() without a format leaves the alpha out, so it travels separately as an opacity: an
    // alpha of 128 becomes about 0.502.
    const QString rgb = c.name();
    const QString opacity = QString::number(c.alphaF());
    // The stroke is drawn in both modes; filled only decides whether the inside takes the same
    // colour. %3 occurs twice, and arg() replaces both.
    const QString attrs = QStringLiteral(R"(fill="%1" stroke="%2" stroke-width="1.8" stroke-linecap="round" )"
                                         R"(stroke-linejoin="round" stroke-opacity="%3" fill-opacity="%3")")
                              .arg(filled ? rgb : QStringLiteral("none"), rgb, opacity);
    const int side = devicePixels(size, ratio);
    QPixmap pm(side, side);
    // A new QPixmap has undefined contents, so without this the parts around the strokes would
    // show leftovers from memory.
    pm.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is changed, copied into the cache and
        // returned.
        QSvgRenderer r(svgDocument(attrs, paths().value(name)));
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        r.render(&p, QRectF(0, 0, side, side));
    }
    // Has to follow the drawing. Set earlier, it would make the painter count in logical pixels,
    // and at a ratio of 2 the 36-unit target would span 72 device pixels of a pixmap that has 36.
    pm.setDevicePixelRatio(ratio);
    cache.insert(key, pm);
    return pm;
}

// Holds the 18-pixel glyph at four ratios, which makes 18, 23, 27 and 36 device pixels, so Qt can
// pick a sharp one for common screen scalings. The colours are fixed in the pixmaps, so after a
// theme change the icon must be made again.
QIcon icon(const QString& name, const QColor& colour, bool filled)
{
    const QColor c = colour.isValid() ? colour : P().tx;
    static const qreal ratios[] = {1, 1.25, 1.5, 2};
    QIcon ic;
    for (const qreal r : ratios)
        ic.addPixmap(pix(name, 18, c, filled, r), QIcon::Normal, QIcon::Off);
    // The disabled state takes the theme's sub colour whatever colour was passed. Without these
    // pixmaps Qt would derive a greyed picture from the normal one.
    for (const qreal r : ratios)
        ic.addPixmap(pix(name, 18, P().sub, filled, r), QIcon::Disabled, QIcon::Off);
    return ic;
}

// The proportions belong to a 32-pixel tile with a corner radius of 9 and a glyph of 19, and grow
// with size: at 64 they are 18 and 38.
QPixmap logoPix(int size, qreal ratio)
{
    ratio = resolveRatio(ratio);
    const int side = devicePixels(size, ratio);
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // Unlike in pix(), everything below is in logical units from 0 to size. The pixmap's own
        // ratio is still 1 here; if it were set already, the scaling would apply twice.
        p.scale(ratio, ratio);
        const qreal radius = 9.0 * size / 32;
        // Runs from the top left corner to the bottom right one.
        QLinearGradient g(0, 0, size, size);
        g.setColorAt(0, QColor(0x6a6ff5));
        g.setColorAt(1, QColor(0x3a3fc4));
        // The painter's default pen would otherwise put a thin black line around the tile.
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(0, 0, size, size), radius, radius);

        // The glyph size is rounded but the margin may be fractional, which keeps the glyph
        // centred: at size 48, 28.5 becomes 29 and the margin is 9.5.
        const int glyph = int(std::lround(19.0 * size / 32));
        const qreal o = (size - glyph) / 2.0;
        // The stroke width counts in view box units: at size 32 the 24 units shrink to 19 pixels,
        // so 2 becomes about 1.6.
        QSvgRenderer r(svgDocument(QStringLiteral(R"(fill="none" stroke="#ffffff" stroke-width="2" )"
                                                  R"(stroke-linecap="round" stroke-linejoin="round")"),
                                   paths().value(QStringLiteral("logo"))));
        r.render(&p, QRectF(o, o, glyph, glyph));
    }
    pm.setDevicePixelRatio(ratio);
    return pm;
}

// The ratio is fixed at 1 so that each entry has exactly the pixels its size names. With 0, a
// screen ratio of 2 would make the 16 entry 32 pixels wide.
QIcon appIcon()
{
    QIcon ic;
    for (const int s : {16, 24, 32, 48, 64, 128, 256})
        ic.addPixmap(logoPix(s, 1), QIcon::Normal, QIcon::Off);
    return ic;
}

} // namespace Theme
