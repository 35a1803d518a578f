#pragma once

#include <QString>

class QLineEdit;
class QPushButton;
class QWidget;

// Builders shared by the pages of the sign-in window.
namespace AuthParts {

// A flat text button in the link style.
QPushButton* link(const QString& text);
// A full-width button of 42 px.
QPushButton* wide(const QString& text, const QString& kind = {});
QPushButton* googleBtn(const QString& text);
// The button centred, after a "sub" label when text is not empty.
QWidget* altRow(const QString& text, QPushButton* button);
QLineEdit* input(const QString& placeholder, bool password = false);
// Opens the service's terms ("terms") or privacy ("privacy") page in the browser.
void openLegal(const QString& page);

} // namespace AuthParts
