#pragma once

#include <QImage>
#include <QScrollArea>
#include <QWidget>

// One photo, fitted to the width or at 1:1 ("full"), or a placeholder text while
// there is none. Reports left clicks.
class ImageView : public QWidget
{
    Q_OBJECT

public:
    explicit ImageView(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    void setPlaceholder(const QString& text);
    void setFull(bool on);
    // Reads the file with its orientation applied; an empty or unreadable file shows the placeholder.
    void setPath(const QString& path);
    bool isFull() const { return full; }
    const QImage& image() const { return img; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int w) const override;
    bool hasHeightForWidth() const override { return true; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QImage img;
    QString placeholder;
    bool full = false;
};

// A white rounded box around an ImageView that keeps the view fitted to its width; a
// zoomable box toggles 1:1 on a click, and scrolls.
class ImageBox : public QScrollArea
{
    Q_OBJECT

public:
    explicit ImageBox(QWidget* parent = nullptr, bool zoomable = false);

    ImageView* view;

    void setImage(const QImage& image);
    void setPath(const QString& path);
    void setBoxMaxHeight(int h);
    void fit();

    QSize sizeHint() const override;
    int heightForWidth(int w) const override;
    bool hasHeightForWidth() const override { return true; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    bool zoomable;
    int boxMaxHeight = 0;
};
