#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include "data/models.h"
#include "review/sheetlayout.h"

class QWidget;

namespace Sheet {

// The file name base of a sheet: characters no file system takes become "_", no
// leading dot, at most 40 characters without splitting a surrogate pair; empty
// becomes T("오답").
QString fileBase(const QString& title);
// dir/base_yyyy-MM-dd_HHmm.pdf, or with _2, _3, ... when that file exists already.
QString uniquePath(const QString& dir, const QString& base, const QDateTime& when);

// The photo of an item as the sheet and the cards draw it: waits for a download
// when needed, falls back to a stale cached file; no photo when it can't be had.
Photo itemPhoto(const Item& item, const QString& kind, int cap);

// Writes the sheet as a PDF through a temporary file; false (and no file) on any
// failure, with the reason in error.
bool writePdf(const QString& path, const QList<Item>& items, const Opt& opt, QString* error = nullptr);

// Whether two paths name the same file (through links), also when b does not exist yet.
bool samePath(const QString& a, const QString& b);
// Copies through a temporary file in the target's folder renamed over the target, so
// a failure leaves an existing target intact. Refuses the source itself.
bool saveCopy(const QString& source, const QString& target);
// Shows the file in the desktop's file manager (or its folder); false when nothing
// could be started.
bool showInFolder(const QString& path);

// The result dialog of a written sheet of n questions.
void showResult(QWidget* parent, const QString& path, int n);

} // namespace Sheet
