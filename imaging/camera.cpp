/*
 * Shows a modal dialog with a live preview and hands back one still image. The list of inputs is
 * read first, and an empty list ends the call with a toast. Otherwise a camera, a capture session
 * and an image capture are wired together, and exec() runs the dialog until a frame arrives or the
 * user cancels. Pressing the shutter only requests a picture; the frame comes later through
 * imageCaptured, which stores it in shot and accepts the dialog. The handlers use index, camera
 * and shot by reference, so these must outlive exec().
 */
#include "imaging/camera.h"

#include <QCamera>
#include <QCameraDevice>
#include <QCameraFormat>
#include <QHBoxLayout>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPushButton>
#include <QVideoWidget>

#include <memory>

#include "app/dlg.h"
#include "app/i18n.h"
#include "app/toast.h"
#include "app/widgets.h"
#include "imaging/camerapick.h"

namespace Camera {

QImage shoot(QWidget* parent)
{
    // Taken once: a camera plugged in while the dialog is open waits for the next call.
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    if (inputs.isEmpty()) {
        toast(T(QStringLiteral("카메라를 찾을 수 없어요")), parent);
        return {};
    }

    // Declared in this order so that the capture and the session let go of the camera
    // and the preview before those are destroyed.
    Dlg dlg(parent, T(QStringLiteral("촬영")), QStringLiteral("camera"), 760);
    auto* video = new QVideoWidget;
    video->setMinimumSize(640, 420);
    video->setStyleSheet(QStringLiteral("background:#000;border-radius:10px;"));
    dlg.body->addWidget(video, 1);

    std::unique_ptr<QCamera> camera;
    QMediaCaptureSession session;
    QImageCapture capture;
    session.setImageCapture(&capture);
    session.setVideoOutput(video);
    CameraPick::FirstFrame shot;

    qsizetype index = CameraPick::start(inputs, QMediaDevices::defaultVideoInput());
    auto open = [&] {
        const QCameraDevice& device = inputs[index];
        auto cam = std::make_unique<QCamera>(device);
        const QList<QCameraFormat> formats = device.videoFormats();
        QList<QSize> sizes;
        sizes.reserve(formats.size());
        for (const QCameraFormat& f : formats)
            sizes.append(f.resolution());
        // Without listed formats the camera keeps its own choice.
        if (const qsizetype best = CameraPick::largest(sizes); best >= 0)
            cam->setCameraFormat(formats[best]);
        // The session is pointed at the new camera before the move below destroys the old one, so
        // it is not left with a pointer to a deleted camera.
        session.setCamera(cam.get());
        camera = std::move(cam);
        camera->setActive(true);
    };
    open();

    QObject::connect(&capture, &QImageCapture::imageCaptured, &dlg, [&](int, const QImage& image) {
        if (shot.offer(image))
            dlg.accept();
    });
    // The backend's own text: it has no translation of ours.
    QObject::connect(&capture, &QImageCapture::errorOccurred, &dlg,
                     [&](int, QImageCapture::Error, const QString& message) { toast(message, &dlg); });

    auto* footer = static_cast<QHBoxLayout*>(dlg.buttons());
    QPushButton* flip = mkBtn(T(QStringLiteral("전/후면")), QStringLiteral("refresh"));
    flip->setEnabled(inputs.size() >= 2);
    QObject::connect(flip, &QPushButton::clicked, &dlg, [&] {
        // With two inputs index goes 0, 1, 0; open() sees the new value through its reference
        // capture.
        index = CameraPick::next(index, inputs.size());
        camera->setActive(false);
        open();
    });
    footer->insertWidget(0, flip);

    QPushButton* cancel = mkBtn(T(QStringLiteral("취소")));
    QObject::connect(cancel, &QPushButton::clicked, &dlg, &QDialog::reject);
    footer->addWidget(cancel);

    QPushButton* take = mkBtn(T(QStringLiteral("촬영")), QStringLiteral("camera"), QStringLiteral("pri"));
    take->setDefault(true);
    QObject::connect(take, &QPushButton::clicked, &dlg, [&] {
        if (capture.isReadyForCapture())
            capture.capture();
        else
            toast(T(QStringLiteral("전환할 수 없어요")), &dlg);
    });
    footer->addWidget(take);

    dlg.exec();
    // open() has set camera before the dialog runs, so it is not null here; after a cancel
    // shot.image is still the null image it started as.
    camera->setActive(false);
    return shot.image;
}

} // namespace Camera
