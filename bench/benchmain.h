#pragma once

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>

// Runs the registered benchmarks in an application of the given class, with HOME in a
// temporary folder so that everything the store writes goes there and goes away.
// teardown runs while the application still exists (servers and helpers to end).
template <class App>
int runBenchmarks(int argc, char** argv, const std::function<void()>& teardown = {})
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
    if (teardown)
        teardown();
    return 0;
}
