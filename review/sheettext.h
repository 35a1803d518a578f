#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

class QPaintDevice;
class QPainter;
class QPointF;
class QRectF;

// The text of sheets and cards: its font, its lines, and how it is drawn so that the
// text layer of a PDF reads what the page shows.
namespace Sheet {

// The font of every sheet and card text: pixel size, weight 700 when bold.
QFont F(int px, bool bold = false);

// f as text is drawn with it: unshaped where the text looks the same without shaping.
// Qt's PDF writer maps glyphs back to characters through the font's character map
// alone, so a glyph that shaping put in (the digits Noto Sans CJK uses after Latin
// letters, an "ffi" ligature) reads as nothing or as another character. Thai, marks
// on Latin letters and emoji sequences keep their shaping; Qt shapes Arabic and the
// Indic scripts in any case.
QFont textFont(const QFont& f, QStringView text);
// Draws with the painter's font as textFont makes it for the text.
void drawText(QPainter& p, const QPointF& at, const QString& text);
void drawText(QPainter& p, const QRectF& box, int flags, const QString& text);

// The width of a piece of text as drawn.
using Advance = std::function<qreal(QStringView)>;
// Lines no wider than width where possible, broken between grapheme clusters (never
// inside a surrogate pair); line feeds are kept, also empty lines. A single cluster
// wider than width stands alone on its line. The work is linear in the text.
QStringList wrapText(const Advance& advance, const QString& text, qreal width);
// The same for text drawn in font on device (null: the screen).
QStringList wrapText(const QFont& font, const QString& text, int width, const QPaintDevice* device = nullptr);

} // namespace Sheet
