#pragma once

#include <QList>

#include "data/models.h"

class QWidget;

// Review sessions.
namespace Review {

// The options dialog, then a session over the chosen list.
void start(QWidget* parent);
// A session over items; practice records nothing.
void run(QWidget* parent, const QList<Item>& items, bool practice);

} // namespace Review
