#pragma once

#include <QColor>
#include <QDate>
#include <QFrame>
#include <QList>
#include <QString>
#include <QWidget>

#include <utility>

#include "data/models.h"
#include "views/activity.h"

// The dashboard's painted pieces. The rebuild creates them, sizes them and fills
// their fields; they keep no link to the store. Each has its own meta-object so the
// pieces can be told apart by type.

// A date in the interface language's own words.
QString fmtD(const QDate& date, const QString& pattern);

// The gradient hero card; its texts, buttons and ring are child widgets.
class Hello : public QFrame
{
    Q_OBJECT

protected:
    void paintEvent(QPaintEvent* e) override;
};

// Today's answers against the daily goal, drawn as a ring that fills up.
class Ring : public QWidget
{
    Q_OBJECT

public:
    int today = 0;
    int goal = 1;
    double value = 0.0; // the fraction drawn now, following the animation
    double frac = 0.0;  // where the animation ends

protected:
    void paintEvent(QPaintEvent* e) override;
};

// Study calendar: one column per week, Sunday on top, today's column last.
class Heatmap : public QWidget
{
    Q_OBJECT

public:
    int weeks = 0;
    QDate start; // the Sunday of the first column
    QDate today;
    Activity activity;

    // The fill of a day with n reviews and additions.
    static QColor level(int n);
    // The cell's square, or an empty rectangle when the date has none.
    QRect cell(const QDate& date) const;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
};

// Reviews due on each of the next seven days.
class Forecast : public QWidget
{
    Q_OBJECT

public:
    QList<int> counts; // index 0 today
    // Bar of slot i: its rectangle for the current size, in floating point.
    QRectF bar(int i) const;

protected:
    void paintEvent(QPaintEvent* e) override;
};

// Horizontal bars, one labelled row each.
class Bars : public QWidget
{
    Q_OBJECT

public:
    struct Row
    {
        QString label;
        QList<std::pair<double, QColor>> segments; // share of the track, colour
        QString value;
        bool gradient = false; // the accent gradient instead of the segments' colours
        QString tip;
    };

    explicit Bars(const QList<Row>& rows);
    QList<Row> rows;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
};

// A question missed again and again; a click opens it, paging over its panel.
class WorstRow : public QFrame
{
    Q_OBJECT // its style sheet selects the class by name

public:
    WorstRow(const Item& item, const QList<QString>& ids, QWidget* parent = nullptr);
    void restyle();

    QString id;
    QList<QString> ids;
    bool hover = false;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
};
