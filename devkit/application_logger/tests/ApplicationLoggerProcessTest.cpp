// The logger as a process sees it: it takes over the message handler, so
// each case runs in a child process with its own home folder.
#include "ApplicationLogger.h"
#include "RepeatedLogLimiter.h"

#include "ChildProcess.h"
#include "CrashReportFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

#include <sys/stat.h>

namespace logger_child {

// Log statements at known lines, so the parent can pin whole lines.
class Emitter
{
public:
    void allLevels() const;
    void escapedTexts() const;
};

constexpr int AllLevelsLine = __LINE__ + 3;
void Emitter::allLevels() const
{
    qDebug() << "debug" << 1;
    qInfo() << "info" << QStringLiteral("quoted");
    qWarning() << "warning";
    qCritical() << "critical";
}

constexpr int EscapedTextsLine = __LINE__ + 3;
void Emitter::escapedTexts() const
{
    qInfo() << QStringLiteral("say \"hi\"\tthen\nnext\\done");
    qInfo().noquote() << "[pre]kept as is[/pre]";
    qInfo().noquote() << "real\nbreak";
}

} // namespace logger_child

namespace {

Q_LOGGING_CATEGORY(crashCategory, "crash")

const QByteArray Time = "\\d\\d:\\d\\d:\\d\\d:\\d{3}";

void nameTheApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Halvet"));
    QCoreApplication::setApplicationName(QStringLiteral("Halvet Server"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.6.1.25102514"));
}

ApplicationLoggerSettings consoleOnly(LogLevel level = LogLevel::Debug)
{
    return ApplicationLoggerSettings(true, false, level, 0, 10, false, QString(), QString());
}

void printToStdout(const QString& text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

class ApplicationLoggerProcessTest : public testing::Test
{
protected:
    // Runs a scenario with this test's home folder; it must end with status 0.
    ChildRun runInHome(const char* scenario, const QStringList& arguments = {})
    {
        EXPECT_TRUE(m_home.isValid());
        const ChildRun run
            = runChildScenario(QString::fromLatin1(scenario), childEnvironment(m_home.path()), arguments);
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
        EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
        return run;
    }

    QString home() const { return m_home.path(); }

private:
    QTemporaryDir m_home;
};

// Splits log lines at the CR LF that ends each (a text may hold line breaks
// of its own); the text must end with one.
QStringList crlfLines(const QByteArray& bytes)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n(?=\\d\\d:\\d\\d:\\d\\d:\\d{3} |$)"));
    QStringList lines = QString::fromUtf8(bytes).split(lineEnd);
    EXPECT_EQ(lines.takeLast(), QString()) << "no CR LF at the end";
    return lines;
}

// Checks each line against a regular expression anchored at both ends.
void expectLines(const QStringList& lines, const QStringList& patterns)
{
    ASSERT_EQ(lines.size(), patterns.size()) << lines.join(QLatin1Char('|')).toStdString();
    for (int i = 0; i < lines.size(); ++i) {
        const QRegularExpression pattern(QLatin1Char('^') + patterns.at(i) + QLatin1Char('$'),
            QRegularExpression::DotMatchesEverythingOption);
        EXPECT_TRUE(pattern.match(lines.at(i)).hasMatch())
            << lines.at(i).toStdString() << "\n  !~ " << patterns.at(i).toStdString();
    }
}

QString esc(const QString& text)
{
    return QRegularExpression::escape(text);
}

void setMTime(const QString& path, const QDateTime& time)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}

void plantFile(const QString& path, const QDateTime& time)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("planted\n");
    file.close();
    setMTime(path, time);
}

// The permission bits of a file; -1 when it cannot be read.
int fileMode(const QString& path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return -1;
    }
    return int(status.st_mode & 07777);
}

// The usual mask of a login shell, so that only what the logger asks for
// itself keeps the files from others.
void usualUmask()
{
    ::umask(022);
}

HALVET_CHILD_SCENARIO(consoleLines)
{
    nameTheApplication();
    ApplicationLogger* logger = ApplicationLogger::instance();
    logger->setSettings(consoleOnly());
    // Equal settings, and equal but for the null flag: nothing is logged.
    logger->setSettings(consoleOnly());
    ApplicationLoggerSettings flagged = consoleOnly();
    flagged.m_isNull = true;
    logger->setSettings(flagged);
    logger_child::Emitter().allLevels();
    logger_child::Emitter().escapedTexts();
}

TEST_F(ApplicationLoggerProcessTest, WritesExactLinesInfoAndDebugToStdoutTheRestToStderr)
{
    const ChildRun run = runInHome("consoleLines");
    ASSERT_FALSE(HasFailure());

    const QString crashDir
        = esc(QStringLiteral("\"") + halvetAppDataPath(home()) + QStringLiteral("/crash_reports\""));
    const QString column = QStringLiteral("Emitter::allLevels:");
    const QString escColumn = QStringLiteral("Emitter::escapedTexts:");
    const int a = logger_child::AllLevelsLine;
    const int e = logger_child::EscapedTextsLine;
    expectLines(crlfLines(run.standardOutput),
        { Time + " INFO :0 - Logs write to a log files are:  DISABLED",
            Time + " INFO :0 - Current Crash Reports directory:  " + crashDir,
            Time + QStringLiteral(" DEBUG %1%2 - debug 1").arg(column).arg(a),
            Time + QStringLiteral(" INFO %1%2 - info \"quoted\"").arg(column).arg(a + 1),
            Time
                + QStringLiteral(" INFO %1%2 - \"say \"hi\"\tthen\r\nnext\\\\\\\\done\"")
                      .arg(escColumn)
                      .arg(e),
            Time + QStringLiteral(" INFO %1%2 - kept as is").arg(escColumn).arg(e + 1),
            Time + QStringLiteral(" INFO %1%2 - real\nbreak").arg(escColumn).arg(e + 2) });

    // The defaults the logger starts with are replaced at once: only the
    // settings in force are announced, and no logs folder is made for a
    // file output that never ran.
    const QString err = QString::fromUtf8(run.standardError);
    EXPECT_FALSE(err.contains(QStringLiteral("ENABLED"))) << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(halvetAppDataPath(home()) + QStringLiteral("/logs")));
    expectLines(crlfLines(run.standardError),
        { Time + QStringLiteral(" WARNING %1%2 - warning").arg(column).arg(a + 2),
            Time + QStringLiteral(" CRITICAL %1%2 - critical").arg(column).arg(a + 3) });
}

HALVET_CHILD_SCENARIO(levelWarningAndCrashCategory)
{
    usualUmask();
    nameTheApplication();
    ApplicationLogger* logger = ApplicationLogger::instance();
    int events = 0;
    QObject::connect(logger, &ApplicationLogger::logEvent, [&events] { ++events; });
    logger->setSettings(
        ApplicationLoggerSettings(true, true, LogLevel::Warning, 0, 10, false, QString(), QString()));
    qInfo() << "not written";
    qCInfo(crashCategory) << "not written either";
    qWarning() << "written";
    qCCritical(crashCategory).noquote() << "the report\nline two";
    printToStdout(QStringLiteral("events=%1\n").arg(events));
    printToStdout(QStringLiteral("recent=%1\n").arg(logger->recentLogText(-1).count(QLatin1Char('\n'))));
}

TEST_F(ApplicationLoggerProcessTest, LevelStopsLessSevereLinesButNotCrashReports)
{
    const ChildRun run = runInHome("levelWarningAndCrashCategory");
    ASSERT_FALSE(HasFailure());

    // Neither console, file, recent text nor listeners see the info lines.
    EXPECT_EQ(run.standardOutput, QByteArray("events=2\nrecent=3\n"));
    const QString err = QString::fromUtf8(run.standardError);
    EXPECT_FALSE(err.contains(QStringLiteral("not written"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral(" WARNING "))) << err.toStdString();

    const QStringList logs = QDir(halvetAppDataPath(home()) + QStringLiteral("/logs")).entryList(QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    QFile log(halvetAppDataPath(home()) + QStringLiteral("/logs/") + logs.first());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList logLines = crlfLines(log.readAll());
    // Log lines and reports may carry passwords: for the owner's eyes only.
    EXPECT_EQ(fileMode(log.fileName()), 0600);
    ASSERT_EQ(logLines.size(), 2) << logLines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(logLines.at(0).endsWith(QStringLiteral(" - written")));
    EXPECT_TRUE(logLines.at(1).endsWith(QStringLiteral(" - the report\nline two")));

    const QString crashDir = crashReportsPath(home());
    const QStringList reports = crashReportNames(home());
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(fileMode(crashDir + QLatin1Char('/') + reports.first()), 0600);
    const QString content = onlyCrashReport(home());
    const QRegularExpression layout = crashReportFileLayout(QStringLiteral("the report\nline two"));
    EXPECT_TRUE(layout.match(content).hasMatch()) << content.toStdString();
    // Written while the handler runs, so Qt prints it bare.
    EXPECT_TRUE(err.contains(
        QStringLiteral("Wrote new Crash Report by path:  \"%1/%2\"\n").arg(crashDir, reports.first())))
        << err.toStdString();
}

HALVET_CHILD_SCENARIO(filteredLines)
{
    nameTheApplication();
    ApplicationLogger* logger = ApplicationLogger::instance();
    logger->setSettings(ApplicationLoggerSettings(true, false, LogLevel::Debug, 0, 10, true,
        QStringLiteral("  *EngineImpl::*  \n"
                       "# Server::*\n"
                       "EventLoop*"),
        QString()));
    QMessageLogger("a.cpp", 1, "void engine_impl::EngineImpl::start()").info() << "engine";
    QMessageLogger("a.cpp", 2, "void Server::start()").info() << "server";
    QMessageLogger("a.cpp", 3, "void __cdecl EventLoopFreezeLogger::onService(void)").info()
        << "freeze, not at the start";
    QMessageLogger("a.cpp", 4, "void EventLoopFreezeLogger::onService()").info() << "freeze";
    // Only comments and blanks: nothing passes.
    logger->setSettings(ApplicationLoggerSettings(
        true, false, LogLevel::Debug, 0, 10, true, QStringLiteral("# EngineImpl*\n\n   \n"), QString()));
    QMessageLogger("a.cpp", 5, "void engine_impl::EngineImpl::start()").info() << "engine again";
}

TEST_F(ApplicationLoggerProcessTest, FilterPassesOnlyColumnsAPatternMatchesFromTheStart)
{
    const ChildRun run = runInHome("filteredLines");
    ASSERT_FALSE(HasFailure());
    // The logger's own lines have an empty column, which no pattern accepts.
    expectLines(crlfLines(run.standardOutput),
        { Time + QStringLiteral(" INFO EngineImpl::start:1 - engine"),
            Time + QStringLiteral(" INFO EventLoopFreezeLogger::onService:4 - freeze") });
}

HALVET_CHILD_SCENARIO(rotatingFiles)
{
    usualUmask();
    nameTheApplication();
    const QStringList args = childScenarioArguments();
    ApplicationLogger* logger = ApplicationLogger::instance();
    // Size 0 is raised to the 1 MiB floor.
    logger->setSettings(
        ApplicationLoggerSettings(false, true, LogLevel::Debug, 0, 2, false, QString(), args.at(0)));
    const int count = args.at(1).toInt();
    const QString filler(1000, QLatin1Char('x'));
    for (int i = 0; i < count; ++i) {
        qInfo().noquote() << QStringLiteral("line %1 ").arg(i, 5, 10, QLatin1Char('0')) << filler;
    }
    for (const QFileInfo& file : logger->logFiles()) {
        printToStdout(file.fileName() + QLatin1Char('\n'));
    }
}

TEST_F(ApplicationLoggerProcessTest, RotatesPastTheSizeLimitAndPrunesOnlyItsOwnFiles)
{
    const QString dir = home() + QStringLiteral("/custom/logs");
    ASSERT_TRUE(QDir().mkpath(dir));
    const QDateTime old = QDateTime::currentDateTime().addDays(-30);
    // Someone else's files in the same folder, older than everything ours.
    plantFile(dir + QStringLiteral("/foreign.log"), old);
    plantFile(dir + QStringLiteral("/notes.txt"), old);
    // One of ours from an earlier run.
    plantFile(dir + QStringLiteral("/2001-01-01-00-00-00-000.log"), old.addSecs(60));

    // About 2.2 MiB of lines: two rotations.
    const int lineCount = 2200;
    const ChildRun run = runInHome("rotatingFiles", { dir, QString::number(lineCount) });
    ASSERT_FALSE(HasFailure());

    QStringList ours;
    const QStringList all = QDir(dir).entryList(QDir::Files, QDir::Name);
    for (const QString& name : all) {
        if (QRegularExpression(QStringLiteral("^\\d{4}(-\\d\\d){5}-\\d{3}\\.log$")).match(name).hasMatch()) {
            ours.append(name);
        }
    }
    // Two files kept; the planted one and the first of this run are gone.
    ASSERT_EQ(ours.size(), 2) << all.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(ours.contains(QStringLiteral("2001-01-01-00-00-00-000.log")));
    EXPECT_TRUE(all.contains(QStringLiteral("foreign.log")));
    EXPECT_TRUE(all.contains(QStringLiteral("notes.txt")));
    // The listing has every ".log" file, oldest first.
    EXPECT_EQ(QString::fromUtf8(run.standardOutput),
        QStringLiteral("foreign.log\n") + ours.join(QLatin1Char('\n')) + QLatin1Char('\n'));

    // The older kept file ends with the first line that took it past 1 MiB,
    // and the newer one goes on with the next line.
    QFile older(dir + QLatin1Char('/') + ours.at(0));
    QFile newer(dir + QLatin1Char('/') + ours.at(1));
    // The file begun at a rotation is as private as the first.
    EXPECT_EQ(fileMode(older.fileName()), 0600);
    EXPECT_EQ(fileMode(newer.fileName()), 0600);
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    ASSERT_TRUE(newer.open(QIODevice::ReadOnly));
    const QStringList olderLines = crlfLines(older.readAll());
    const QStringList newerLines = crlfLines(newer.readAll());
    const qint64 lineSize = olderLines.last().toUtf8().size() + 2;
    EXPECT_GT(older.size(), 1048576);
    EXPECT_LE(older.size() - lineSize, 1048576);
    const auto numberOf
        = [](const QString& line) { return line.section(QStringLiteral(" - line "), 1).left(5).toInt(); };
    EXPECT_EQ(numberOf(newerLines.first()), numberOf(olderLines.last()) + 1);
    EXPECT_EQ(numberOf(newerLines.last()), lineCount - 1);
    EXPECT_EQ(olderLines.size(), numberOf(olderLines.last()) - numberOf(olderLines.first()) + 1);
}

HALVET_CHILD_SCENARIO(unusableLogsDir)
{
    nameTheApplication();
    ApplicationLogger* logger = ApplicationLogger::instance();
    logger->setSettings(ApplicationLoggerSettings(
        false, true, LogLevel::Debug, 0, 10, false, QString(), childScenarioArguments().at(0)));
    qInfo() << "somewhere";
    printToStdout(logger->logsDir().absolutePath() + QLatin1Char('\n'));
}

TEST_F(ApplicationLoggerProcessTest, UnusableLogsDirFallsBackToThePerUserFolder)
{
    const QString file = home() + QStringLiteral("/a-file");
    plantFile(file, QDateTime::currentDateTime());
    const ChildRun run = runInHome("unusableLogsDir", { file + QStringLiteral("/logs") });
    ASSERT_FALSE(HasFailure());
    const QString logs = halvetAppDataPath(home()) + QStringLiteral("/logs");
    EXPECT_EQ(QString::fromUtf8(run.standardOutput), logs + QLatin1Char('\n'));
    EXPECT_EQ(QDir(logs).entryList(QDir::Files).size(), 1);
}

HALVET_CHILD_SCENARIO(recentText)
{
    nameTheApplication();
    ApplicationLogger* logger = ApplicationLogger::instance();
    logger->setSettings(
        ApplicationLoggerSettings(false, false, LogLevel::Debug, 0, 10, false, QString(), QString()));
    const QString filler(1000, QLatin1Char('r'));
    for (int i = 0; i < 1100; ++i) {
        qInfo().noquote() << QStringLiteral("line %1 ").arg(i, 5, 10, QLatin1Char('0')) << filler;
    }
    const QString all = logger->recentLogText(-1);
    printToStdout(QStringLiteral("%1|%2|%3|%4\n")
                      .arg(logger->recentLogText(0).size())
                      .arg(all.toUtf8().size())
                      .arg(logger->recentLogText(30) == all.left(30) ? "cut" : "wrong")
                      .arg(logger->recentLogText(1 << 30) == all ? "whole" : "wrong"));
    printToStdout(all);
}

TEST_F(ApplicationLoggerProcessTest, RecentTextKeepsAtMostOneMebibyteOfWholeLines)
{
    const ChildRun run = runInHome("recentText");
    ASSERT_FALSE(HasFailure());
    const qsizetype split = run.standardOutput.indexOf('\n');
    const QStringList figures = QString::fromUtf8(run.standardOutput.left(split)).split(QLatin1Char('|'));
    ASSERT_EQ(figures.size(), 4);
    EXPECT_EQ(figures.at(0), QStringLiteral("0"));
    EXPECT_EQ(figures.at(2), QStringLiteral("cut"));
    EXPECT_EQ(figures.at(3), QStringLiteral("whole"));

    const QStringList lines = crlfLines(run.standardOutput.mid(split + 1));
    const qint64 size = figures.at(1).toLongLong();
    const qint64 lineSize = lines.first().toUtf8().size() + 2;
    EXPECT_LE(size, 1048576);
    EXPECT_GT(size + lineSize, 1048576);
    EXPECT_EQ(size, lines.size() * lineSize);
    EXPECT_TRUE(lines.last().contains(QStringLiteral(" - line 01099 ")));
    EXPECT_TRUE(lines.first().contains(
        QStringLiteral(" - line %1 ").arg(1100 - lines.size(), 5, 10, QLatin1Char('0'))));
}

HALVET_CHILD_SCENARIO(repeatedLines)
{
    nameTheApplication();
    ApplicationLogger::instance()->setSettings(consoleOnly());
    const auto flood = [](int i) { qCritical() << "flood" << i; };
    const auto chatter = [](int i) { qDebug() << "chatter" << i; };
    qint64 now = 0;
    {
        RepeatedLogLimiter limiter;
        limiter.setClock([&now] { return now; });
        const ThreadLogGateScope gate(&limiter);
        for (int i = 0; i < 1000; ++i) {
            flood(i);
            now = i; // still within the first second
        }
        qCritical() << "other";
        now = 1999;
        flood(1000);
        for (int i = 0; i < 3; ++i)
            chatter(i);
    }
    // Without the gate, every line passes.
    for (int i = 0; i < 3; ++i)
        qWarning() << "free";
}

// One source's repetitions of a statement: once a second, then one line
// that counts what was left out, in its place or when the source goes.
TEST_F(ApplicationLoggerProcessTest, AThreadGateLetsEachStatementPassOnceASecondAndCountsTheRest)
{
    const ChildRun run = runInHome("repeatedLines");
    ASSERT_FALSE(HasFailure());
    const QStringList errors = crlfLines(run.standardError);
    QStringList texts;
    for (const QString& line : errors)
        texts.append(line.section(QStringLiteral(" - "), 1));
    EXPECT_EQ(texts,
        QStringList({ QStringLiteral("flood 0"), QStringLiteral("other"),
            QStringLiteral("Left out 999 more of this line (at most one a second): flood 0"),
            QStringLiteral("flood 1000"), QStringLiteral("free"), QStringLiteral("free"),
            QStringLiteral("free") }))
        << run.standardError.toStdString();
    // The count line comes from the statement's own place.
    ASSERT_EQ(errors.size(), 7);
    // (The logger's own start-up lines, written before it took over, lead
    // the first.)
    const auto place = [](const QString& line) {
        return line.section(QStringLiteral(" - "), 0, 0)
            .section(QLatin1Char('\n'), -1)
            .section(QLatin1Char(' '), 1);
    };
    EXPECT_EQ(place(errors.at(2)), place(errors.at(0))) << run.standardError.toStdString();

    const QString output = QString::fromUtf8(run.standardOutput);
    EXPECT_EQ(output.count(QStringLiteral("- chatter ")), 1) << output.toStdString();
    EXPECT_TRUE(
        output.contains(QStringLiteral("- Left out 2 more of this line (at most one a second): chatter 0")))
        << output.toStdString();
}

HALVET_CHILD_SCENARIO(deleteCrashReports)
{
    nameTheApplication();
    ApplicationLogger* logger = ApplicationLogger::instance();
    for (const QFileInfo& file : logger->crashReportFiles()) {
        printToStdout(file.fileName() + QLatin1Char('\n'));
    }
    logger->deleteCrashReports();
}

TEST_F(ApplicationLoggerProcessTest, DeletingCrashReportsSparesOtherFiles)
{
    const QString dir = crashReportsPath(home());
    ASSERT_TRUE(QDir().mkpath(dir));
    const QDateTime now = QDateTime::currentDateTime();
    plantFile(dir + QStringLiteral("/crash-02-01-2020-00-00-00.log"), now.addDays(-2));
    plantFile(dir + QStringLiteral("/foreign.log"), now.addDays(-3));
    plantFile(dir + QStringLiteral("/crash-01-01-2020-00-00-00.log"), now.addDays(-1));
    plantFile(dir + QStringLiteral("/notes.txt"), now);

    const ChildRun run = runInHome("deleteCrashReports");
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(run.standardOutput,
        QByteArray("foreign.log\n"
                   "crash-02-01-2020-00-00-00.log\n"
                   "crash-01-01-2020-00-00-00.log\n"));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files, QDir::Name),
        QStringList({ QStringLiteral("foreign.log"), QStringLiteral("notes.txt") }));
}

} // namespace
