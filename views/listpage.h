#pragma once

#include <functional>

#include <QString>
#include <QStringList>
#include <QWidget>

class CardGrid;
class MainWindow;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

// The page of every view but "home": title and count, the filter and sort drop-downs,
// subject chips, selection mode with its bulk actions, and the card grid or an empty
// state. It keeps no notebook data: it reads and writes its window's view state and
// rebuilds from it.
class ListPage : public QWidget
{
    Q_OBJECT

public:
    explicit ListPage(QWidget* parent = nullptr);

    QVBoxLayout* headLay;
    QWidget* head;
    QStackedWidget* stack;
    CardGrid* grid;
    QWidget* empty;
    QLabel* emptyText;

    void rebuild();
    void blobReady(const QString& id);

private:
    MainWindow* win() const;
    void cardClicked(const QString& id);
    void buildHead(MainWindow* w, int count);
    // The head's part at, kept while its key is the same, else made anew by make.
    QWidget* headPart(int at, const QString& key, const std::function<QWidget*()>& make);
    QWidget* buildTitleRow(MainWindow* w, const QStringList& errTypes);
    QWidget* buildChips(MainWindow* w, const QStringList& subjects);
    QWidget* buildSelectionBar(MainWindow* w);
};
