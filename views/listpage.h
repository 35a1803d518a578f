#pragma once

#include <QString>
#include <QWidget>

class QVBoxLayout;

// The page of every view but "home". The card grid, filters and bulk actions are not
// built yet: the page shows the view's title and how many items it lists, and keeps
// the window's list of ids on screen up to date.
class ListPage : public QWidget
{
    Q_OBJECT

public:
    explicit ListPage(QWidget* parent = nullptr);
    void rebuild();
    void blobReady(const QString& id);

private:
    QVBoxLayout* m_headLay;
};
