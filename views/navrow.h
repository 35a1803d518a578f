#pragma once

#include <QList>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>

// One painted entry of the side navigation: a fixed view, a folder or the language row.
// Folder rows can be dragged; rows with onDrop take dropped cards and folders.
class NavRow : public QWidget
{
public:
    explicit NavRow(QWidget* parent = nullptr);

    QString key;
    QString label;
    QString icon;
    QString badge; // empty: no count pill
    bool active = false;
    bool isFolder = false;
    int depth = 0;
    std::function<void()> onClick;
    std::function<void()> onMenu;
    std::function<void(const QList<QString>&, const QString&)> onDrop; // item ids, folder id
    bool hover = false;
    bool dropHover = false;
    QPoint pressPos;

    // Where the "more" square of a hovered folder row is painted and clicked.
    QRect moreRect() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// The drag formats of the main window: item ids (views/dragids.h), and one folder id.
inline constexpr char ITEMS_MIME[] = "application/x-vemra-items";
inline constexpr char FOLDER_MIME[] = "application/x-vemra-folder";
