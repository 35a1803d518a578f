// Fixture for the mnemonic check; never compiled. Lines marked "bad" hand a text to a
// widget that takes mnemonics without escaping it.
class Dlg
{
    QPushButton* doneBtn = nullptr;
};
void f(QWidget* parent, QMenu* menu, QLineEdit* search, const QString& name)
{
    auto* a = new QCheckBox(name);                                       // bad
    auto* b = new QCheckBox(noMnemonic(name));
    auto* c = new QPushButton(parent);
    auto* d = new QRadioButton(label + QStringLiteral(" (") + count);    // bad
    menu->addAction(icon, name, this, fn);                               // bad
    menu->addAction(icon, noMnemonic(name), this, fn);
    search->addAction(icon, QLineEdit::LeadingPosition);
    doneBtn->setText(name);                                              // bad
    doneBtn->setText(noMnemonic(name));
    b->setText(QString());
    QLabel* l = mkLabel(name);
    l->setText(name);
    // new QCheckBox(name) in a comment is no code
    const char* s = "new QCheckBox(name)";
}
