// Placeholder until the photo editor lands; the file goes with it.
#include "capture/editor.h"

std::optional<EditResult> Editor::run(QWidget*, const QImage&, const QImage&, bool, const QString&, const QString&)
{
    return std::nullopt;
}
