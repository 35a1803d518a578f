#pragma once

#include <QByteArray>

// Gives a test process a private HOME and XDG folders, and pins the time zone
// and language, before any Qt application object exists.
class TestSandbox
{
public:
    TestSandbox();
    ~TestSandbox();
    TestSandbox(const TestSandbox&) = delete;
    TestSandbox& operator=(const TestSandbox&) = delete;

    const QByteArray& root() const { return m_root; }

private:
    QByteArray m_root;
};

// Sets the application identity the program uses, so QSettings lands in the sandbox.
void testAppIdentity();
// Points TZ at another zone for the rest of the process (tests of local time).
void setTimeZone(const char* tz);
