/*
 * Starts the application, loads the language and shows a small window.
 */
#include <QApplication>
#include <QLabel>

#include "app/i18n.h"
#include "buildconfig.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // These names come before I18n::init(), whose QSettings uses them to find the stored language.
    QCoreApplication::setOrganizationName(QStringLiteral(VEMRA_ORG_NAME));
    QCoreApplication::setApplicationName(QStringLiteral("VemraManager"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VEMRA_VERSION));
    I18n::init();

    QLabel w(QStringLiteral("Vemra"));
    w.setMinimumSize(320, 200);
    w.setAlignment(Qt::AlignCenter);
    w.show();
    return app.exec();
}
