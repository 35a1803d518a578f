/*
 * Builds the language button with its tip, and the menu that switches the interface language
 * through I18n.
 */
#include "app/langmenu.h"

#include <QPushButton>

#include "app/i18n.h"
#include "app/popmenu.h"
#include "app/widgets.h"

QString langTip()
{
    QString t = T(QStringLiteral("언어"));
    if (I18n::code() != QLatin1String("en"))
        t += QStringLiteral(" · Language");
    return t;
}

QPushButton* langButton()
{
    QPushButton* b = mkBtn(I18n::name(I18n::code()), QStringLiteral("globe"), QStringLiteral("lang"));
    b->setToolTip(langTip());
    return b;
}

void popLangMenu(QWidget* anchor, const std::function<void()>& changed)
{
    const QString current = I18n::code();
    QList<MenuItem> items;
    for (const I18n::Lang& l : I18n::langs()) {
        const bool on = l.first == current;
        // Stays empty for the current language, whose entry thus carries no action.
        std::function<void()> pick;
        if (!on) {
            pick = [code = l.first, changed] {
                // Must precede changed(), so that the callback already gets the new language from
                // T().
                I18n::setLang(code);
                changed();
            };
        }
        items.append({on ? QStringLiteral("check") : QStringLiteral("blank"), l.second, pick, on});
    }
    popMenu(anchor, items);
}
