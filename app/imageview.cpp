/*
 * Shows a photo scaled to the available width or at its own pixel size, inside a scroll area that
 * sets the view's size. ImageBox hands an image to its ImageView and then calls fit(), which fixes
 * the view's size from the viewport's width. Resizing the box runs fit() again, and in a zoomable
 * box a click switches the mode first. Both classes report a height for a given width, so layouts
 * can follow the photo's proportions.
 */
#include "app/imageview.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "app/theme.h"
#include "imaging/imaging.h"

namespace {

constexpr int VIEW_MAX_SIDE = 2400;

} // namespace

ImageView::ImageView(QWidget* parent) : QWidget(parent)
{
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void ImageView::setImage(const QImage& image)
{
    img = image;
    updateGeometry();
    update();
}

void ImageView::setPlaceholder(const QString& text)
{
    placeholder = text;
    update();
}

void ImageView::setFull(bool on)
{
    full = on;
    updateGeometry();
    update();
}

void ImageView::setPath(const QString& path)
{
    // No photo this program makes is larger than the editor's 2400 pixels; a larger
    // one from elsewhere is decoded at that size, and one whose decoder would need a
    // buffer beyond the limit not at all.
    img = path.isEmpty() ? QImage() : Img::fromFile(path, VIEW_MAX_SIDE);
    updateGeometry();
    update();
}

int ImageView::heightForWidth(int w) const
{
    if (img.isNull())
        return 160;
    if (full)
        return img.height();
    // A photo of 1200 by 900 at a width of 400 gives 300.
    return int(std::lround(double(w) * img.height() / std::max(img.width(), 1)));
}

QSize ImageView::sizeHint() const
{
    if (img.isNull())
        return {400, 160};
    if (full)
        return img.size();
    return {400, heightForWidth(400)};
}

QSize ImageView::minimumSizeHint() const
{
    return {60, 60};
}

void ImageView::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        emit clicked();
}

void ImageView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (img.isNull()) {
        p.setPen(QColor(0x88, 0x88, 0x88));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, placeholder);
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect target = full ? QRect(QPoint(0, 0), img.size()) : QRect(0, 0, width(), heightForWidth(width()));
    p.drawImage(target, img);
}

ImageBox::ImageBox(QWidget* parent, bool zoomable) : QScrollArea(parent), zoomable(zoomable)
{
    setProperty("cls", QStringLiteral("imgbox"));
    setStyleSheet(QStringLiteral("ImageBox{background:#ffffff;border:1px solid %1;border-radius:12px;}")
                      .arg(Theme::P().line.name()));
    // The scroll area must leave the view's size to fit(), or a photo at 1:1 could not outgrow the
    // viewport and scroll.
    setWidgetResizable(false);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    view = new ImageView;
    setWidget(view);
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    viewport()->setStyleSheet(QStringLiteral("background:#ffffff;"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    if (zoomable) {
        view->setCursor(Qt::PointingHandCursor);
        connect(view, &ImageView::clicked, this, [this] {
            // Comes before fit(), which reads the new mode.
            view->setFull(!view->isFull());
            view->setCursor(view->isFull() ? Qt::ArrowCursor : Qt::PointingHandCursor);
            fit();
        });
    }
}

void ImageBox::setImage(const QImage& image)
{
    view->setImage(image);
    fit();
    updateGeometry();
}

void ImageBox::setPath(const QString& path)
{
    view->setPath(path);
    fit();
    updateGeometry();
}

void ImageBox::setBoxMaxHeight(int h)
{
    boxMaxHeight = h;
    setMaximumHeight(h);
    updateGeometry();
}

void ImageBox::fit()
{
    if (view->isFull()) {
        view->setFixedSize(view->sizeHint());
        return;
    }
    const int vw = viewport()->width();
    // The 160 equals what heightForWidth() gives for an empty view. A very flat photo still gets
    // 40 pixels: 2000 by 50 at a width of 400 would have only 10.
    if (view->image().isNull())
        view->setFixedSize(vw, 160);
    else
        view->setFixedSize(vw, std::max(view->heightForWidth(vw), 40));
}

// The 2 stands for the border of one pixel on either side: for a 4:3 photo and w = 402 the view is
// 400 by 300 and the result 302. The minimum of 60 comes last, so it outranks a smaller
// boxMaxHeight.
int ImageBox::heightForWidth(int w) const
{
    int b = view->isFull() ? view->sizeHint().height() + 2 : view->heightForWidth(std::max(w - 2, 40)) + 2;
    if (boxMaxHeight != 0)
        b = std::min(b, boxMaxHeight);
    return std::max(b, 60);
}

QSize ImageBox::sizeHint() const
{
    int h = view->heightForWidth(420) + 2;
    if (boxMaxHeight != 0)
        h = std::min(h, boxMaxHeight);
    return {420, h};
}

void ImageBox::resizeEvent(QResizeEvent* e)
{
    QScrollArea::resizeEvent(e);
    fit();
}
