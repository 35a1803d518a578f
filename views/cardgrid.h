#pragma once

#include <QListView>
#include <QPoint>
#include <QString>

class CardDelegate;
class CardModel;

// The cards of the list page in a wrapping grid whose columns follow the width.
// Cards are dragged by their ids (as "application/x-vemra-items"), the selection's
// ids when the card pressed is selected.
class CardGrid : public QListView
{
    Q_OBJECT

public:
    explicit CardGrid(QWidget* parent = nullptr);

    CardModel* model;
    CardDelegate* delegate;
    QPoint pressPos;
    QString pressedId;
    bool dragging = false;

    // Recomputes the cell size from the viewport's width.
    void relayout();
    // The width the cells share: the viewport's, less the scroll bar's room.
    int usableWidth() const;
    // The cell size for that width: as many 226-px columns as fit, widened to fill it.
    static QSize cellFor(int usable);

signals:
    void cardClicked(const QString& id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString idAt(const QPoint& pos) const;
    void startDrag();
};
