// Placeholder until exam sheets and card printing land; the file goes with them.
#include "review/sheet.h"

void Sheet::print(QWidget*, const QList<Item>&) {}
void Sheet::dialog(QWidget*) {}
