#pragma once

#include <QImage>

class QWidget;

namespace Camera {

// Takes one photo in a modal dialog with a live preview over parent. Returns the
// captured frame, or a null image when the user cancels or no camera is attached
// (then a toast says so and no dialog opens).
QImage shoot(QWidget* parent);

} // namespace Camera
