#pragma once

#include <QGuiApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QString>

// What the export and the import dialogs share.
namespace ErrFileParts {

// The folder both dialogs start in.
inline QString lastDir()
{
    return QSettings()
        .value(QStringLiteral("errDir"), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .toString();
}

struct WaitCursor
{
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace ErrFileParts
