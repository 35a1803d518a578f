#pragma once

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

// Runs the registered benchmarks in an application of the given class, with HOME in a
// temporary folder so that everything the store writes goes there and goes away.
template <class App>
int runBenchmarks(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    App app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("VemraBench"));

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
