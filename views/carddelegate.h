#pragma once

#include <QSize>
#include <QStyledItemDelegate>

// Paints one card from the item its id names: photo, status pill, select box, title,
// subject, unit, stars, due badge, date and folder.
class CardDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize size{226, 268};

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
