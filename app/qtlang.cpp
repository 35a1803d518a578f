/*
 * Swaps the application's Qt translator for the one matching a language code, keeping at most one
 * installed.
 */
#include "app/qtlang.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

void loadQtTranslations(const QString& code)
{
    // Null again once the translator is deleted, by the next call or with the application that
    // owns it, so it never dangles.
    static QPointer<QTranslator> current;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (current) {
        QCoreApplication::removeTranslator(current);
        delete current;
    }
    auto* t = new QTranslator(app);
    // The locale's own fallbacks find "pt_BR" for "pt" and "zh_TW" for "zh-TW".
    if (t->load(QLocale(code), QStringLiteral("qtbase"), QStringLiteral("_"),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(t);
        current = t;
    } else {
        delete t;
    }
}
