#pragma once

#include <QComboBox>
#include <QLabel>
#include <QString>

// Texts that give way when space runs short: they end in "…" instead of forcing
// their window wider than the screen or being cut off mid-letter.

// The text on one line: line breaks and tabs (a title from a file, the server or the
// recognition) become spaces, so nothing is lost below a one-line box unseen.
QString oneLine(const QString& text);

// A one-line plain-text label that may shrink to a few letters; below its full width
// it shows the start of the text and "…".
class ElideLabel : public QLabel
{
public:
    explicit ElideLabel(const QString& text, QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
};

// A drop-down that asks for its contents' width but may shrink to a few letters,
// eliding the current entry; its list still opens as wide as the longest entry.
class ElideCombo : public QComboBox
{
public:
    using QComboBox::QComboBox;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
};

QLabel* elideLabel(const QString& text, const QString& cls = {});
