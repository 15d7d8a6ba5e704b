/*
 * Checks the logger's pieces through table-driven gtest cases. It covers how a LogEvent cuts its
 * function column, unescapes quoted text and formats its line; how LogLevel names values; how
 * ApplicationLoggerSettings clamps and compares; how LogFilter matches patterns; how
 * RecentLogLines keeps a byte bound; and how LogFiles names its files. Each loop streams the row
 * after its expectation, so a failure shows which input broke.
 */
#include "LogEvent.h"
#include "ApplicationLoggerSettings.h"
#include "LogLevel.h"
#include "impl/LogFiles.h"
#include "impl/LogFilter.h"
#include "impl/RecentLogLines.h"

#include "LogCapture.h"

#include <QDateTime>

#include <gtest/gtest.h>

using application_logger_impl::LogFiles;
using application_logger_impl::LogFilter;
using application_logger_impl::RecentLogLines;

namespace {

// Builds an event the way a Qt message handler would receive it. File and category are fixed, so
// each test varies only the function, text, type, line and time it checks; a null function is
// passed on unchanged.
LogEvent eventFrom(const char* function, const QString& message = QString(), QtMsgType type = QtInfoMsg,
    int line = 0, qint64 timeUtcMillis = 0)
{
    const QMessageLogContext context("file.cpp", line, function, "default");
    return LogEvent(type, context, message, timeUtcMillis);
}

// The rows expect this: cut the signature at its last "(", drop a leading "void " (and "void
// __thiscall "), then keep the last two non-empty "::" parts. Other leading words survive only
// inside those parts. For example, "bool CommandLineArgsHandler::executeCreateAdminCommand" has
// two parts, the first holding "bool", so the column keeps "bool ".
TEST(LogEventTest, FunctionColumnKeepsTheLastTwoNamePartsBeforeTheParameters)
{
    const struct
    {
        const char* signature;
        const char* column;
    } cases[] = {
        // As GCC and Clang write them.
        { "void EventLoopFreezeLogger::onService()", "EventLoopFreezeLogger::onService" },
        { "void storage_cache_impl::StorageCacheImpl::loadFromLocalDataItem()",
            "StorageCacheImpl::loadFromLocalDataItem" },
        { "bool CommandLineArgsHandler::executeCreateAdminCommand(Engine*) const",
            "bool CommandLineArgsHandler::executeCreateAdminCommand" },
        { "int ns::Foo::size() const", "Foo::size" },
        { "static void CoreCrashReporter::onCrashReport(const QString&)",
            "static void CoreCrashReporter::onCrashReport" },
        { "void freeFunction(int)", "freeFunction" },
        { "int main(int, char**)", "int main" },
        // Only the last "(" ends the name: a parameter holding a function type.
        { "void Foo::bar(void (*)(int))", "Foo::bar(void (*)" },
        // Another compiler's forms, as the logger has always cut them.
        { "void __cdecl EventLoopFreezeLogger::onService(void)", "__cdecl EventLoopFreezeLogger::onService" },
        { "void __thiscall Foo::bar(int)", "Foo::bar" },
        { "::leading::parts::", "leading::parts" },
        { "", "" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(eventFrom(c.signature).shortFunctionName(), QString::fromUtf8(c.column)) << c.signature;
    }
    // A null function pointer must give a null QString, not just an empty one.
    EXPECT_EQ(eventFrom(nullptr).shortFunctionName(), QString());
}

TEST(LogEventTest, UnescapesWhatTheDebugStreamEscapesInQuotedText)
{
    const struct
    {
        QString written;
        QString logged;
    } cases[] = {
        { QStringLiteral("a\\tb"), QStringLiteral("a\tb") },
        { QStringLiteral("a\\nb"), QStringLiteral("a\r\nb") },
        { QStringLiteral("a\\rb"), QStringLiteral("a\r\nb") },
        // One line break, not two.
        { QStringLiteral("a\\r\\nb"), QStringLiteral("a\r\nb") },
        { QStringLiteral("say \\\"hi\\\""), QStringLiteral("say \"hi\"") },
        // Real control characters and other escapes stay as they are.
        { QStringLiteral("a\nb\tc"), QStringLiteral("a\nb\tc") },
        { QStringLiteral("a\\\\b"), QStringLiteral("a\\\\b") },
        { QStringLiteral("\\u00e9\\x41"), QStringLiteral("\\u00e9\\x41") },
    };
    for (const auto& c : cases) {
        // message() returns the unescaped text, not the string passed to the constructor.
        EXPECT_EQ(eventFrom("void f()", c.written).message(), c.logged) << c.written.toStdString();
    }
}

// The expected layout is "time LEVEL column:line - text". The level is in upper case, lowercase
// [pre] and [/pre] tags are removed, "[PRE]" stays, and a null function leaves an empty column, as
// in ":0". Bytes come out as UTF-8.
TEST(LogEventTest, LineHasTimeLevelColumnLineAndText)
{
    // The time is built in local time, so the expected "21:36:06:123" holds in any time zone. This
    // also shows that the line prints local clock time.
    const qint64 time
        = QDateTime(QDate(2026, 12, 10), QTime(21, 36, 6, 123), Qt::LocalTime).toMSecsSinceEpoch();
    const struct
    {
        QtMsgType type;
        const char* function;
        int line;
        QString message;
        QByteArray expected;
    } cases[] = {
        { QtWarningMsg, "void EventLoopFreezeLogger::onService()", 31,
            QStringLiteral("Freeze for 150 millis in \\\"MainThread\\\""),
            "21:36:06:123 WARNING EventLoopFreezeLogger::onService:31 - Freeze for 150 millis in "
            "\"MainThread\"" },
        { QtInfoMsg, nullptr, 0, QStringLiteral("text"), "21:36:06:123 INFO :0 - text" },
        { QtDebugMsg, "void a::B::c()", 7, QStringLiteral("[pre]kept[/pre] and [PRE]"),
            "21:36:06:123 DEBUG B::c:7 - kept and [PRE]" },
        { QtCriticalMsg, "void f()", 1, QStringLiteral("x"), "21:36:06:123 CRITICAL f:1 - x" },
        // UTF-8 out.
        { QtFatalMsg, "void f()", 2, QString::fromUtf8("\xc3\xa9"), "21:36:06:123 FATAL f:2 - \xc3\xa9" },
    };
    for (const auto& c : cases) {
        const LogEvent event = eventFrom(c.function, c.message, c.type, c.line, time);
        EXPECT_EQ(event.lineBytes(), c.expected);
        // Cached: asking again gives the same bytes.
        EXPECT_EQ(event.lineBytes(), c.expected);
    }
}

// A default event is null and reports Fatal, level 0. An event built from a context copies the
// category, file, function, line and version unchanged.
TEST(LogEventTest, NullEventAndContextFields)
{
    const LogEvent null;
    EXPECT_TRUE(null.isNull());
    EXPECT_EQ(null.level(), LogLevel(LogLevel::Fatal));

    const QMessageLogContext context("src/a.cpp", 12, "void f()", "crash");
    const LogEvent event(QtCriticalMsg, context, QStringLiteral("m"), 5);
    EXPECT_FALSE(event.isNull());
    EXPECT_EQ(event.level(), LogLevel(LogLevel::Critical));
    EXPECT_EQ(event.category(), QStringLiteral("crash"));
    EXPECT_EQ(event.file(), QStringLiteral("src/a.cpp"));
    EXPECT_EQ(event.function(), QStringLiteral("void f()"));
    EXPECT_EQ(event.line(), 12);
    EXPECT_EQ(event.contextVersion(), context.version);
    EXPECT_EQ(event.timeUtcMillis(), 5);
}

// Levels 0 to 4 run from Fatal to Debug. fromMessageType maps by meaning, not by number, since
// QtDebugMsg is 0 in QtMsgType.
TEST(LogLevelTest, NamesAndMessageTypes)
{
    const QStringList names = { "Fatal", "Critical", "Warning", "Info", "Debug" };
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_EQ(LogLevel(i).name(), names.at(i));
    }
    EXPECT_EQ(LogLevel::fromMessageType(QtFatalMsg), LogLevel(LogLevel::Fatal));
    EXPECT_EQ(LogLevel::fromMessageType(QtCriticalMsg), LogLevel(LogLevel::Critical));
    EXPECT_EQ(LogLevel::fromMessageType(QtWarningMsg), LogLevel(LogLevel::Warning));
    EXPECT_EQ(LogLevel::fromMessageType(QtInfoMsg), LogLevel(LogLevel::Info));
    EXPECT_EQ(LogLevel::fromMessageType(QtDebugMsg), LogLevel(LogLevel::Debug));
}

// Values outside 0..4 are named by their digits. Each call emits one critical line, so two calls
// must leave exactly two lines, in call order.
TEST(LogLevelTest, ValueOutsideTheTableIsNamedByItsNumberWithACriticalLine)
{
    LogCapture log;
    EXPECT_EQ(LogLevel(7).name(), QStringLiteral("7"));
    EXPECT_EQ(LogLevel(-1).name(), QStringLiteral("-1"));
    EXPECT_EQ(log.texts(QtCriticalMsg),
        QStringList({ QStringLiteral("Unexpected m_value: 7"), QStringLiteral("Unexpected m_value: -1") }));
}

// The size is clamped to 1048576..1073741824 bytes and the file count to 1..1024. For example,
// 1048575 rises to 1048576, 1073741825 falls to 1073741824, 2000 files fall to 1024, and 0 or -5
// become 1.
TEST(ApplicationLoggerSettingsTest, FileSizeAndCountAreClamped)
{
    const struct
    {
        qint64 size;
        qint32 files;
        qint64 expectedSize;
        qint32 expectedFiles;
    } cases[] = {
        { 0, 0, 1048576, 1 },
        { -5, -5, 1048576, 1 },
        { 1048575, 1, 1048576, 1 },
        { 5000000, 50, 5000000, 50 },
        { 1073741824, 1024, 1073741824, 1024 },
        { 1073741825, 2000, 1073741824, 1024 },
    };
    for (const auto& c : cases) {
        const ApplicationLoggerSettings s(
            true, true, LogLevel::Debug, c.size, c.files, false, QString(), QString());
        EXPECT_EQ(s.m_maxLogFileSize, c.expectedSize) << c.size;
        EXPECT_EQ(s.m_maxLogFiles, c.expectedFiles) << c.files;
    }
}

// Null settings are not clamped: their sizes stay 0, below the constructor's minimum. Equality
// ignores m_isNull but compares each of the other eight fields.
TEST(ApplicationLoggerSettingsTest, NullDefaultAndEquality)
{
    const ApplicationLoggerSettings null;
    EXPECT_TRUE(null.isNull());
    EXPECT_FALSE(null.m_consoleOutput);
    EXPECT_FALSE(null.m_fileOutput);
    EXPECT_EQ(null.m_level, LogLevel(LogLevel::Critical));
    EXPECT_EQ(null.m_maxLogFileSize, 0);
    EXPECT_EQ(null.m_maxLogFiles, 0);

    const ApplicationLoggerSettings defaults = ApplicationLoggerSettings::defaultSettings();
    EXPECT_FALSE(defaults.isNull());
    EXPECT_EQ(defaults,
        ApplicationLoggerSettings(true, true, LogLevel::Debug, 1048576, 10, false, QString(), QString()));

    // The null flag alone does not make settings differ.
    ApplicationLoggerSettings flagged = defaults;
    flagged.m_isNull = true;
    EXPECT_EQ(flagged, defaults);
    // Every other field does.
    const auto differs = [&](auto change) {
        ApplicationLoggerSettings other = defaults;
        change(other);
        return other != defaults;
    };
    EXPECT_TRUE(differs([](auto& s) { s.m_consoleOutput = false; }));
    EXPECT_TRUE(differs([](auto& s) { s.m_fileOutput = false; }));
    EXPECT_TRUE(differs([](auto& s) { s.m_level = LogLevel::Info; }));
    EXPECT_TRUE(differs([](auto& s) { s.m_maxLogFileSize += 1; }));
    EXPECT_TRUE(differs([](auto& s) { s.m_maxLogFiles += 1; }));
    EXPECT_TRUE(differs([](auto& s) { s.m_filterEnabled = true; }));
    EXPECT_TRUE(differs([](auto& s) { s.m_filter = QStringLiteral("*"); }));
    EXPECT_TRUE(differs([](auto& s) { s.m_logsDir = QStringLiteral("/tmp"); }));
}

// Patterns sit one per line, split on \n, \r\n or \r. Lines are trimmed, and blank lines or lines
// starting with "#" are skipped. Matching is case-sensitive and anchored at the column's start,
// but a pattern may match just a prefix: "EngineImpl" accepts "EngineImpl::start". An empty filter
// accepts nothing.
TEST(LogFilterTest, PatternMatchMustStartAtTheColumnsFirstCharacter)
{
    const struct
    {
        const char* filter;
        const char* column;
        bool accepted;
    } cases[] = {
        { "  *EngineImpl::*  ", "EngineImpl::start", true },
        { "EngineImpl::*", "EngineImpl::start", true },
        { "EngineImpl", "EngineImpl::start", true },
        { "EventLoop*", "__cdecl EventLoopFreezeLogger::onService", false },
        { "*EventLoop*", "__cdecl EventLoopFreezeLogger::onService", true },
        { "engineimpl*", "EngineImpl::start", false },
        { "Engine?mpl::st[a-z]rt", "EngineImpl::start", true },
        { "Engine?mpl::st[0-9]rt", "EngineImpl::start", false },
        { "Other*\nEngine*", "EngineImpl::start", true },
        { "Other*\r\n#Engine*\r*Impl", "EngineImpl::start", true },
        { "#*\n\n   \n# EngineImpl*", "EngineImpl::start", false },
        { "", "EngineImpl::start", false },
        { "*", "", true },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LogFilter(QString::fromUtf8(c.filter)).accepts(QString::fromUtf8(c.column)), c.accepted)
            << c.filter << " / " << c.column;
    }
    // "# a", "" and "#c" are skipped, and " b " trims to "b", which leaves "b" and "d".
    EXPECT_EQ(LogFilter(QStringLiteral("# a\n b \n\n#c\r\nd")).patternCount(), 2);
}

// 1024 lines of 1024 bytes reach the bound exactly and are all kept, so the bound itself is
// allowed.
TEST(RecentLogLinesTest, DropsOldestLinesOnceTheBoundIsPassed)
{
    RecentLogLines lines(1048576);
    const QByteArray line(1024, 'x');
    for (int i = 0; i < 1024; ++i) {
        lines.append(line);
    }
    EXPECT_EQ(lines.totalBytes(), 1048576);
    EXPECT_EQ(lines.lineCount(), 1024);

    // Ten more bytes drop the oldest line, which brings the total under the bound.
    lines.append(QByteArray("0123456789"));
    EXPECT_EQ(lines.lineCount(), 1024);
    // The new total of 1048586 passes the bound, so one old 1024-byte line goes: 1048576 - 1024 +
    // 10 bytes in 1024 lines.
    EXPECT_EQ(lines.totalBytes(), 1048576 - 1024 + 10);
    EXPECT_TRUE(lines.text(-1).endsWith(QStringLiteral("x0123456789")));

    // A line larger than the whole bound does not stay either.
    lines.append(QByteArray(1048577, 'y'));
    // Dropping oldest-first empties the store, the new line included, because it alone exceeds the
    // bound.
    EXPECT_EQ(lines.lineCount(), 0);
    EXPECT_EQ(lines.totalBytes(), 0);
}

// Lines are joined as stored, with no separator added. text(n) returns the first n bytes: a
// negative n gives all, 0 gives nothing, and an n past the end gives all.
TEST(RecentLogLinesTest, TextIsCutToItsFirstBytes)
{
    RecentLogLines lines;
    lines.append("one\r\n");
    lines.append("two\r\n");
    EXPECT_EQ(lines.text(-1), QStringLiteral("one\r\ntwo\r\n"));
    EXPECT_EQ(lines.text(0), QString());
    EXPECT_EQ(lines.text(4), QStringLiteral("one\r"));
    EXPECT_EQ(lines.text(1000), QStringLiteral("one\r\ntwo\r\n"));
}

// Log files are named year-first with milliseconds. Crash reports are named day-first with
// "crash-" and no milliseconds.
TEST(LogFilesTest, NamesAndWhichNamesAreOurs)
{
    const QDateTime time(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::LocalTime);
    EXPECT_EQ(LogFiles::logFileName(time), QStringLiteral("2026-03-04-05-06-07-089.log"));
    EXPECT_EQ(LogFiles::crashReportFileName(time), QStringLiteral("crash-04-03-2026-05-06-07.log"));

    EXPECT_TRUE(LogFiles::isLogFileName(QStringLiteral("2026-03-04-05-06-07-089.log")));
    // The whole name must fit: no prefix, no extra suffix, milliseconds required, and the ".log"
    // extension. Crash report names never count as log names.
    for (const char* foreign : { "foreign.log", "2026-03-04-05-06-07.log", "x2026-03-04-05-06-07-089.log",
             "2026-03-04-05-06-07-089.log.log", "2026-03-04-05-06-07-089.txt",
             "crash-04-03-2026-05-06-07.log" }) {
        EXPECT_FALSE(LogFiles::isLogFileName(QString::fromLatin1(foreign))) << foreign;
    }
    EXPECT_TRUE(LogFiles::isCrashReportFileName(QStringLiteral("crash-04-03-2026-05-06-07.log")));
    for (const char* foreign : { "crash.log", "crash-04-03-2026.log", "2026-03-04-05-06-07-089.log",
             "my-crash-04-03-2026-05-06-07.log" }) {
        EXPECT_FALSE(LogFiles::isCrashReportFileName(QString::fromLatin1(foreign))) << foreign;
    }
}

} // namespace
