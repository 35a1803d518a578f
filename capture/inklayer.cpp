// The draw tab: strokes kept as vectors in base pixels and painted onto a
// transparent full-size layer.
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

#include "app/flowlayout.h"
#include "app/guard.h"
#include "app/i18n.h"
#include "app/msgbox.h"
#include "app/widgets.h"
#include "capture/editordlg.h"

namespace {

// Keeps the drawing as a list of strokes and paints it into the ink image. addStroke paints a new
// stroke on top, while undo and clearInk change the list and let rebuildInk erase and replay what
// is left. drawStroke and strokeBounds must agree on geometry, because undo repaints only the
// bounds of the removed stroke; both take their text font from here, with a pixel size of at least
// 4. buildDraw makes the page of tools, and syncDraw brings its buttons in line with the current
// tool, colour and width.
QFont strokeFont(const Stroke& s)
{
    QFont f;
    f.setFamilies({QStringLiteral("Malgun Gothic"), QStringLiteral("Segoe UI")});
    f.setWeight(QFont::Bold);
    f.setPixelSize(std::max(4, int(s.fontPx)));
    return f;
}

} // namespace

void drawStroke(QPainter& p, const Stroke& s)
{
    if (s.pts.isEmpty())
        return;
    // Opacity, pen and render hints set below must not leak into the next stroke painted with the
    // same painter.
    p.save();
    if (s.kind == QLatin1String("text")) {
        const QFont f = strokeFont(s);
        p.setFont(f);
        p.setPen(s.color);
        // drawText positions the baseline, so adding the ascent makes the first point the top left
        // corner of the text. Lines are 1.25 font sizes apart: at 20 pixels the second one sits 25
        // lower.
        const double ascent = QFontMetricsF(f).ascent();
        const QStringList lines = s.text.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i)
            p.drawText(QPointF(s.pts[0].x(), s.pts[0].y() + i * s.fontPx * 1.25 + ascent), lines[i]);
    } else if (s.kind == QLatin1String("rect")) {
        // A rectangle with a single point has no area and fills nothing. normalized() allows the
        // two corners to come in any order.
        const QPointF b = s.pts.size() > 1 ? s.pts[1] : s.pts[0];
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(QRectF(s.pts[0], b).normalized(), s.color);
    } else {
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(s.opacity);
        p.setPen(QPen(s.color, s.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        // A path with only a start point draws nothing, so a single click is drawn as a point,
        // which the round cap turns into a dot as wide as the pen.
        if (s.pts.size() == 1) {
            p.drawPoint(s.pts[0]);
        } else {
            // One path, so a translucent stroke does not darken where it crosses itself.
            QPainterPath path(s.pts[0]);
            for (qsizetype i = 1; i < s.pts.size(); ++i)
                path.lineTo(s.pts[i]);
            p.drawPath(path);
        }
    }
    p.restore();
}

QRect strokeBounds(const Stroke& s)
{
    if (s.pts.isEmpty())
        return {};
    if (s.kind == QLatin1String("text")) {
        const QFontMetricsF fm(strokeFont(s));
        const QStringList lines = s.text.split(QLatin1Char('\n'));
        double w = 0;
        for (const QString& l : lines)
            w = std::max(w, fm.horizontalAdvance(l));
        // Three lines at 20 pixels give 2 * 25 plus one font height. The margin of a whole font
        // size on each side leaves room for glyphs that reach outside their advance width.
        const double h = (lines.size() - 1) * s.fontPx * 1.25 + fm.height();
        return QRectF(s.pts[0], QSizeF(w, h)).adjusted(-s.fontPx, -s.fontPx, s.fontPx, s.fontPx).toAlignedRect();
    }
    // By hand: uniting the empty rectangles of single points gives nothing.
    double x0 = s.pts[0].x(), x1 = x0, y0 = s.pts[0].y(), y1 = y0;
    for (const QPointF& q : s.pts) {
        x0 = std::min(x0, q.x());
        x1 = std::max(x1, q.x());
        y0 = std::min(y0, q.y());
        y1 = std::max(y1, q.y());
    }
    // The pen reaches half its width beyond the points, and 2 more pixels cover the smoothed edge:
    // a width of 10 gives a margin of 7, so points from x 20 to 50 give bounds from 13 to 57.
    const double m = s.kind == QLatin1String("rect") ? 2 : s.width / 2 + 2;
    return QRectF(QPointF(x0 - m, y0 - m), QPointF(x1 + m, y1 + m)).toAlignedRect();
}

void EditorDlg::addStroke(const Stroke& s)
{
    // The newest stroke lies on top, so painting it over the layer gives the same picture as a
    // full replay.
    strokes.append(s);
    QPainter p(&ink);
    drawStroke(p, s);
    p.end();
    inkPix = QPixmap();
}

void EditorDlg::rebuildInk(const QRect& area)
{
    // An empty area means the whole layer. An area that lies entirely outside the layer leaves
    // nothing to repaint.
    const QRect where = area.isEmpty() ? ink.rect() : (area & ink.rect());
    if (where.isEmpty()) {
        inkPix = QPixmap();
        return;
    }
    QPainter p(&ink);
    // Source mode overwrites the pixels; with the normal mode, filling with a transparent colour
    // would erase nothing.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(where, Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Strokes that reach beyond the area are redrawn only inside it. Without the clip, a
    // translucent stroke would be painted a second time outside and darken there. The list order
    // keeps later strokes on top.
    p.setClipRect(where);
    for (const Stroke& s : std::as_const(strokes))
        if (area.isEmpty() || strokeBounds(s).intersects(where))
            drawStroke(p, s);
    p.end();
    inkPix = QPixmap();
}

void EditorDlg::undo()
{
    if (strokes.isEmpty())
        return;
    // Only the area the last stroke touched changes, so only that is repainted.
    const QRect area = strokeBounds(strokes.takeLast());
    rebuildInk(area.isEmpty() ? ink.rect() : area);
    stage->update();
}

void EditorDlg::clearInk()
{
    if (strokes.isEmpty())
        return;
    // The question box runs its own event loop, so the guard is checked before the members are
    // touched.
    SessionGuard g(this);
    const bool yes = confirmBox(this, T(QStringLiteral("그리기를 모두 지울까요?")), BoxDefault::Cancel);
    if (!g.ok() || !yes)
        return;
    // The list must be emptied first: rebuildInk then clears the layer and has nothing to replay.
    strokes.clear();
    rebuildInk();
    stage->update();
}

const QStringList& EditorDlg::swatchColors()
{
    // The highlighter switch in buildDraw uses "#111111" and "#ffd400" literally. Change them
    // together, or the switch no longer fires or picks a colour that no swatch shows as selected.
    static const QStringList colours{QStringLiteral("#111111"), QStringLiteral("#e53935"), QStringLiteral("#1e66f5"),
                                     QStringLiteral("#2e9e4f"), QStringLiteral("#ffd400"), QStringLiteral("#ff7a00"),
                                     QStringLiteral("#9b36d6")};
    return colours;
}

QWidget* EditorDlg::buildDraw()
{
    auto* w = new QWidget;
    QVBoxLayout* v = pageBox(w);
    static const Pick defs[] = {{"pen", TKEY("펜"), "pen"},
                                {"hl", TKEY("형광펜"), "highlighter"},
                                {"wo", TKEY("수정펜(흰색)"), "eraser"},
                                {"rect", TKEY("영역 지우기"), "square"},
                                {"text", TKEY("글자"), "type"}};
    QList<QPushButton*> order;
    for (const Pick& d : defs) {
        const QString t = QString::fromLatin1(d.key);
        QPushButton* b = pickBtn(d);
        connect(b, &QPushButton::clicked, this, [this, t] {
            // The key is also the button's key in toolBtns, which is how syncDraw finds the active
            // button. Only the exact black is swapped, and black can still be picked again
            // afterwards.
            tool = t;
            // A black highlighter would hide the text it marks.
            if (t == QLatin1String("hl") && color == QColor(QStringLiteral("#111111")))
                color = QColor(QStringLiteral("#ffd400"));
            syncDraw();
        });
        toolBtns.insert(t, b);
        order << b;
    }
    v->addWidget(flowOf(order));

    QHBoxLayout* sw = row(6);
    for (const QString& c : swatchColors()) {
        auto* b = new QPushButton;
        b->setProperty("kind", QStringLiteral("sw"));
        // syncDraw reads the colour back from this property, both to paint the swatch and to
        // compare it with the current colour.
        b->setProperty("c", c);
        b->setCursor(Qt::PointingHandCursor);
        // Keeps Enter in the dialog from pressing a swatch.
        b->setAutoDefault(false);
        b->setAccessibleName(c);
        connect(b, &QPushButton::clicked, this, [this, c] {
            color = QColor(c);
            syncDraw();
        });
        sw->addWidget(b);
        swatches.append(b);
    }
    sw->addStretch(1);
    auto* swRow = new QWidget;
    swRow->setLayout(sw);
    v->addWidget(swRow);

    widthRng = new Rng(T(QStringLiteral("굵기")), 1, 40, 1);
    widthRng->onChange = [this](double x) { width = int(x); };
    v->addWidget(widthRng);

    QPushButton* undoBtn = mkBtn(T(QStringLiteral("되돌리기")), QStringLiteral("undo"), {}, true);
    QPushButton* clearBtn = mkBtn(T(QStringLiteral("모두 지우기")), {}, QStringLiteral("bad"), true);
    connect(undoBtn, &QPushButton::clicked, this, [this] { undo(); });
    connect(clearBtn, &QPushButton::clicked, this, [this] { clearInk(); });
    v->addWidget(rowW({undoBtn, clearBtn, nullptr}));
    v->addWidget(mkLabel(T(QStringLiteral("수정펜으로 내가 쓴 틀린 풀이를 하얗게 지우고, 펜·형광펜으로 표시하거나 글자를 넣을 수 "
                                          "있어요. 자르기/회전을 하면 그리기는 초기화됩니다.")),
                         QStringLiteral("hint")));
    // Pages share the height of the tallest one; the room left goes below.
    v->addStretch(1);
    return w;
}

void EditorDlg::syncDraw()
{
    for (auto it = toolBtns.begin(); it != toolBtns.end(); ++it)
        setKind(it.value(), it.key() == tool ? QStringLiteral("on") : QString());
    for (QPushButton* b : std::as_const(swatches)) {
        const QColor c(b->property("c").toString());
        b->setProperty("kind", c == color ? QStringLiteral("swon") : QStringLiteral("sw"));
        b->setStyleSheet(QStringLiteral("QPushButton{background:%1;}").arg(c.name()));
        // Qt does not reapply style sheet rules when a dynamic property changes, so the button is
        // polished again for the new kind to show.
        repolish(b);
    }
    widthRng->setValue(width);
}
