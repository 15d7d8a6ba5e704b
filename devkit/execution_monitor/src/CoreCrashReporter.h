#pragma once

#include <QString>

// The crash-report handler the process installs: hands each report to the
// application logger as a critical message of the category "crash", which
// the logger turns into a crash-report file before its usual line.
class CoreCrashReporter
{
public:
    CoreCrashReporter() = delete;

    static void onCrashReport(const QString& report);
};
