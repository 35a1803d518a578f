// Printing items as framed cards, in one or two columns, through the print dialog.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include <algorithm>

#include "app/dlg.h"
#include "app/guard.h"
#include "app/i18n.h"
#include "app/msgbox.h"
#include "app/toast.h"
#include "app/widgets.h"
#include "review/cardprint.h"
#include "review/sheet.h"
#include "review/sheetio.h"

namespace Sheet {

namespace {

// Layout runs in units of 1/800 of the page width, and printCards scales the painter to match, so
// the fixed heights in paintCard hold at every printer resolution.
constexpr double PAGE_UNITS = 800;
constexpr double COL_GAP = 14;
constexpr double MARGIN = 8;

// Where the next card goes, and how a card that runs out of page goes on.
struct CardCursor
{
    QPrinter& printer;
    int cols;
    double colW;
    double pageH;
    int col = 0;
    double y = 0;
    bool ok = true;

    // One column is 800 wide. With two, each is (800 - 14) / 2 = 393, so the second starts at 407.
    double x() const { return col * (colW + COL_GAP); }
    void advance()
    {
        if (col < cols - 1) {
            ++col;
        } else {
            // newPage stands first so that it still runs after an earlier failure, while ok, once
            // false, stays false.
            ok = printer.newPage() && ok;
            col = 0;
        }
        y = 0;
    }
};

struct Card
{
    QString title;
    QString meta;
    Photo img;
    Photo sol;
    QStringList lines;
};

// Gathers all that paintCard needs, with the text already wrapped to inner, because the card's
// height must be known before anything is drawn.
Card cardOf(const Item& it, bool withText, double inner)
{
    Card c;
    c.title = it.title;
    QStringList meta;
    for (const QString& part : {it.subject, it.unit, it.errType, it.source}) {
        if (!part.isEmpty())
            meta << part;
    }
    c.meta = meta.join(QStringLiteral(" · "));
    c.img = itemPhoto(it, QStringLiteral("img"), 2000);
    if (withText) {
        if (it.blobs.contains(QStringLiteral("sol")))
            c.sol = itemPhoto(it, QStringLiteral("sol"), 1600);
        QStringList parts;
        if (!it.answer.isEmpty())
            parts << T(QStringLiteral("정답/풀이")) + QStringLiteral(": ") + it.answer;
        if (!it.memo.isEmpty())
            parts << T(QStringLiteral("메모")) + QStringLiteral(": ") + it.memo;
        const QString text = parts.join(QLatin1Char('\n'));
        // The wrapping font must stay the one paintCard draws these lines in, or they would no
        // longer fit the width they were broken for.
        if (!text.isEmpty())
            c.lines = wrapText(F(12), text, int(inner));
    }
    return c;
}

// Adds up the card's height, moves on if it doesn't fit below the previous card, then paints
// downwards with cy as the pen position. The frame comes last, when the real bottom is known, and
// k.y is left one gap below it for the next card.
void paintCard(QPainter& p, CardCursor& k, const Card& c, double scale)
{
    const double inner = k.colW - 2 * MARGIN;
    // Height of the photo at full inner width, cut to cap: 1000 x 500 pixels in a 377 wide column
    // gives 188.5. An invalid photo gives 0 and is skipped below.
    auto photoH = [&](const Photo& ph, double cap) {
        return ph.valid() ? std::min(ph.size.height() * inner / ph.size.width(), cap) : 0.0;
    };
    double imgH = photoH(c.img, k.pageH - 80);
    double solH = photoH(c.sol, (k.pageH - 80) * 0.5);
    // Must match the steps of cy below: 32 is margin 8, title 18 and gap 6, and a meta line adds
    // 16. Three text lines without meta or photos take 32 + 56 + 8 = 96.
    const double cardH = (c.meta.isEmpty() ? 32 : 48) + imgH + (solH > 0 ? solH + 6 : 0) +
                         (c.lines.isEmpty() ? 0 : 16 * c.lines.size() + 8) + 8;
    // A card already at the top stays there even if it is too tall, since moving on would only
    // leave an empty column.
    if (k.y + cardH > k.pageH && k.y > 0)
        k.advance();

    double top = k.y;
    double cy = top + MARGIN;
    auto frame = [&](double bottom) {
        p.setPen(QPen(QColor(QStringLiteral("#bbb")), 1, Qt::SolidLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(k.x(), top, k.colW, std::min(bottom - top, k.pageH - top)), 6, 6);
    };
    // A card taller than the page goes on at the top of the next column or page.
    auto room = [&](double h) {
        // Right below the top margin nothing is gained by another break, so a piece taller than
        // the page is drawn where it is.
        if (cy + h <= k.pageH || cy <= top + MARGIN)
            return;
        // The part so far is framed before advance, while k.x() and top still describe the old
        // column.
        frame(cy + MARGIN);
        k.advance();
        top = 0;
        cy = MARGIN;
    };
    auto drawPhoto = [&](const Photo& ph, double& h) {
        room(h);
        // The height gives way to the space left above the bottom margin, and the width is derived
        // from it, so the proportions hold.
        h = std::min(h, k.pageH - cy - MARGIN);
        const double w = ph.size.width() * h / ph.size.height();
        // The decoder gets device pixels, not layout units, and at least 1 each way for very thin
        // photos.
        const QSize px(std::max(1, int(w * scale)), std::max(1, int(h * scale)));
        const QImage image = decodeAt(ph, px);
        if (!image.isNull())
            p.drawImage(QRectF(k.x() + MARGIN, cy, w, h), image);
        // Moves on even when decoding failed: the photo's place stays blank and the layout is
        // unchanged.
        cy += h;
    };

    p.setPen(Qt::black);
    // Shortened in the font it is drawn in, chosen for the whole title.
    p.setFont(textFont(F(13, true), c.title));
    p.drawText(QRectF(k.x() + MARGIN, cy, inner, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(p.font()).elidedText(c.title, Qt::ElideRight, int(inner)));
    cy += 18;
    if (!c.meta.isEmpty()) {
        p.setPen(QColor(QStringLiteral("#444")));
        p.setFont(F(11));
        drawText(p, QRectF(k.x() + MARGIN, cy, inner, 16), Qt::AlignLeft | Qt::AlignVCenter, c.meta);
        cy += 16;
    }
    cy += 6;
    if (imgH > 0)
        drawPhoto(c.img, imgH);
    if (solH > 0) {
        cy += 6;
        drawPhoto(c.sol, solH);
    }
    if (!c.lines.isEmpty()) {
        // 4 + 4 around the rule plus 16 for a line, so the rule is not parted from the first line
        // of text.
        room(24);
        cy += 4;
        p.setPen(QPen(QColor(QStringLiteral("#999")), 1, Qt::DashLine));
        p.drawLine(QPointF(k.x() + MARGIN, cy), QPointF(k.x() + k.colW - MARGIN, cy));
        cy += 4;
        p.setFont(F(12));
        for (const QString& line : c.lines) {
            room(16);
            // Set for each line, because a break in room() draws a frame and leaves its grey pen
            // behind.
            p.setPen(Qt::black);
            drawText(p, QRectF(k.x() + MARGIN, cy, inner, 16), Qt::AlignLeft | Qt::AlignVCenter, line);
            cy += 16;
        }
    }
    cy += MARGIN;
    frame(cy);
    k.y = cy + COL_GAP;
}

} // namespace

bool printCards(QPrinter& printer, const QList<Item>& items, bool withText, int cols)
{
    cols = std::clamp(cols, 1, 2);
    QPainter p;
    if (!p.begin(&printer))
        return false;
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF r = printer.pageRect(QPrinter::DevicePixel);
    // Device pixels per layout unit: a page 4000 pixels wide gives 5, and the page height is
    // divided by the same factor.
    const double s = r.width() / PAGE_UNITS;
    p.scale(s, s);
    CardCursor k{printer, cols, (PAGE_UNITS - (cols - 1) * COL_GAP) / cols, r.height() / s};
    // Photos are decoded for 300 dpi at most: finer adds bytes, not detail.
    const double decodeScale = s * std::min(1.0, 300.0 / std::max(1, printer.resolution()));
    for (const Item& it : items) {
        // Photos are read per card and dropped after it.
        const Card c = cardOf(it, withText, k.colW - 2 * MARGIN);
        // The scale limits only the decoded pixels, not the size on paper: at 1200 dpi it is a
        // quarter of s.
        paintCard(p, k, c, decodeScale);
    }
    // end() comes first so that the job is closed even after a page failed to start.
    return p.end() && k.ok;
}

void print(QWidget* parent, const QList<Item>& items)
{
    if (items.isEmpty()) {
        toast(T(QStringLiteral("인쇄할 오답이 없어요")), parent);
        return;
    }
    Dlg d(parent, T(QStringLiteral("오답 노트 인쇄 ({n}개)"), {{QStringLiteral("n"), int(items.size())}}),
          QStringLiteral("printer"), 440);
    d.body->addWidget(mkLabel(T(QStringLiteral("인쇄 창에서 \"PDF로 저장\"을 선택하면 PDF 파일로 만들 수 있어요.")),
                              QStringLiteral("hint")));
    auto* withText = new QCheckBox(noMnemonic(T(QStringLiteral("정답/해설/메모 포함"))));
    d.body->addWidget(withText);
    QHBoxLayout* r = row(8);
    r->addWidget(mkLabel(T(QStringLiteral("단 수"))));
    QComboBox* cols = combo({{QStringLiteral("1"), T(QStringLiteral("1단"))}, {QStringLiteral("2"), T(QStringLiteral("2단"))}},
                            QStringLiteral("1"));
    cols->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    r->addWidget(cols);
    r->addStretch(1);
    d.body->addLayout(r);
    QPushButton* cancel = mkBtn(T(QStringLiteral("취소")));
    QObject::connect(cancel, &QPushButton::clicked, &d, &QDialog::reject);
    QPushButton* ok = mkBtn(T(QStringLiteral("인쇄")), {}, QStringLiteral("pri"));
    QObject::connect(ok, &QPushButton::clicked, &d, &QDialog::accept);
    d.buttons()->addWidget(cancel);
    d.buttons()->addWidget(ok);

    // Taken before the first dialog and asked again after each one, since the session or the
    // window can go away while a dialog is open.
    SessionGuard guard(parent);
    if (d.exec() != QDialog::Accepted || !guard.ok())
        return;
    const bool text = withText->isChecked();
    const int n = cols->currentData().toString().toInt();

    QPrinter printer(QPrinter::HighResolution);
    // Set before the print dialog so that it starts from A4; printCards reads the page size only
    // afterwards, so a choice made there counts.
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setDocName(T(QStringLiteral("오답 노트")));
    QPrintDialog pd(&printer, parent);
    pd.setWindowTitle(T(QStringLiteral("인쇄")));
    if (pd.exec() != QDialog::Accepted || !guard.ok())
        return;

    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool printed = printCards(printer, items, text, n);
    QApplication::restoreOverrideCursor();
    if (!printed && guard.ok())
        alertBox(parent, T(QStringLiteral("인쇄하지 못했어요")));
}

} // namespace Sheet
