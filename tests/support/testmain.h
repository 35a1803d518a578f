/*
 * Generates main() for a test program, so a program uses one of these macros once. The sandbox is
 * built before the application and, as locals are destroyed in reverse, outlives both it and the
 * test object. The result of qExec becomes the exit code.
 */
#pragma once

#include <QtTest>

#include "tests/support/sandbox.h"

// Like QTEST_MAIN, inside a private sandbox. Pick the application class the
// test needs: QCoreApplication, QGuiApplication or QApplication.
#define VEMRA_TEST_MAIN_APP(AppClass, TestClass)                                                   \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        TestSandbox sandbox;                                                                       \
        AppClass app(argc, argv);                                                                  \
        testAppIdentity();                                                                         \
        TestClass tc;                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }

#define VEMRA_TEST_MAIN(TestClass) VEMRA_TEST_MAIN_APP(QCoreApplication, TestClass)
// For tests that need fonts, pixmaps or windows but create no QWidget.
#define VEMRA_TEST_GUI_MAIN(TestClass) VEMRA_TEST_MAIN_APP(QGuiApplication, TestClass)
// Qt aborts when a QWidget is created without a QApplication, so widget tests need this one.
#define VEMRA_TEST_WIDGETS_MAIN(TestClass) VEMRA_TEST_MAIN_APP(QApplication, TestClass)
