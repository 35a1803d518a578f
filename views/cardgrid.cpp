/*
 * Lays cards out in a wrapping grid and turns mouse input into clicks or drags. A resize leads to
 * relayout, which derives one cell size from the free width and hands it to both the view and the
 * delegate, so the two stay in step. A press stores the position and the card's id; later moves
 * and the release compare against them and either start a drag or emit cardClicked. The selection
 * is read from the owner window's state, not from the view.
 */
#include "views/cardgrid.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include "app/pixcache.h"
#include "app/theme.h"
#include "data/store.h"
#include "views/carddelegate.h"
#include "views/cardmodel.h"
#include "views/dragids.h"
#include "views/owner.h"
#include "views/thumbloader.h"
#include "views/navrow.h"

namespace {

constexpr int CELL_W = 226;
constexpr int CELL_H = 282;

} // namespace

CardGrid::CardGrid(QWidget* parent)
    : QListView(parent)
    , model(new CardModel(this))
    , delegate(new CardDelegate(this))
{
    setModel(model);
    setItemDelegate(delegate);
    setViewMode(QListView::IconMode);
    // Icon mode would otherwise let the view move cards about by itself; Static leaves dragging to
    // mouseMoveEvent.
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setWrapping(true);
    setFlow(QListView::LeftToRight);
    setSpacing(0);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(30);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QListView{background:transparent;border:0;}"));
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setViewportMargins(0, 0, 0, 0);
    viewport()->installEventFilter(this);
    connect(&ThumbLoader::I(), &ThumbLoader::ready, this, [this] { viewport()->update(); });
}

// The column count is rounded down and the width then shared out: 1000 / 226 gives 4 columns of
// 250. Two columns first fit at 452, so up to 451 a single card takes the full width, and below
// 226 the width stays at 226.
QSize CardGrid::cellFor(int usable)
{
    int a = usable;
    if (a > 451)
        a /= a / CELL_W;
    return {std::max(a, CELL_W), CELL_H};
}

int CardGrid::usableWidth() const
{
    // The list's own grid layout keeps room for the vertical scroll bar even while it
    // is hidden; cells computed from a wider width would wrap the last column.
    // It also wraps a row that fills the width exactly: one pixel stays free.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    return maximumViewportSize().width() - std::max(8, bar) - 1;
}

void CardGrid::relayout()
{
    const QSize cell = cellFor(usableWidth());
    // The delegate starts at a height of 268 while cells are 282 high, so the first call gets past
    // this test and sets the grid size.
    if (delegate->size == cell)
        return;
    delegate->size = cell;
    setGridSize(cell);
    scheduleDelayedItemsLayout();
    viewport()->update();
}

bool CardGrid::eventFilter(QObject* watched, QEvent* event)
{
    // Deferred until the current event is finished; if the cell size is the same by then, relayout
    // returns early.
    if (watched == viewport() && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, &CardGrid::relayout);
    return QListView::eventFilter(watched, event);
}

void CardGrid::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    relayout();
}

QString CardGrid::idAt(const QPoint& pos) const
{
    const QModelIndex at = indexAt(pos);
    return at.isValid() ? at.data(Qt::UserRole).toString() : QString();
}

void CardGrid::mousePressEvent(QMouseEvent* event)
{
    dragging = false;
    pressPos = event->position().toPoint();
    pressedId = idAt(pressPos);
}

void CardGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || dragging) {
        dragging = false;
        return;
    }
    const QString id = idAt(event->position().toPoint());
    // Pressing one card and releasing on another, or on a gap, is no click.
    if (!id.isEmpty() && id == pressedId)
        emit cardClicked(pressedId);
}

void CardGrid::mouseMoveEvent(QMouseEvent* event)
{
    QListView::mouseMoveEvent(event);
    if (!(event->buttons() & Qt::LeftButton) || pressedId.isEmpty() || dragging)
        return;
    // With a start distance of 10, a move of 12 right and 8 down adds up to 20 and starts the
    // drag.
    if ((event->position().toPoint() - pressPos).manhattanLength() < 2 * QApplication::startDragDistance())
        return;
    startDrag();
}

void CardGrid::startDrag()
{
    dragging = true;
    QList<QString> ids;
    const MainWindow* mw = ownerWindow(this);
    if (mw && mw->state.selected.contains(pressedId)) {
        for (const QString& id : mw->state.selected)
            ids.append(id);
    } else {
        ids.append(pressedId);
    }

    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(ITEMS_MIME), encodeDragIds(ids));
    drag->setMimeData(mime);

    Store& st = Store::I();
    if (const Item* it = st.item(pressedId)) {
        const QString kind = it->blobs.contains(QStringLiteral("thumb")) ? QStringLiteral("thumb") : QStringLiteral("img");
        // The count is painted on this copy alone. An item that the store does not find is dragged
        // without a picture.
        QPixmap pm = PixCache::get(st.blobNow(*it, kind), 120, 90);
        if (!pm.isNull()) {
            if (ids.size() > 1) {
                QPainter p(&pm);
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::NoPen);
                p.setBrush(Theme::P().ac);
                const QRectF badge(90, 4, 26, 26);
                p.drawEllipse(badge);
                p.setPen(Qt::white);
                p.setFont(Theme::font(12, 700));
                p.drawText(badge, Qt::AlignCenter, QString::number(ids.size()));
            }
            drag->setPixmap(pm);
        }
    }
    drag->exec(Qt::MoveAction);
    // exec returns when the drag is over; the empty id keeps later moves from starting another
    // before the next press.
    pressedId.clear();
}
