#pragma once

#include <QColor>
#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QSet>
#include <QString>

#include <utility>

class QComboBox;
class QHBoxLayout;
class QLayout;
class QPushButton;
class QWidget;
struct Item;

using ComboOptions = QList<std::pair<QString, QString>>; // value, text

// The style sheet keys on the dynamic properties "cls" (labels, frames), "kind",
// "btnSize" ("sm") and "iconOnly" ("1") (buttons) and "sheet" (dialogs). Buttons
// already have real "size" and "icon" properties, which a string cannot set.
// Re-applies the style sheet after one of them changed.
void repolish(QWidget* w);
void setKind(QPushButton* b, const QString& kind);

QPushButton* mkBtn(const QString& text, const QString& icon = {}, const QString& kind = {}, bool small = false,
                   QWidget* parent = nullptr);
QPushButton* iconBtn(const QString& icon, const QString& tip, bool small = false, QWidget* parent = nullptr);
// Plain text unless the caller asks for rich text (and escapes what it puts in).
QLabel* mkLabel(const QString& text, const QString& cls = {}, QWidget* parent = nullptr,
                Qt::TextFormat format = Qt::PlainText);
// A tooltip that shows the text as it is: Qt takes a tooltip that looks like markup
// for rich text, and server errors or file names may.
QString plainTip(const QString& text);
// In a right-to-left layout, a text without right-to-left letters (an English fallback,
// a Korean notice) set apart as a left-to-right run, so its numbers and punctuation
// stay where they belong, in a right-to-left paragraph, so a label aligns it on the
// leading side like its neighbours; unchanged otherwise.
QString bidiIsolated(const QString& text);
// A text for a button, check box or menu entry, shown as it is: there Qt takes "&" for
// the mark of a keyboard mnemonic, and no text of ours (a translation, a folder name)
// means one.
QString noMnemonic(QString text);
// Puts a button's icon after its text in the interface's reading direction.
void iconAfterText(QPushButton* b);
QHBoxLayout* row(int spacing = 8);
// A null entry becomes a stretch.
QWidget* rowW(const QList<QWidget*>& widgets, bool firstStretch = false);
// Short of room it shrinks to a few letters and elides the current entry (ElideCombo).
QComboBox* combo(const ComboOptions& pairs, const QString& current = {});
QWidget* field(const QString& label, QWidget* widget);
// Empties the layout; widgets are hidden and deleted later, nested layouts deleted.
void clearLayout(QLayout* layout);

// A small coloured pill.
class Tag : public QLabel
{
public:
    Tag(const QString& text, const QColor& colour, QWidget* parent = nullptr);
};

QPixmap starsPix(int n, int size);
QLabel* starsLabel(int n);
// Null for a mastered item.
QLabel* dueBadge(const Item& item, QWidget* parent = nullptr);
// The folder tree as combo options (folder id, indented name) after the "no folder"
// entry; an excluded folder is left out with its whole subtree.
ComboOptions folderOpts(const QSet<QString>& exclude = {}, const QString& rootText = {});
