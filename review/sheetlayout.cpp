/*
 * Lays out a question sheet as pages of positioned blocks and paints one such page at a time. plan
 * moves a single Cursor through the columns, first for the questions and then, from a fresh page,
 * for the answers, and records each piece with its final position and size. paintPage reads those
 * records back, so it needs the same items, options and photo lists that plan was given. Heights
 * reserved in planning have to cover the offsets used in drawing, or pieces overlap.
 */
#include "review/sheetlayout.h"

#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "app/i18n.h"
#include "imaging/imaging.h"

namespace Sheet {

namespace {

constexpr double LEFT = 90;
constexpr double GUTTER = 44;
// Under a column top of 90, a photo this tall plus the 78 units planQuestions adds ends at 1642,
// just above BOTTOM (1644).
constexpr double Q_PHOTO_MAX_H = 1474;
constexpr double SPACE = 220;
constexpr double S_PHOTO_MAX_H = 700;
constexpr double LINE = 36;

double colX(int col, double colW)
{
    // Two columns are 508 wide, so they start at 90 and 642 and the second ends at 1150, 90 short
    // of the page's edge.
    return LEFT + col * (colW + GUTTER);
}

// Height of an answer piece: its number (or a short top when it continues an item),
// its lines, its photo and the gap after it.
double answerHeight(int lines, bool photo, double sh, bool number)
{
    // The 46 and 10 go with answerTop's 72 and 36: both pairs differ by one line, so either kind
    // of piece keeps 10 units under its last baseline before the gap. Change them together.
    return (number ? 46 : 10) + LINE * lines + (photo ? sh + 14 : 0) + 30;
}

// First baseline of an answer piece below its top.
double answerTop(bool number)
{
    return number ? 72 : 36;
}

// Where the next block goes. It works on the last page of a list plan owns, so newPage has to run
// before the other methods.
struct Cursor
{
    QList<Page>& pages;
    int cols;
    int col = 0;
    double y = 90;

    Page& page() { return pages.last(); }
    void newPage(double top)
    {
        pages.append(Page{});
        page().colTop = top;
        col = 0;
        y = top;
    }
    // Top of the column a move would land in.
    double nextTop() const { return col < cols - 1 ? pages.last().colTop : 90; }
    void advance()
    {
        if (col < cols - 1) {
            ++col;
            y = page().colTop;
        } else {
            newPage(90);
        }
    }
    // Placing a block pushes y below the top. The planners use this to tell when moving on gains
    // nothing and a tall piece has to shrink or split.
    bool columnEmpty() const { return y <= pages.last().colTop; }
};

QStringList answerLines(const Item& it, const QPaintDevice* device, int width)
{
    QStringList lines;
    if (!it.answer.isEmpty())
        lines += wrapText(F(26), T(QStringLiteral("정답/풀이")) + QStringLiteral(": ") + it.answer, width, device);
    if (!it.memo.isEmpty())
        lines += wrapText(F(26), T(QStringLiteral("메모")) + QStringLiteral(": ") + it.memo, width, device);
    return lines;
}

QString numberText(int index)
{
    return QStringLiteral("%1.").arg(index + 1);
}

// Each question takes 48 for its number line, the photo box, a gap of 30 and, with opt.space, 220
// left blank. The 48 is also where drawQuestion starts the box.
void planQuestions(Cursor& c, const QList<Item>& items, const Opt& opt, const QList<Photo>& img, double colW,
                   const QPaintDevice* device)
{
    const double extra = 48 + 30 + (opt.space ? SPACE : 0);
    const QFont numberFont = F(34, true);
    for (int i = 0; i < items.size(); ++i) {
        const Photo ph = i < img.size() ? img[i] : Photo{};
        const bool has = ph.valid();
        const double w = has ? ph.size.width() : colW;
        const double h = has ? ph.size.height() : 120;
        // The smallest limit wins: in a 508-wide column a 1000 x 800 photo gets 0.508 and becomes
        // 508 x 406.4, while a 200 x 100 one stops at 1.5 and becomes 300 x 150.
        const double s = std::min({colW / w, Q_PHOTO_MAX_H / h, 1.5});
        double pw = w * s;
        double ph_ = h * s;
        if (c.y + ph_ + extra > BOTTOM && !c.columnEmpty())
            c.advance();
        // Alone in its column and still too tall: the photo shrinks to the room.
        const double room = BOTTOM - c.y;
        if (ph_ + extra > room && has) {
            // With opt.space and a top of 90, room is 1554 and extra 298, which leaves 1256. The
            // width follows so the proportions stay.
            ph_ = std::max(1.0, room - extra);
            pw = w * ph_ / h;
        }
        Block b;
        b.kind = Block::Question;
        b.index = i;
        b.pos = {colX(c.col, colW), c.y};
        b.box = {pw, ph_};
        // From 100 on the number is wider than the room the subject line leaves it.
        const QString number = numberText(i);
        // Must be the font that drawText ends up with in drawQuestion, or the measured width is
        // not the drawn one.
        const QFont nf = textFont(numberFont, number);
        const double numberW = device ? QFontMetricsF(nf, device).horizontalAdvance(number)
                                      : QFontMetricsF(nf).horizontalAdvance(number);
        b.metaX = std::max(60.0, std::ceil(numberW) + 12);
        c.page().blocks.append(b);
        c.y += ph_ + extra;
    }
}

// An item is kept whole where it fits here or in the next column; otherwise its lines are split,
// and its photo goes with the last piece.
void planAnswers(Cursor& c, const QList<Item>& items, const QList<Photo>& sol, double colW, const QPaintDevice* device)
{
    for (int i = 0; i < items.size(); ++i) {
        QStringList lines = answerLines(items[i], device, int(colW));
        const Photo sp = i < sol.size() ? sol[i] : Photo{};
        bool photo = sp.valid();
        if (lines.isEmpty() && !photo)
            lines = {T(QStringLiteral("(등록된 정답/해설이 없어요)"))};
        double sw = 0, sh = 0;
        if (photo) {
            const double w = sp.size.width(), h = sp.size.height();
            const double s = std::min({colW / w, S_PHOTO_MAX_H / h, 1.2});
            sw = w * s;
            sh = h * s;
        }

        bool number = true;
        // Reads sw, sh and number through references, so it sees a photo shrunk below, and clears
        // number so that just the item's first piece shows it.
        auto place = [&](const QStringList& part, bool withPhoto) {
            Block b;
            b.kind = Block::Answer;
            b.index = i;
            b.pos = {colX(c.col, colW), c.y};
            b.number = number;
            b.lines = part;
            b.photo = withPhoto;
            b.box = withPhoto ? QSizeF(sw, sh) : QSizeF();
            c.page().blocks.append(b);
            c.y += answerHeight(int(part.size()), withPhoto, sh, number);
            number = false;
        };

        // Whatever does not fit even an empty column goes on in the next one.
        for (int guard = 0; guard < 10000; ++guard) {
            const double full = answerHeight(int(lines.size()), photo, sh, number);
            if (c.y + full <= BOTTOM) {
                place(lines, photo);
                break;
            }
            // Forty numbered lines need 46 + 1440 + 30 = 1516. If the next column starts at 194 it
            // has 1450, so moving would not save the item from a split and it starts where it is.
            if (!c.columnEmpty() && full <= BOTTOM - c.nextTop()) {
                c.advance();
                continue;
            }
            const double room = BOTTOM - c.y;
            const double base = answerHeight(0, false, 0, number);
            // base is 76 with a number and 40 without. At y = 1500 a numbered piece gets (144 -
            // 76) / 36 = 1.9, so one line.
            const int fit = int(std::floor((room - base) / LINE));
            if (!lines.isEmpty()) {
                if (fit <= 0) {
                    if (c.columnEmpty()) { // cannot happen on a real page; never loop
                        place(lines.mid(0, 1), false);
                        lines.remove(0);
                    }
                    c.advance();
                    continue;
                }
                const int k = std::min<int>(fit, int(lines.size()));
                place(lines.mid(0, k), false);
                lines.remove(0, k);
                // Once the lines are used up a photo may remain; the next round places it in the
                // new column without a number.
                if (!lines.isEmpty() || photo)
                    c.advance();
                if (lines.isEmpty() && !photo)
                    break;
                continue;
            }
            // Only the photo is left and it does not fit here.
            if (!c.columnEmpty()) {
                c.advance();
                continue;
            }
            // 14 is what answerHeight adds for a photo. sw is scaled first because it needs the
            // old sh.
            const double maxH = std::max(1.0, room - base - 14);
            sw = sw * maxH / sh;
            sh = maxH;
            place({}, true);
            break;
        }
    }
}

void drawSeparators(QPainter& p, const Opt& opt, double colW, double top)
{
    if (opt.cols <= 1)
        return;
    p.setPen(QPen(QColor(QStringLiteral("#bbb")), 2, Qt::SolidLine));
    for (int i = 1; i < opt.cols; ++i) {
        // 22 is half of GUTTER: with two columns the line is at 90 + 552 - 22 = 620, the middle of
        // the page.
        const double x = LEFT + i * (colW + GUTTER) - 22;
        p.drawLine(QPointF(x, top), QPointF(x, BOTTOM));
    }
}

void drawFirst(QPainter& p, const Opt& opt, int n)
{
    p.setPen(Qt::black);
    p.setFont(F(58, true));
    drawText(p, QRectF(0, 90, PAGE_W, 70), Qt::AlignHCenter | Qt::AlignTop, opt.title);
    // plan uses the same 180 and 224 to start the columns 60 below the rule, so change both
    // together.
    double y0 = 180;
    if (opt.header) {
        p.setFont(F(28));
        drawText(p, QPointF(90, 200), QStringLiteral("%1 ____________   %2 ______________   %3 ____________   %4 _____ / %5")
                                          .arg(T(QStringLiteral("학교")), T(QStringLiteral("이름")),
                                               T(QStringLiteral("날짜")), T(QStringLiteral("점수")))
                                          .arg(n));
        y0 = 224;
    }
    p.fillRect(QRectF(90, y0, 1060, 3), Qt::black);
    p.setPen(QColor(QStringLiteral("#555")));
    p.setFont(F(24));
    drawText(p, QPointF(90, y0 + 34), T(QStringLiteral("총 {n}문항"), {{QStringLiteral("n"), n}}));
}

QSize drawnSize(QSizeF box, double scale)
{
    return {std::max(1, int(std::ceil(box.width() * scale))), std::max(1, int(std::ceil(box.height() * scale)))};
}

void drawQuestion(QPainter& p, const Block& b, const Item& it, const Photo& ph, double scale, const Decode& decode)
{
    const double x = b.pos.x(), y = b.pos.y();
    p.setPen(Qt::black);
    p.setFont(F(34, true));
    drawText(p, QPointF(x, y + 34), numberText(b.index));
    QStringList meta;
    if (!it.subject.isEmpty())
        meta << it.subject;
    if (!it.unit.isEmpty())
        meta << it.unit;
    if (!meta.isEmpty()) {
        p.setPen(QColor(QStringLiteral("#777")));
        p.setFont(F(20));
        drawText(p, QPointF(x + b.metaX, y + 32), meta.join(QStringLiteral(" · ")));
    }
    const QRectF box(x, y + 48, b.box.width(), b.box.height());
    // A null image stands for a missing photo as well as a failed decode; the title then fills the
    // box.
    const QImage image = ph.valid() ? decode(ph, drawnSize(b.box, scale)) : QImage();
    if (!image.isNull()) {
        p.drawImage(box, image);
    } else {
        p.setPen(QColor(QStringLiteral("#999")));
        p.setFont(F(22));
        drawText(p, box, Qt::AlignCenter | Qt::TextWordWrap, it.title);
    }
    p.setPen(QPen(QColor(QStringLiteral("#ddd")), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box);
}

void drawAnswer(QPainter& p, const Block& b, const Photo& sp, double scale, const Decode& decode)
{
    const double x = b.pos.x(), y = b.pos.y();
    p.setPen(Qt::black);
    if (b.number) {
        p.setFont(F(30, true));
        drawText(p, QPointF(x, y + 30), numberText(b.index));
    }
    const double top = answerTop(b.number);
    p.setFont(F(26));
    for (int k = 0; k < b.lines.size(); ++k)
        drawText(p, QPointF(x, y + top + LINE * k), b.lines[k]);
    if (b.photo && sp.valid()) {
        const QImage image = decode(sp, drawnSize(b.box, scale));
        if (!image.isNull())
            p.drawImage(QRectF(x, y + top + LINE * b.lines.size() - 18, b.box.width(), b.box.height()), image);
    }
}

} // namespace

double colWidth(int cols)
{
    cols = std::max(1, cols);
    return (1060.0 - (cols - 1) * GUTTER) / cols;
}

QList<Page> plan(const QList<Item>& items, const Opt& opt0, const QList<Photo>& img, const QList<Photo>& sol,
                 QPaintDevice* device)
{
    Opt opt = opt0;
    opt.cols = std::max(1, opt.cols);
    const double colW = colWidth(opt.cols);
    QList<Page> pages;
    Cursor c{pages, opt.cols};

    const double y0 = opt.header ? 224 : 180;
    c.newPage(y0 + 60);
    c.page().first = true;
    planQuestions(c, items, opt, img, colW, device);

    if (opt.answers) {
        // 194 clears the heading's rule, which ends at 171. Further answer pages come from advance
        // and have no heading.
        c.newPage(194);
        c.page().answerHead = true;
        planAnswers(c, items, sol, colW, device);
    }
    return pages;
}

QImage decodeAt(const Photo& photo, QSize size)
{
    return Img::fromFile(photo.path, std::max(size.width(), size.height()));
}

void paintPage(QPainter& p, const QList<Page>& pages, int index, const QList<Item>& items, const Opt& opt0,
               const QList<Photo>& img, const QList<Photo>& sol, double scale, const Decode& decode)
{
    if (index < 0 || index >= pages.size())
        return;
    Opt opt = opt0;
    // Same clamp as in plan, or the separators would miss the gaps between the planned columns.
    opt.cols = std::max(1, opt.cols);
    const double colW = colWidth(opt.cols);
    const Page& page = pages[index];

    p.save();
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    p.fillRect(QRectF(0, 0, PAGE_W, PAGE_H), Qt::white);
    if (page.first)
        drawFirst(p, opt, int(items.size()));
    if (page.answerHead) {
        p.setPen(Qt::black);
        p.setFont(F(50, true));
        drawText(p, QRectF(0, 90, PAGE_W, 60), Qt::AlignHCenter | Qt::AlignTop, T(QStringLiteral("정답 및 해설")));
        p.fillRect(QRectF(90, 168, 1060, 3), Qt::black);
    }
    drawSeparators(p, opt, colW, page.colTop);

    // Nothing a block draws may reach the footer.
    p.setClipRect(QRectF(0, 0, PAGE_W, BOTTOM + 1));
    for (const Block& b : page.blocks) {
        if (b.index < 0 || b.index >= items.size())
            continue;
        if (b.kind == Block::Question)
            drawQuestion(p, b, items[b.index], b.index < img.size() ? img[b.index] : Photo{}, scale, decode);
        else
            drawAnswer(p, b, b.index < sol.size() ? sol[b.index] : Photo{}, scale, decode);
    }
    // The footer starts at 1686, below the clip.
    p.setClipping(false);

    p.setPen(QColor(QStringLiteral("#777")));
    p.setFont(F(22));
    drawText(p, QRectF(0, 1686, PAGE_W, 30), Qt::AlignHCenter | Qt::AlignBottom,
             QStringLiteral("- %1 / %2 -").arg(index + 1).arg(pages.size()));
    p.restore();
}

QSize photoSize(const QString& path, int n)
{
    if (path.isEmpty())
        return {};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format().toLower();
    // Vector documents are no photos (the decoder refuses them too).
    if (!reader.canRead() || format == "svg" || format == "svgz" || format == "pdf")
        return {};
    QSize s = reader.size();
    if (!s.isValid() || s.isEmpty())
        return {};
    // size() ignores the auto-transform, so width and height are swapped by hand. This one bit is
    // set in all four transformations that include a 90 or 270 degree turn.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        s.transpose();
    const int longSide = std::max(s.width(), s.height());
    if (n > 0 && longSide > n) {
        const double f = double(n) / longSide;
        // 4000 x 3000 with n = 2400 gives a factor of 0.6 and 2400 x 1800. The lower bound keeps a
        // very thin picture from rounding to an empty size.
        s = QSize(std::max(1, int(std::lround(s.width() * f))), std::max(1, int(std::lround(s.height() * f))));
    }
    return s;
}

} // namespace Sheet
