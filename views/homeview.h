#pragma once

#include <QSet>
#include <QString>
#include <QTimer>
#include <QWidget>

class QGridLayout;

// The home page of the main window: the hero card with the day's goal, the figure
// tiles and the analysis panels on a 12-column grid whose spans follow the window's
// width. Every rebuild starts from nothing and recomputes every figure.
class HomeView : public QWidget
{
    Q_OBJECT

public:
    explicit HomeView(QWidget* parent = nullptr);
    void rebuild();
    // A photo of an item arrived; rebuilds when one of the shown rows waits for it.
    void blobReady(const QString& id);

    QGridLayout* grid;
    // Items shown as repeated-mistake rows since the last rebuild.
    QSet<QString> waiting;

private:
    void build();
    void showCards();
    // Shows the cards of a rebuild on screen on the next pass of the event loop.
    QTimer showTimer;
    int heldHeight = -1; // the minimum height from before, while one is held
};
