/*
 * Turns a hardware fault into a crash report and ends the process. onUnhandledException walks the
 * stack from the fault's context, names the thread, builds the text through composeReport, and
 * hands it to the process-wide handler or to the log before _exit.
 */
#include "ExecutionMonitorImpl.h"

#include "ExecutionMonitor.h"
#include "impl/StackWalkerImpl.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <unistd.h>

namespace execution_monitor_impl {

namespace {
// Caps the walked frames, so a deep or runaway stack still gives a bounded report.
constexpr int MaxReportedFrames = 150;
}

QString ExecutionMonitorImpl::composeReport(
    const QString& errorText, const QString& threadName, const QString& callStack)
{
    QString report = QStringLiteral("Unable to continue because of a hardware or system error:\n\n");
    report += QLatin1Char('"') + errorText + QLatin1String("\"\n\n");
    report += QLatin1String("Thread: ") + threadName + QLatin1String("\n\n");
    report += QLatin1String("Call stack:\n") + callStack + QLatin1String("\n\n");
    report += QLatin1String("Sorry, but this error is unrecoverable, application will be closed.");
    return report;
}

void ExecutionMonitorImpl::onUnhandledException(const QString& errorText, void* context)
{
    try {
        QString callStack;
        {
            const std::unique_ptr<StackWalkerImpl> walker = StackWalkerImpl::create(context);
            callStack = walker->callStackText(0, MaxReportedFrames);
        }
        QString threadName;
        const QCoreApplication* app = QCoreApplication::instance();
        // Without an application object, or off its thread, the thread's objectName is used, which
        // is empty unless the thread was named.
        if (app && QThread::currentThread() == app->thread()) {
            threadName = QStringLiteral("Main Thread");
        } else {
            threadName = QThread::currentThread()->objectName();
        }
        const QString report = composeReport(errorText, threadName, callStack);
        const ExecutionMonitor::CrashReportHandler& handler = ExecutionMonitor::crashReportHandler();
        // An empty std::function means no handler was set, so the report goes to the log instead.
        if (handler) {
            handler(report);
        } else {
            qCritical() << report;
        }
    } catch (...) {
        // The process ends below whatever went wrong.
    }
    // Nothing of the process may run any more: its state is not to be trusted.
    _exit(ExecutionMonitor::CrashExitStatus);
}

} // namespace execution_monitor_impl
