#pragma once

#include <QImage>
#include <QList>
#include <QSize>

// The choices of the camera dialog that need no device: which format to ask for and
// which input comes next.
namespace CameraPick {

// Index of the resolution with the largest area, the earlier one on equal areas;
// -1 for an empty list.
qsizetype largest(const QList<QSize>& resolutions);

// Where the inputs start: the first entry equal to the system's default, else the first.
template <typename Device>
qsizetype start(const QList<Device>& inputs, const Device& preferred)
{
    const qsizetype i = inputs.indexOf(preferred);
    return i < 0 ? 0 : i;
}

// The input after index, back to the first after the last.
qsizetype next(qsizetype index, qsizetype count);

// The frames a capture hands back. The first one ends the dialog; another that was
// already on its way (the button pressed twice quickly) is dropped.
struct FirstFrame
{
    QImage image;
    bool offer(const QImage& frame)
    {
        if (!image.isNull())
            return false;
        image = frame;
        return !image.isNull();
    }
};

} // namespace CameraPick
