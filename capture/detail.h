#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace Detail {

// The item detail dialog on id, paging over ids; returns once it has closed.
void open(QWidget* parent, const QString& id, const QList<QString>& ids);

} // namespace Detail
