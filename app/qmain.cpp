// The entry point's work, apart from main() so that a benchmark can start the program
// exactly as it starts.
#include <QApplication>

#include "app/app.h"
#include "app/i18n.h"
#include "app/singleinstance.h"
#include "app/theme.h"
#include "app/wrapfix.h"
#include "buildconfig.h"
#include "data/store.h"

int qMain(int argc, char** argv)
{
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication qapp(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral(VEMRA_ORG_NAME));
    QCoreApplication::setApplicationName(QStringLiteral("VemraManager"));
    QGuiApplication::setApplicationDisplayName(QString());
    QCoreApplication::setApplicationVersion(QStringLiteral(VEMRA_VERSION));
    QApplication::setStyle(QStringLiteral("Fusion"));
    // The main window ends the program itself (it may hide to the tray instead); the App
    // ends it when the user closes the sign-in window.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    SingleInstance single;
    if (!single.claim())
        return 0;

    I18n::init();
    installWrapFix();

    int code = 0;
    {
        App app;
        App::applyLook();
        QApplication::setWindowIcon(Theme::appIcon());
        QObject::connect(&single, &SingleInstance::showRequested, &app, [&app] { app.raiseTop(); });
        app.start();
        code = QApplication::exec();
        Store::I().persistNow();
    }
    // Windows deleted later go now, before the services they use.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    shutDownServices();
    return code;
}
