// Faults in monitored threads, each in a child process of its own: the
// child must write one crash-report file and end with the crash status.
#include "ApplicationLogger.h"
#include "CoreCrashReporter.h"
#include "ExecutionMonitor.h"
#include "MonitoredThread.h"

#include "ChildProcess.h"
#include "CrashReportFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Read on every call, so the compiler must keep the recursion; nothing clears it, so
// overflowTheStack stops only by faulting.
volatile bool g_keepRecursing = true;

// The faults the children provoke. Out of line, so each is a frame of its
// own that the report must name; exempt from the sanitizers' checks, which
// would otherwise stop the process before the fault happens.

const int NullWriteLine = __LINE__ + 5;
// NullWriteLine is taken five lines above the store through target, so adding or removing a line
// in between breaks the line check of both null-write cases.
__attribute__((noinline, no_sanitize("null"))) void writeThroughNullPointer()
{
    // The volatile pointer keeps the compiler from folding in the null value, so a real write is
    // emitted and faults with SIGSEGV.
    volatile int* volatile target = nullptr;
    // The fault.
    *target = 1;
}

// Each level holds a 512-byte array, far smaller than the guard area of at least 1 MiB the monitor
// checks, so the fault lands in that area and is reported as a stack overflow, not an access
// violation.
__attribute__((noinline)) int overflowTheStack(int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (g_keepRecursing) {
        // Adding frame[0] after the call stops it being a tail call, so every level stays on the
        // stack and the walk finds more frames than the 150 a report lists.
        return overflowTheStack(depth + 1) + frame[0];
    }
    return frame[0];
}

// Volatile operands force the division to run, where it raises SIGFPE with FPE_INTDIV, reported as
// IntegerDivideByZero.
__attribute__((noinline, no_sanitize("integer-divide-by-zero"))) int divideByZero()
{
    volatile int dividend = 1;
    volatile int divisor = 0;
    return dividend / divisor;
}

void prepareCrashingProcess(bool withReporter)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Halvet"));
    QCoreApplication::setApplicationName(QStringLiteral("Halvet Server"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.6.1.25102514"));
    QThread::currentThread()->setObjectName(QStringLiteral("MainThread"));
    // Without the handler no file is written and the report only reaches the log, as the
    // no-reporter test checks.
    if (withReporter) {
        ExecutionMonitor::setCrashReportHandler(&CoreCrashReporter::onCrashReport);
    }
    ApplicationLogger::instance()->setSettings(
        ApplicationLoggerSettings(true, false, LogLevel::Debug, 0, 10, false, QString(), QString()));
}

// Runs fault on a MonitoredThread and waits there for the process to end.
void faultOnMonitoredThread(void (*fault)())
{
    prepareCrashingProcess(true);
    auto* thread = new MonitoredThread();
    auto* worker = new QObject();
    worker->moveToThread(thread);
    thread->start();
    // The worker belongs to the new thread, so fault is queued to that thread's event loop and
    // faults there; wait() blocks until the fault ends the process.
    QMetaObject::invokeMethod(worker, fault);
    thread->wait();
}

void overflowTheStackFromZero()
{
    overflowTheStack(0);
}

void divideByZeroAndLog()
{
    // Printing the quotient keeps the result in use; the fault comes before anything is printed.
    qDebug() << divideByZero();
}

// Held by the faulting code of a scenario; no report may show it.
const QString Secret = QStringLiteral("s3cret-pass-phrase");

HALVET_CHILD_SCENARIO(nullWriteOnMainThread)
{
    prepareCrashingProcess(true);
    // A copy of Secret is held by the faulting lambda; the test checks that neither the report nor
    // standard error shows it.
    const QString password = Secret;
    ExecutionMonitor::execute([password] {
        if (!password.isEmpty()) {
            writeThroughNullPointer();
        }
    });
}

HALVET_CHILD_SCENARIO(simulatorOnMainThread)
{
    prepareCrashingProcess(true);
    ExecutionMonitor::execute(&ExecutionMonitor::simulateCrashInCurrentThread);
}

HALVET_CHILD_SCENARIO(nullWriteOnMonitoredThread)
{
    faultOnMonitoredThread(&writeThroughNullPointer);
}

HALVET_CHILD_SCENARIO(simulatorOnWorkerThread)
{
    prepareCrashingProcess(true);
    // An event loop that nothing quits keeps the main thread alive, so the process ends only
    // through the simulated crash.
    ExecutionMonitor::simulateCrashInWorkerThread();
    QEventLoop().exec();
}

HALVET_CHILD_SCENARIO(stackOverflowOnMainThread)
{
    prepareCrashingProcess(true);
    ExecutionMonitor::execute(&overflowTheStackFromZero);
}

HALVET_CHILD_SCENARIO(stackOverflowOnMonitoredThread)
{
    faultOnMonitoredThread(&overflowTheStackFromZero);
}

HALVET_CHILD_SCENARIO(divideByZeroOnMainThread)
{
    prepareCrashingProcess(true);
    ExecutionMonitor::execute(&divideByZeroAndLog);
}

HALVET_CHILD_SCENARIO(nullWriteWithoutReporter)
{
    prepareCrashingProcess(false);
    ExecutionMonitor::execute(&writeThroughNullPointer);
}

HALVET_CHILD_SCENARIO(nullWriteOnUnmonitoredThread)
{
    prepareCrashingProcess(true);
    // Handlers are in place for the process; this thread never ran a body
    // under the monitor.
    ExecutionMonitor::execute([] {});
    // This thread has no fault context, so the handler restores the signal's previous action and
    // returns; the store faults again and the restored action ends the process without a report.
    std::thread(&writeThroughNullPointer).join();
}

const QString AccessViolationText
    = QStringLiteral("The thread tried to read from or write to a virtual address that it does not have "
                     "appropriate access to.");

// One child scenario and what its report must show; errorText and threadName are built into the
// whole-report pattern.
struct CrashCase
{
    // Selects the child scenario of this name and also names the test through the generator at the
    // end of the instantiation.
    const char* scenario;
    QString errorText;
    QString threadName;
    // Part of the innermost frame's function name.
    QString faultingFunction;
    // Source line of the innermost frame; 0 to leave it unchecked.
    int faultingLine;
    // The report must list exactly this many frames; 0: at most 150.
    int exactFrames;
};

class CrashReportTest : public testing::TestWithParam<CrashCase>
{
};

TEST_P(CrashReportTest, WritesOneReportAndEndsTheProcess)
{
    const CrashCase& c = GetParam();
    // The child's environment points at this fresh directory, so the one report found there comes
    // from this run.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const ChildRun run = runChildScenario(QString::fromLatin1(c.scenario), childEnvironment(home.path()));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit) << run.standardError.toStdString();
    // A normal exit with CrashExitStatus shows the monitor ended the process after reporting, not
    // the fault's default action.
    EXPECT_EQ(run.exitCode, ExecutionMonitor::CrashExitStatus) << run.standardError.toStdString();

    const QStringList names = crashReportNames(home.path());
    ASSERT_EQ(names.size(), 1) << run.standardError.toStdString();
    // Only the form is checked: crash-, six groups of digits separated by dashes, and .log.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^crash-\\d\\d-\\d\\d-\\d{4}-\\d\\d-\\d\\d-\\d\\d\\.log$"))
                    .match(names.first())
                    .hasMatch())
        << names.first().toStdString();
    const QString content = onlyCrashReport(home.path());
    // Capture 1 is the whole call stack; escaping keeps dots and other regex characters in the
    // texts literal.
    const QRegularExpression layout = crashReportFileLayout(
        QStringLiteral("Unable to continue because of a hardware or system error:\n\n"
                       "\"%1\"\n\n"
                       "Thread: %2\n\n"
                       "Call stack:\n(.+)\n\n"
                       "Sorry, but this error is unrecoverable, application will be closed\\.")
            .arg(QRegularExpression::escape(c.errorText), QRegularExpression::escape(c.threadName)));
    const QRegularExpressionMatch match = layout.match(content);
    ASSERT_TRUE(match.hasMatch()) << content.toStdString();

    const QStringList frames = match.captured(1).split(QLatin1Char('\n'));
    // Stack-overflow cases recurse deeper than the cap and must fill it exactly; the others must
    // stay within 150.
    if (c.exactFrames > 0) {
        EXPECT_EQ(frames.size(), c.exactFrames);
    } else {
        EXPECT_LE(frames.size(), 150);
    }
    // "module - function, line: N", module and line where known.
    const QRegularExpression frameForm(QStringLiteral("^(/[^\n]* - )?[^\n]+?(, line: \\d+)?$"));
    for (const QString& frame : frames) {
        EXPECT_TRUE(frameForm.match(frame).hasMatch()) << frame.toStdString();
    }
    const QString innermost = frames.first();
    EXPECT_TRUE(innermost.contains(c.faultingFunction)) << content.toStdString();
    // The innermost frame must carry the test executable's absolute path, so its module path has
    // to be resolved, not left relative.
    EXPECT_TRUE(innermost.startsWith(QCoreApplication::applicationFilePath() + QLatin1String(" - ")))
        << innermost.toStdString();
    // Only the null-write cases pin a line, the store after NullWriteLine; the others pass 0.
    if (c.faultingLine > 0) {
        EXPECT_TRUE(innermost.endsWith(QStringLiteral(", line: %1").arg(c.faultingLine)))
            << innermost.toStdString();
    }

    EXPECT_FALSE(content.contains(Secret));
    EXPECT_FALSE(run.standardError.contains(Secret.toUtf8()));

    // The report also reaches the log as a critical line of its category.
    EXPECT_TRUE(run.standardError.contains(" CRITICAL ")) << run.standardError.toStdString();
    // The reporter also logs the path of the file it wrote.
    EXPECT_TRUE(run.standardError.contains("Wrote new Crash Report by path:  \""));
}

const QString StackOverflowText = QStringLiteral("The thread used up its stack.");
const QString DivideByZeroText
    = QStringLiteral("The thread tried to divide an integer value by an integer divisor of zero.");

// Each errorText must equal exceptionCodeText for the mapped code: SIGSEGV outside the guard area
// gives AccessViolation, inside it StackOverflow, and an integer division by zero gives
// IntegerDivideByZero.
INSTANTIATE_TEST_SUITE_P(Faults, CrashReportTest,
    testing::Values(CrashCase { "nullWriteOnMainThread", AccessViolationText, QStringLiteral("Main Thread"),
                        QStringLiteral("writeThroughNullPointer"), NullWriteLine, 0 },
        CrashCase { "simulatorOnMainThread", AccessViolationText, QStringLiteral("Main Thread"),
            QStringLiteral("ExecutionMonitor::simulateCrashInCurrentThread"), 0, 0 },
        CrashCase { "nullWriteOnMonitoredThread", AccessViolationText, QStringLiteral("MonitoredThread"),
            QStringLiteral("writeThroughNullPointer"), NullWriteLine, 0 },
        CrashCase { "simulatorOnWorkerThread", AccessViolationText,
            QStringLiteral("ExecutionMonitorCrashSimulatorWorkerThread"),
            QStringLiteral("ExecutionMonitor::simulateCrashInCurrentThread"), 0, 0 },
        CrashCase { "stackOverflowOnMainThread", StackOverflowText, QStringLiteral("Main Thread"),
            QStringLiteral("overflowTheStack"), 0, 150 },
        CrashCase { "stackOverflowOnMonitoredThread", StackOverflowText, QStringLiteral("MonitoredThread"),
            QStringLiteral("overflowTheStack"), 0, 150 },
        CrashCase { "divideByZeroOnMainThread", DivideByZeroText, QStringLiteral("Main Thread"),
            QStringLiteral("divideByZero"), 0, 0 }),
    [](const testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.scenario); });

TEST(CrashReportWithoutReporterTest, LogsTheReportQuotedAndWritesNoFile)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const ChildRun run
        = runChildScenario(QStringLiteral("nullWriteWithoutReporter"), childEnvironment(home.path()));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, ExecutionMonitor::CrashExitStatus);
    EXPECT_TRUE(crashReportNames(home.path()).isEmpty());
    // One critical line holding the whole report between quotes; the logger
    // turns the escaped line breaks back into real ones.
    const QString err = QString::fromUtf8(run.standardError);
    // The logger writes the report's breaks as \r\n; the part before " - " only has to end in a
    // colon and digits.
    const QRegularExpression line(
        QStringLiteral(" CRITICAL [^\r\n]*:\\d+ - \"Unable to continue because of a hardware or "
                       "system error:\r\n\r\n\"%1\"\r\n\r\nThread: Main Thread\r\n")
            .arg(QRegularExpression::escape(AccessViolationText)));
    EXPECT_TRUE(line.match(err).hasMatch()) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("application will be closed.\"\r\n"))) << err.toStdString();
}

TEST(CrashReportUnmonitoredThreadTest, KeepsTheDefaultActionOfTheFault)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = childEnvironment(home.path());
    const ChildRun run = runChildScenario(QStringLiteral("nullWriteOnUnmonitoredThread"), environment);
    ASSERT_TRUE(run.finished);
    // Any code but CrashExitStatus passes; the exact status of the restored action is not checked.
    EXPECT_NE(run.exitCode, ExecutionMonitor::CrashExitStatus);
    EXPECT_TRUE(crashReportNames(home.path()).isEmpty());
    EXPECT_FALSE(run.standardError.contains("Unable to continue")) << run.standardError.toStdString();
}

} // namespace
