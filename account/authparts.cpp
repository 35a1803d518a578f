/*
 * Makes the small widgets from which the cards of the sign-in window are put together, and opens
 * the legal pages in the browser. The builders return widgets without a parent, so the caller has
 * to place each one in a layout, which then takes ownership.
 */
#include "account/authparts.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

#include "app/i18n.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "data/api.h"

namespace AuthParts {

QPushButton* link(const QString& text)
{
    QPushButton* b = mkBtn(text, {}, QStringLiteral("link"));
    b->setFlat(true);
    return b;
}

QPushButton* wide(const QString& text, const QString& kind)
{
    QPushButton* b = mkBtn(text, QString(), kind);
    b->setStyleSheet(QStringLiteral("QPushButton{min-height:42px;max-height:42px;font-weight:600;}"));
    return b;
}

QPushButton* googleBtn(const QString& text)
{
    // Going through wide keeps the height equal to that of the other main buttons; the kind
    // selects the styling.
    QPushButton* b = wide(text, QStringLiteral("google"));
    b->setIcon(QIcon(QStringLiteral(":/img/google.svg")));
    b->setIconSize(QSize(18, 18));
    return b;
}

QWidget* altRow(const QString& text, QPushButton* button)
{
    auto* w = new QWidget;
    QHBoxLayout* h = row(6);
    // The equal stretches on both sides are what centre the content, with or without the label.
    w->setLayout(h);
    h->addStretch(1);
    if (!text.isEmpty())
        h->addWidget(mkLabel(text, QStringLiteral("sub")));
    h->addWidget(button);
    h->addStretch(1);
    return w;
}

QLineEdit* input(const QString& placeholder, bool password)
{
    auto* e = new QLineEdit;
    e->setPlaceholderText(placeholder);
    if (password)
        e->setEchoMode(QLineEdit::Password);
    e->setMinimumHeight(40);
    e->setStyleSheet(QStringLiteral("QLineEdit{min-height:40px;max-height:40px;}"));
    return e;
}

// The address is put together as base, page, ".php?lang=" and language code, so "terms" gives a
// path ending in "terms.php". No slash is inserted, so the base has to bring its own.
void openLegal(const QString& page)
{
    // The language is the one in use when the link is clicked.
    QDesktopServices::openUrl(
        QUrl(Api::base() + page + QStringLiteral(".php?lang=") + I18n::code(), QUrl::TolerantMode));
}

} // namespace AuthParts
