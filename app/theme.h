#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

// The twelve named colours of the look. Every field is invalid until Theme::init.
struct Palette
{
    QColor bg;    // window and page background
    QColor card;  // cards, dialogs, inputs, buttons
    QColor tx;    // text
    QColor sub;   // secondary text, disabled icons
    QColor line;  // borders and separators
    QColor line2; // stronger borders of inputs and buttons
    QColor ac;    // accent
    QColor ac2;   // accent background: hover, selection
    QColor actx;  // text on the accent background
    QColor ok;
    QColor bad;
    QColor warn;
};

namespace Theme {

// Takes the system's colour scheme, then applies it.
void init();
// The palette, the application font and the style sheet of one scheme.
void apply(bool dark);

const Palette& P();
bool dark();

QColor mix(const QColor& a, const QColor& b, double t);
QString css(const QColor& c);
QColor subjColor(const QString& subject);
QColor statusColor(const QString& status);
QFont font(double size, int weight);
QString styleSheet();

// Named stroke icons on a 24-unit grid. An invalid colour means the palette's text
// colour; a ratio of 0 or less means the application's device pixel ratio.
QPixmap pix(const QString& name, int size, const QColor& colour = QColor(), bool filled = false,
            qreal ratio = 0);
QIcon icon(const QString& name, const QColor& colour = QColor(), bool filled = false);
QPixmap logoPix(int size, qreal ratio = 0);
QIcon appIcon();
// Every icon name, in table order.
QStringList iconNames();

} // namespace Theme
