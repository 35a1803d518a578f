#pragma once

#include <QList>

#include "data/models.h"

class QWidget;

// Exam-sheet PDFs and card printing.
namespace Sheet {

void print(QWidget* parent, const QList<Item>& items);
void dialog(QWidget* parent);

} // namespace Sheet
