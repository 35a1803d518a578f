/*
 * Paints a row of the side navigation and turns mouse and drag events into calls of the handlers
 * it was given, which decide what a click or a drop means. A press stores the point from which
 * release tells a click and move tells a drag. Enter, leave and drag events keep the two hover
 * flags, and paintEvent picks the background and the "more" square from them. Handlers are copied
 * before they are called, since they may be replaced while they run.
 */
#include "views/navrow.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/theme.h"
#include "views/dragids.h"

NavRow::NavRow(QWidget* parent)
    : QWidget(parent)
{
}

QRect NavRow::moreRect() const
{
    // Mirrored for right-to-left: in a row 240 wide the square starts at 210 and leaves 8 pixels
    // at the right edge, or starts at 8 from the left.
    return isRightToLeft() ? QRect(8, 7, 22, 22) : QRect(width() - 30, 7, 22, 22);
}

void NavRow::mousePressEvent(QMouseEvent* event)
{
    pressPos = event->position().toPoint();
}

void NavRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    // A release more than 6 pixels from the press, horizontal and vertical distance added, is no
    // click: 4 across and 3 down is already too far.
    if ((pos - pressPos).manhattanLength() > 6)
        return;
    // Copies: the handler re-renders the panel, which hands this row new handlers.
    if (isFolder && onMenu && hover && moreRect().contains(pos)) {
        const auto menu = onMenu;
        menu();
        return;
    }
    if (onClick) {
        const auto click = onClick;
        click();
    }
}

void NavRow::mouseMoveEvent(QMouseEvent* event)
{
    if (hover && isFolder)
        update(); // the "more" square lights up under the cursor
    if (!isFolder || !(event->buttons() & Qt::LeftButton))
        return;
    if ((event->position().toPoint() - pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    // The window owns the drag: a drop may re-render the panel and delete this row
    // while the drag still runs.
    auto* drag = new QDrag(window());
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(FOLDER_MIME), key.toUtf8());
    drag->setMimeData(mime);
    drag->setPixmap(grab());
    // Runs until the drag ends, and this row may be gone by then, so no member may be touched
    // after it.
    drag->exec(Qt::MoveAction);
}

void NavRow::enterEvent(QEnterEvent*)
{
    hover = true;
    update();
}

void NavRow::leaveEvent(QEvent*)
{
    hover = false;
    update();
}

void NavRow::paintEvent(QPaintEvent*)
{
    const Palette& P = Theme::P();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = width(), h = height();
    const bool rtl = isRightToLeft();

    if (active || hover || dropHover) {
        QPainterPath path;
        path.addRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 9, 9);
        if (dropHover) {
            QPen pen(P.ac, 2);
            pen.setStyle(Qt::DashLine);
            p.setPen(pen);
        } else {
            p.setPen(Qt::NoPen);
        }
        // The active row and a drop target share the accent fill; the dashed outline tells the
        // drop target apart.
        p.setBrush(active || dropHover ? P.ac2 : P.bg);
        p.drawPath(path);
    }

    // Each level moves icon and text by 16 pixels: at depth 2 the icon starts at 42 and the text
    // at 69. Right-to-left subtracts the icon's 17 pixels too, so in a row 240 wide it starts at
    // 181 and ends 42 from the right edge.
    const int indent = depth * 16;
    p.drawPixmap(rtl ? w - indent - 27 : indent + 10, 9, Theme::pix(icon, 17, active ? P.ac : P.sub));

    const QFont textFont = Theme::font(14, active ? 600 : 400);
    const int textStart = indent + 37;
    // The end of the space left for the label, counted from the leading edge in both directions;
    // the "more" square or the pill moves it inwards.
    int right = w - 10;

    if (isFolder && hover && onMenu) {
        const QRect m = moreRect();
        if (m.contains(mapFromGlobal(QCursor::pos()))) {
            p.setPen(Qt::NoPen);
            p.setBrush(P.line);
            p.drawRoundedRect(m, 6, 6);
        }
        p.drawPixmap(m.topLeft() + QPoint(2, 2), Theme::pix(QStringLiteral("more"), 18, P.sub));
        right = w - 40;
    } else if (!badge.isEmpty()) {
        p.setFont(Theme::font(11.5, 400));
        const int t = p.fontMetrics().horizontalAdvance(badge);
        const QRect pill(rtl ? 10 : right - t - 14, 8, t + 14, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(active ? Theme::mix(P.ac, P.ac2, 0.16) : P.bg);
        p.drawRoundedRect(pill, 10, 10);
        p.setPen(active ? P.actx : P.sub);
        p.drawText(pill, Qt::AlignCenter, badge);
        // The pill is t + 14 wide and 6 more pixels keep the label off it: with w 240 and t 16,
        // right goes from 230 to 194.
        right -= t + 20;
    }

    p.setFont(textFont);
    p.setPen(active ? P.actx : P.tx);
    const int avail = std::max(10, right - textStart);
    const QString text = p.fontMetrics().elidedText(label, Qt::ElideRight, avail);
    // The same span seen from the other side, so x is w - right. AlignAbsolute keeps Qt from
    // swapping left and right again in a right-to-left layout.
    if (rtl)
        p.drawText(QRect(w - right, 0, avail, h), Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter, text);
    else
        p.drawText(QRect(textStart, 0, avail, h), Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter, text);
}

void NavRow::contextMenuEvent(QContextMenuEvent*)
{
    if (isFolder && onMenu) {
        const auto menu = onMenu;
        menu();
    }
}

void NavRow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!onDrop)
        return event->ignore();
    const QMimeData* m = event->mimeData();
    if (!m->hasFormat(QString::fromLatin1(ITEMS_MIME)) && !m->hasFormat(QString::fromLatin1(FOLDER_MIME)))
        return event->ignore();
    dropHover = true;
    update();
    event->acceptProposedAction();
}

void NavRow::dragLeaveEvent(QDragLeaveEvent*)
{
    dropHover = false;
    update();
}

void NavRow::dropEvent(QDropEvent* event)
{
    // A drop sends no leave event, so the highlight has to be cleared here too.
    dropHover = false;
    update();
    if (!onDrop)
        return;
    const QMimeData* m = event->mimeData();
    // Copy before calling: the drop may re-render the panel and reuse this row.
    const auto drop = onDrop;
    // Items win if the data has both formats. The handler gets either ids or a folder id, with the
    // other argument empty.
    if (m->hasFormat(QString::fromLatin1(ITEMS_MIME))) {
        const QList<QString> ids = decodeDragIds(m->data(QString::fromLatin1(ITEMS_MIME)));
        event->acceptProposedAction();
        drop(ids, QString());
    } else {
        const QString folder = QString::fromUtf8(m->data(QString::fromLatin1(FOLDER_MIME)));
        event->acceptProposedAction();
        drop({}, folder);
    }
}
