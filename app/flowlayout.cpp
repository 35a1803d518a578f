/*
 * Wraps items into rows, with doLayout as the one routine that decides where a row breaks.
 * heightForWidth runs it as a measurement and setGeometry runs it to move the items, so the height
 * promised and the rows placed follow the same rules. The layout owns its items until takeAt hands
 * one out.
 */
#include "app/flowlayout.h"

#include <QGuiApplication>
#include <QWidget>

#include <algorithm>

FlowLayout::FlowLayout(QWidget* parent, int hSpacing, int vSpacing)
    : QLayout(parent), hSpacing(hSpacing), vSpacing(vSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    items.append(item);
}

int FlowLayout::count() const
{
    return int(items.size());
}

// Qt walks a layout by asking until it gets null, so an index past the end is a normal call.
QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < items.size() ? items[index] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < items.size() ? items.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int w) const
{
    return doLayout(QRect(0, 0, w, 0), true);
}

QSize FlowLayout::minimumSize() const
{
    // Wide enough for the widest item alone on a row and as high as the tallest; the height of
    // several rows comes from heightForWidth.
    QSize s;
    for (const QLayoutItem* item : items)
        s = s.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return s + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

void FlowLayout::setGeometry(const QRect& r)
{
    QLayout::setGeometry(r);
    doLayout(r, false);
}

int FlowLayout::doLayout(const QRect& rect, bool testOnly) const
{
    const QMargins m = contentsMargins();
    const int x0 = rect.left() + m.left();
    const int xr = rect.right() - m.right();
    int x = x0, y = rect.top() + m.top(), h = 0;
    QList<std::pair<QLayoutItem*, QRect>> placed;
    for (QLayoutItem* item : items) {
        // A hidden widget takes no room unless it asked to keep it (QSizePolicy::retainSizeWhenHidden).
        if (const QWidget* w = item->widget();
            w && !w->isVisibleTo(parentWidget()) && !w->sizePolicy().retainSizeWhenHidden())
            continue;
        const QSize hint = item->sizeHint();
        // QRect::right() is the last pixel inside, hence the -1. In a width of 100, with items 40
        // by 20 and gaps of 8, two start at 0 and 48; the third would end at 135, past 99, and
        // goes to y 28. While h is 0 the row is empty, so an item wider than the row stays there.
        if (x + hint.width() - 1 > xr && h > 0) {
            y += h + vSpacing;
            x = x0;
            h = 0;
        }
        placed.append({item, QRect(QPoint(x, y), hint)});
        x += hint.width() + hSpacing;
        h = std::max(h, hint.height());
    }
    if (!testOnly) {
        const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
        for (auto& [item, r] : placed) {
            // Mirrors within the margins: from 0 to 99, an item covering 0 to 39 moves to 60.
            if (rtl)
                r.moveLeft(x0 + xr - r.right());
            item->setGeometry(r);
        }
    }
    // Relative to the top of rect; the example above gives 48.
    return y + h - rect.top() + m.bottom();
}
