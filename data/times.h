#pragma once

#include <QString>
#include <QtGlobal>

// Milliseconds since the epoch; 0 means "none" in every record field.
qint64 nowMs();
int daysUntil(qint64 t);
QString fmtDate(qint64 t);
QString fmtDT(qint64 t);
QString dayKey(int n);
int daysBetweenKeys(const QString& a, const QString& b);
QString uid();
