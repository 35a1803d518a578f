#pragma once

#include <QFont>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

// Printed exam questions rendered from known text, for measuring recognition.
namespace OcrSamples {

// Questions of one to four lines: Korean with English, choice marks and formulas.
const QStringList& questions();
// The text drawn in black Noto Sans CJK KR on white, at a print-like size.
QImage render(const QString& text, int pixelSize = 30);
QFont font(int pixelSize);
// Where render() puts each line of the text (its advance and the font's height).
QList<QRect> lineRects(const QString& text, int pixelSize = 30);

// A page of dark print on white in any font, lines 1.8 sizes apart, with the given
// margin round the text (a margin below the size gives a cut-out slip, ending at the
// last line's print). A tab starts the next column: the cells of a line split at tabs
// start at common column stops.
struct Page
{
    QImage img;
    QList<QRect> lines; // where each line lies
};
Page renderPage(const QString& text, const QFont& font, int margin);
// Whether the font the samples need is installed.
bool fontAvailable();
// Character error rate of a reading: edit distance over the truth's length, with
// runs of whitespace (line breaks too) counted as one space.
double cer(const QString& truth, const QString& read);
// Edit distance of the two texts after the same whitespace folding, and that length.
int distance(const QString& truth, const QString& read);
int length(const QString& truth);
// Character error rate with all whitespace removed from both texts.
double cerNoSpace(const QString& truth, const QString& read);
// Spaces between words within the lines of a text.
int wordSpaces(const QString& text);

} // namespace OcrSamples
