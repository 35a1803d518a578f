#pragma once

#include <QDialog>

class QHBoxLayout;
class QLayout;
class QScrollArea;
class QVBoxLayout;

// Modal dialog base: an optional title row, a vertically scrolling body that callers
// fill, and a footer of buttons that stays put. Sizes itself to its content on the
// first show and centres on its parent's window.
class Dlg : public QDialog
{
    Q_OBJECT

public:
    Dlg(QWidget* parent, const QString& title = {}, const QString& icon = {}, int width = 0);

    QVBoxLayout* body;
    // The footer row, made on first use; buttons added to it sit at the trailing end.
    QLayout* buttons();

protected:
    void showEvent(QShowEvent* e) override;

private:
    QWidget* content;
    QWidget* footer = nullptr;
    int prefWidth;
    bool sized = false;
    QHBoxLayout* footerRow = nullptr;
    QScrollArea* scroll;
};
