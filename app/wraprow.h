#pragma once

#include <QWidget>

class QBoxLayout;

// Two parts side by side while both fit at their natural widths (the first one taking
// what is left); on a narrower row the second goes below the first, at the trailing
// end. The parts are adopted.
class WrapRow : public QWidget
{
public:
    WrapRow(QWidget* lead, QWidget* trail, int spacing = 8, QWidget* parent = nullptr);
    bool wrapped() const;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QWidget* lead;
    QWidget* trail;
    QBoxLayout* lay;
};
