#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

// The ids of the cards on screen, in display order; the cards read their items from
// the store at paint time.
class CardModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    QList<QString> ids;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Repaints the card of that id, if it is listed.
    void touch(const QString& id);
    // Replaces the list in one reset.
    void setIds(const QList<QString>& list);
};
