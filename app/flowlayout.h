#pragma once

#include <QLayout>
#include <QList>

// Places items left to right in rows, starting a new row when the next item would
// pass the right edge; mirrored in right-to-left languages.
class FlowLayout : public QLayout
{
public:
    explicit FlowLayout(QWidget* parent = nullptr, int hSpacing = 8, int vSpacing = 8);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int w) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& r) override;

    // Places the items inside rect, or only measures; returns the height used.
    int doLayout(const QRect& rect, bool testOnly) const;

private:
    QList<QLayoutItem*> items;
    int hSpacing;
    int vSpacing;
};
