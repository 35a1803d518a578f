/*
 * Serves a flat list of ids: a valid parent has no rows, and the display and user roles both
 * return the id itself.
 */
#include "views/cardmodel.h"

int CardModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(ids.size());
}

QVariant CardModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= ids.size())
        return {};
    if (role != Qt::DisplayRole && role != Qt::UserRole)
        return {};
    return ids[index.row()];
}

void CardModel::touch(const QString& id)
{
    const qsizetype row = ids.indexOf(id);
    if (row < 0)
        return;
    const QModelIndex at = index(int(row));
    // An empty role list means that any role may have changed.
    emit dataChanged(at, at, {});
}

void CardModel::setIds(const QList<QString>& list)
{
    beginResetModel();
    ids = list;
    endResetModel();
}
