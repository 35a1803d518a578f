/*
 * Puts two widgets into one box layout and picks its direction on each resize, by comparing the
 * new width with both size hints plus the spacing.
 */
#include "app/wraprow.h"

#include <QBoxLayout>
#include <QResizeEvent>

WrapRow::WrapRow(QWidget* lead, QWidget* trail, int spacing, QWidget* parent)
    : QWidget(parent), lead(lead), trail(trail), lay(new QBoxLayout(QBoxLayout::LeftToRight, this))
{
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(spacing);
    lay->addWidget(lead, 1);
    lay->addWidget(trail, 0, Qt::AlignRight | Qt::AlignVCenter);
}

bool WrapRow::wrapped() const
{
    return lay->direction() == QBoxLayout::TopToBottom;
}

void WrapRow::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The natural widths do not depend on the direction, so this cannot flip back and forth.
    const bool fits = e->size().width() >= lead->sizeHint().width() + lay->spacing() + trail->sizeHint().width();
    // With hints of 200 and 90 and a spacing of 8, a width of 298 stays side by side and 297
    // stacks.
    const QBoxLayout::Direction d = fits ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (lay->direction() != d)
        lay->setDirection(d);
}
