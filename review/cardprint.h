#pragma once

#include <QList>

#include "data/models.h"

class QPrinter;

namespace Sheet {

// Paints the items as cards onto the printer, one or two columns; false when the
// printer can't be painted on or a page could not be started.
bool printCards(QPrinter& printer, const QList<Item>& items, bool withText, int cols);

} // namespace Sheet
