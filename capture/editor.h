#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

class QWidget;

// What the photo editor hands back: the edited photo as JPEG, its thumbnail, and the
// edited image itself.
struct EditResult
{
    QByteArray jpeg;
    QByteArray thumb;
    QImage image;
};

namespace Editor {

// Runs the editor modally; nothing when the image is null or the user cancels.
// A null orig means image itself; an empty doneText means the default "완료".
std::optional<EditResult> run(QWidget* parent, const QImage& image, const QImage& orig, bool scan,
                              const QString& title, const QString& doneText);

} // namespace Editor
