/*
 * Provides three modal boxes, a question, a notice and a one-line entry, each a Dlg on the stack
 * that is filled first and then run with exec(). That call spins an event loop, so the caller's
 * window or session may have changed by the time a box returns; SessionGuard checks for this.
 */
#include "app/msgbox.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

#include "app/dlg.h"
#include "app/i18n.h"
#include "app/widgets.h"

namespace {

void addText(Dlg& d, const QString& text)
{
    QLabel* l = mkLabel(text);
    l->setWordWrap(true);
    d.body->addWidget(l);
}

QPushButton* addButton(Dlg& d, const QString& text, const QString& kind, bool accepts)
{
    QPushButton* b = mkBtn(text, {}, kind);
    QObject::connect(b, &QPushButton::clicked, &d, accepts ? &QDialog::accept : &QDialog::reject);
    d.buttons()->addWidget(b);
    return b;
}

} // namespace

bool confirmBox(QWidget* parent, const QString& text, BoxDefault preset)
{
    Dlg d(parent, {}, {}, 420);
    addText(d, text);
    QPushButton* cancel = addButton(d, T(QStringLiteral("취소")), {}, false);
    QPushButton* ok = addButton(d, T(QStringLiteral("확인")), QStringLiteral("pri"), true);
    // This button gets the focus as well as the default role, since a focused push button in a
    // dialog can take Enter from the default one.
    QPushButton* enter = preset == BoxDefault::Cancel ? cancel : ok;
    enter->setDefault(true);
    enter->setFocus(Qt::OtherFocusReason);
    return d.exec() == QDialog::Accepted;
}

void alertBox(QWidget* parent, const QString& text)
{
    Dlg d(parent, {}, {}, 420);
    addText(d, text);
    addButton(d, T(QStringLiteral("확인")), QStringLiteral("pri"), true);
    d.exec();
}

QString promptBox(QWidget* parent, const QString& label, const QString& text, bool* ok)
{
    Dlg d(parent, {}, {}, 420);
    addText(d, label);
    auto* edit = new QLineEdit(text);
    d.body->addWidget(edit);
    QObject::connect(edit, &QLineEdit::returnPressed, &d, &QDialog::accept);
    addButton(d, T(QStringLiteral("취소")), {}, false);
    addButton(d, T(QStringLiteral("확인")), QStringLiteral("pri"), true);
    edit->selectAll();
    edit->setFocus(Qt::OtherFocusReason);
    const bool accepted = d.exec() == QDialog::Accepted;
    // ok may be null; the caller then tells a cancel from an empty entry by isNull() on the
    // result.
    if (ok)
        *ok = accepted;
    if (!accepted)
        return {};
    // A null string means "cancelled"; an accepted empty field is the empty text.
    const QString r = edit->text();
    return r.isNull() ? QStringLiteral("") : r;
}
