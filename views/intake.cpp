// Photo intake of the main window: the file dialog, the camera, the clipboard and
// drops from outside the program.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include "app/i18n.h"
#include "app/toast.h"
#include "imaging/imaging.h"
#include "views/flowcalls.h"
#include "views/mainwindow.h"

namespace {

// Keeps the local files among the URLs and skips the rest, such as web links. A null pointer or
// data without URLs gives an empty list, on which paste() and dropEvent() go on to look for a
// picture.
QList<QString> localFiles(const QMimeData* md)
{
    QList<QString> paths;
    if (!md || !md->hasUrls())
        return paths;
    for (const QUrl& u : md->urls()) {
        if (u.isLocalFile() && !u.toLocalFile().isEmpty())
            paths.append(u.toLocalFile());
    }
    return paths;
}

// Pasted and dropped pictures go in flattened onto white, with a quality-95 JPEG.
Flows::Source sourceOf(const QImage& image)
{
    const QImage img = Img::normalize(image, 0);
    // The JPEG is made from the flattened picture, so both parts of the source show the same
    // image.
    return {img, Img::jpeg(img, 95)};
}

} // namespace

void MainWindow::addPhotos()
{
    QSettings settings;
    // Starts in the folder of the last import, or in the pictures folder while none is remembered.
    const QString start = settings.value(QStringLiteral("lastDir"),
                                         QStandardPaths::writableLocation(QStandardPaths::PicturesLocation))
                              .toString();
    const QString filter = T(QStringLiteral("이미지"))
                           + QStringLiteral(" / .err (*.png *.jpg *.jpeg *.webp *.gif *.bmp *.heic *.err);;")
                           + T(QStringLiteral("모든 파일")) + QStringLiteral(" (*)");
    const QStringList files = QFileDialog::getOpenFileNames(this, T(QStringLiteral("사진 가져오기")), start, filter);
    // A cancelled dialog gives an empty list, and the remembered folder stays as it was.
    if (files.isEmpty())
        return;
    settings.setValue(QStringLiteral("lastDir"), QFileInfo(files.first()).absolutePath());
    flowCalls().importAny(files);
}

void MainWindow::camera()
{
    const QImage shot = flowCalls().shoot(this);
    if (shot.isNull())
        return;
    // The shot does not pass through sourceOf(), so it is encoded as it came, without the
    // flattening.
    flowCalls().importSources({{shot, Img::jpeg(shot, 95)}});
}

void MainWindow::paste()
{
    const QMimeData* md = QGuiApplication::clipboard()->mimeData();
    // Files go before the picture: a clipboard can offer both at once, and then the files are
    // imported.
    const QList<QString> paths = localFiles(md);
    if (!paths.isEmpty()) {
        flowCalls().importAny(paths);
        return;
    }
    const QImage img = QGuiApplication::clipboard()->image();
    if (img.isNull()) {
        toast(T(QStringLiteral("클립보드에 이미지가 없어요")), this);
        return;
    }
    flowCalls().importSources({sourceOf(img)});
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Looks just at the kinds of data on offer; dropEvent() reads the content.
    const QMimeData* md = event->mimeData();
    if (md->hasUrls() || md->hasImage())
        event->acceptProposedAction();
    else
        event->ignore();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    // The import opens dialogs of its own, so a drop is refused while a modal one is already up.
    if (QApplication::activeModalWidget())
        return event->ignore();
    const QMimeData* md = event->mimeData();
    // The import opens dialogs: it runs once the drop is over.
    const QList<QString> paths = localFiles(md);
    if (!paths.isEmpty()) {
        event->acceptProposedAction();
        // The handler carries its own copy of the paths, as the event's data does not outlast the
        // drop. With this as context, the call is dropped if the window is deleted first.
        QTimer::singleShot(0, this, [paths] { flowCalls().importAny(paths); });
        return;
    }
    const QImage img = md->hasImage() ? qvariant_cast<QImage>(md->imageData()) : QImage();
    if (!img.isNull()) {
        // Converted while the drop's data is still there; the delayed call carries the finished
        // source.
        const Flows::Source src = sourceOf(img);
        event->acceptProposedAction();
        QTimer::singleShot(0, this, [src] { flowCalls().importSources({src}); });
    }
}
