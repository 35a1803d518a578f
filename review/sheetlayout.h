#pragma once

#include <QFont>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>

#include "data/models.h"
#include "review/sheettext.h"

class QPaintDevice;
class QPainter;

// Exam-sheet pages on A4 at 150 dpi (1240 x 1754 units). The sheet is planned from
// the photos' sizes alone, then painted one page at a time, each photo decoded at the
// size it is drawn: a sheet of hundreds of questions never holds more than one page's
// photos.
namespace Sheet {

struct Opt
{
    int cols = 2;
    bool answers = true;
    bool header = true;
    bool space = false;
    QString title;
};

// A photo the sheet draws: its file and its upright size as loaded (already shrunk
// to the load limit). An invalid size means no photo.
struct Photo
{
    QString path;
    QSize size;
    bool valid() const { return size.isValid() && !size.isEmpty(); }
};

struct Block
{
    enum Kind { Question, Answer };
    Kind kind = Question;
    int index = 0;     // position in the item list; the number shown is index + 1
    QPointF pos;       // top left of the block
    QSizeF box;        // question: the photo box; answer: the solution photo (0 = none)
    double metaX = 60; // question: where the subject line starts, right of the number
    bool number = true; // answer: this piece starts the item and shows its number
    QStringList lines; // answer: the text lines of this piece
    bool photo = false; // answer: the solution photo is drawn in this piece
};

struct Page
{
    QList<Block> blocks;
    bool first = false;      // title, header fields, rule and count
    bool answerHead = false; // the heading of the answer pages
    double colTop = 90;      // where the columns (and their separators) start
};

constexpr int PAGE_W = 1240;
constexpr int PAGE_H = 1754;
constexpr double BOTTOM = 1644; // nothing but the footer goes below this

double colWidth(int cols);

// Lays out the sheet. img and sol are parallel to items (question and solution
// photos); metrics come from the device the sheet is painted on (null: the screen).
QList<Page> plan(const QList<Item>& items, const Opt& opt, const QList<Photo>& img, const QList<Photo>& sol,
                 QPaintDevice* device = nullptr);

// Decodes a photo at (about) the given size in device pixels; the default reads the file.
using Decode = std::function<QImage(const Photo& photo, QSize size)>;
QImage decodeAt(const Photo& photo, QSize size);

// Paints page p (from 0) of the plan in page units; the painter is already scaled
// to them. scale is device pixels per unit, for decoding photos at drawn size.
void paintPage(QPainter& painter, const QList<Page>& pages, int p, const QList<Item>& items, const Opt& opt,
               const QList<Photo>& img, const QList<Photo>& sol, double scale, const Decode& decode = decodeAt);

// The upright size of the picture in a file, shrunk (never enlarged) to at most n on
// its longer side; invalid when the file reads as no raster picture.
QSize photoSize(const QString& path, int n);

} // namespace Sheet
