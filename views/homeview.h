#pragma once

#include <QString>
#include <QWidget>

class QVBoxLayout;

// The home page of the main window. The dashboard's figures and charts are not built
// yet: the page names itself and counts the items of its current list.
class HomeView : public QWidget
{
    Q_OBJECT

public:
    explicit HomeView(QWidget* parent = nullptr);
    void rebuild();
    void blobReady(const QString& id);

private:
    QVBoxLayout* m_lay;
};
