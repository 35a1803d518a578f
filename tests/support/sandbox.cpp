/*
 * Builds a temporary folder tree and points the process environment at it, so that paths resolved
 * later fall inside; the destructor deletes the tree.
 */
#include "tests/support/sandbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <cstdlib>
#include <ctime>
#include <sys/stat.h>

#include "buildconfig.h"

TestSandbox::TestSandbox()
{
    // Read before TMPDIR is redirected below.
    QByteArray tmpl = qgetenv("TMPDIR");
    if (tmpl.isEmpty())
        tmpl = "/tmp";
    tmpl += "/vemra-test-XXXXXX";
    // mkdtemp replaces the X characters in place, so tmpl then holds the real path.
    if (!mkdtemp(tmpl.data()))
        qFatal("cannot create the test sandbox");
    m_root = tmpl;

    auto dir = [&](const char* var, const char* sub) {
        const QByteArray p = m_root + "/" + sub;
        QDir().mkpath(QString::fromLocal8Bit(p));
        ::chmod(p.constData(), 0700);
        qputenv(var, p);
    };
    dir("HOME", "home");
    dir("XDG_CONFIG_HOME", "home/.config");
    dir("XDG_DATA_HOME", "home/.local/share");
    dir("XDG_CACHE_HOME", "home/.cache");
    dir("XDG_STATE_HOME", "home/.local/state");
    dir("XDG_RUNTIME_DIR", "run");
    dir("TMPDIR", "tmp");
    // A zone or language given from outside wins.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", "Asia/Seoul");
    if (qEnvironmentVariableIsEmpty("LANGUAGE"))
        qputenv("LANGUAGE", "ko_KR");
    tzset();
    // Test mode paths derive from the home folder, already redirected here.
    QStandardPaths::setTestModeEnabled(true);
}

TestSandbox::~TestSandbox()
{
    // Setting the variable, even to an empty value, keeps the folder for inspection.
    if (!qEnvironmentVariableIsSet("VEMRA_KEEP_SANDBOX"))
        QDir(QString::fromLocal8Bit(m_root)).removeRecursively();
}

void testAppIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral(VEMRA_ORG_NAME));
    QCoreApplication::setApplicationName(QStringLiteral("VemraManager"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VEMRA_VERSION));
}

void setTimeZone(const char* tz)
{
    qputenv("TZ", tz);
    // Makes the C library take up the new TZ.
    tzset();
}
