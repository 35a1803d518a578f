#include "app/colorscheme.h"

#include <QGuiApplication>
#include <QPalette>

#include <optional>

#ifdef Q_OS_WIN
#include <QSettings>
#else
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#endif

namespace {

// Lightness of the platform palette's window colour when the application object was
// made; the Fusion style set right after it hides the platform's colours.
int g_startLightness = -1;

void noteStartPalette()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        g_startLightness = QGuiApplication::palette().color(QPalette::Window).lightness();
}

#ifdef Q_OS_WIN
std::optional<bool> systemSetting()
{
    const QSettings s(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\"
                                     "Themes\\Personalize"),
                      QSettings::NativeFormat);
    const QVariant v = s.value(QStringLiteral("AppsUseLightTheme"));
    if (!v.isValid())
        return std::nullopt;
    return v.toInt() == 0;
}
#else
// org.freedesktop.appearance color-scheme: 0 no preference, 1 dark, 2 light.
std::optional<bool> systemSetting()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // A portal that is not running is started by the bus; do not hold start-up long for it.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // Read wraps the value in a second variant; unwrap however deep it is.
    QVariant v = reply.arguments().constFirst();
    while (v.metaType() == QMetaType::fromType<QDBusVariant>())
        v = qvariant_cast<QDBusVariant>(v).variant();
    bool ok = false;
    const uint scheme = v.toUInt(&ok);
    if (!ok || (scheme != 1 && scheme != 2))
        return std::nullopt;
    return scheme == 1;
}
#endif

} // namespace

Q_COREAPP_STARTUP_FUNCTION(noteStartPalette)

namespace ColorScheme {

bool systemDark()
{
    if (const std::optional<bool> s = systemSetting())
        return *s;
    return g_startLightness >= 0 && g_startLightness < 128;
}

} // namespace ColorScheme
