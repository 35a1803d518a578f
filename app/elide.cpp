/*
 * Lets a label and a drop-down shrink below their text and cuts that text while painting. Each
 * class lowers its minimumSizeHint so that layouts may squeeze it, and its paintEvent then elides
 * to the room left. The stored text and the preferred size are not touched, so the full text
 * returns once the widget is wide enough.
 */
#include "app/elide.h"

#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>

namespace {

// What the boxes keep at the least: a few letters, enough to tell entries apart.
const QString& fewLetters()
{
    static const QString s = QStringLiteral("xxxxxx");
    return s;
}

} // namespace

QString oneLine(const QString& text)
{
    QString s = text;
    // The pair goes first, so a Windows line break becomes one space and not two; the loop then
    // swaps the remaining characters one for one.
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar& c : s) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return s;
}

ElideLabel::ElideLabel(const QString& text, QWidget* parent)
    : QLabel(parent)
{
    // Markup in a title is shown as typed, and the widths measured below are those of the
    // characters drawn.
    setTextFormat(Qt::PlainText);
    // QLabel::setText is not virtual: a text set later does not pass through oneLine unless the
    // caller does it.
    setText(oneLine(text));
}

QSize ElideLabel::minimumSizeHint() const
{
    QSize s = QLabel::minimumSizeHint();
    const QMargins m = contentsMargins();
    const int few = fontMetrics().horizontalAdvance(fewLetters().left(2) + QChar(0x2026)) + m.left() + m.right()
                    + 2 * frameWidth();
    // Taking the smaller value keeps a short text from asking for more than it needs: 14 pixels
    // against 30 stays 14.
    s.setWidth(std::min(s.width(), few));
    return s;
}

void ElideLabel::paintEvent(QPaintEvent* e)
{
    const QRect r = contentsRect();
    if (fontMetrics().horizontalAdvance(text()) <= r.width()) {
        QLabel::paintEvent(e);
        return;
    }
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, r.width());
    QPainter p(this);
    // This branch does not reach QLabel's own painting, so the frame has to be drawn here.
    drawFrame(&p);
    // visualAlignment swaps left and right in a right-to-left layout, as drawItemText takes the
    // alignment literally.
    style()->drawItemText(&p, r, QStyle::visualAlignment(layoutDirection(), alignment()), palette(), isEnabled(),
                          shown, foregroundRole());
}

QSize ElideCombo::minimumSizeHint() const
{
    QSize s = QComboBox::minimumSizeHint();
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    const QSize few(fontMetrics().horizontalAdvance(fewLetters()), fontMetrics().height());
    // The style adds its frame and arrow around the six letters, so they still fit at the minimum
    // width.
    s.setWidth(std::min(s.width(), style()->sizeFromContents(QStyle::CT_ComboBox, &opt, few, this).width()));
    return s;
}

void ElideCombo::paintEvent(QPaintEvent*)
{
    // As QComboBox paints itself, with the current entry cut to the room there is.
    QStylePainter p(this);
    p.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        opt.palette.setBrush(QPalette::ButtonText, opt.palette.placeholderText());
        opt.currentText = placeholderText();
    }
    // An editable box shows its text in a line edit of its own, so there is nothing to cut here.
    if (!isEditable()) {
        QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
        if (!opt.currentIcon.isNull())
            field.setLeft(field.left() + opt.iconSize.width() + 4);
        // Whole-pixel measures: a text as wide as its room by its size hint stays whole.
        if (fontMetrics().horizontalAdvance(opt.currentText) > field.width())
            opt.currentText = fontMetrics().elidedText(opt.currentText, Qt::ElideRight, field.width());
    }
    // Drawn from opt, whose text may be shortened by now; the entry itself keeps its full text.
    p.drawControl(QStyle::CE_ComboBoxLabel, opt);
}

QLabel* elideLabel(const QString& text, const QString& cls)
{
    auto* l = new ElideLabel(text);
    if (!cls.isEmpty())
        l->setProperty("cls", cls);
    return l;
}
