#include "CoreCrashReporter.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(crashCategory, "crash")
}

void CoreCrashReporter::onCrashReport(const QString& report)
{
    if (crashCategory().isCriticalEnabled()) {
        qCCritical(crashCategory).noquote() << report;
    }
}
