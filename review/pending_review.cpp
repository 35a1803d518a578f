// Placeholder until review sessions land; the file goes with them.
#include "review/review.h"

void Review::start(QWidget*) {}
void Review::run(QWidget*, const QList<Item>&, bool) {}
