/*
 * Logs each crash report unchanged as a critical message of category "crash".
 */
#include "CoreCrashReporter.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(crashCategory, "crash")
}

void CoreCrashReporter::onCrashReport(const QString& report)
{
    qCCritical(crashCategory).noquote() << report;
}
