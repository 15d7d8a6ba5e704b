/*
 * Tests disk-use sampling. DiskUseInfoWorker::sample and directorySize are run on a temporary tree
 * holding hidden entries, links and a fifo. Further tests cover the interruption of the walk and
 * agreement with du and df on a real tree. They also check that monitors of one path share a
 * single worker, which is stopped and deleted without warnings once its last monitor goes.
 */
#include "DiskUseInfoMonitor.h"
#include "impl/DiskUseInfoWorker.h"

#include "LogCapture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include "EventLoopWait.h"

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

using system_info_kit_impl::DiskUseInfoWorker;

namespace {

// An interruption check that never interrupts, for walks that must run to the end.
const auto never = [] { return false; };

QString runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // A tool that times out or exits with an error yields an empty string, so a du listing then
    // sums to 0 and the df split finds no fields.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// Regular files, not hidden, not links, as du lists them.
qint64 duSizeOfRegularFiles(const QString& directory)
{
    // du lists every entry with its size in bytes and excludes names matching .*; directories
    // carry their own totals, so only lines whose path is a regular file, not a link, are summed.
    const QString listing = runTool("du", { "-ab", "--apparent-size", "--exclude=.*", directory });
    qint64 total = 0;
    for (const QString& line : listing.split('\n', Qt::SkipEmptyParts)) {
        // Each line is size, tab, path; section from field 1 onward keeps the whole path even if
        // it holds a tab.
        const QString path = line.section('\t', 1);
        const QFileInfo info(path);
        if (info.isFile() && !info.isSymLink())
            total += line.section('\t', 0, 0).toLongLong();
    }
    return total;
}

class DiskUseInfoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // 10 + 7 bytes count; hidden entries, links and special files do not.
        QDir root(m_dir.path());
        write("ten.bin", 10);
        write(".hidden", 5);
        root.mkdir("sub");
        write("sub/seven.bin", 7);
        root.mkdir(".hiddenDir");
        write(".hiddenDir/big.bin", 1000);
        // A link to a file and one to a directory: the walk counts neither, though a link named
        // directly is followed, as the link.bin case shows.
        QFile::link(m_dir.filePath("ten.bin"), m_dir.filePath("link.bin"));
        QFile::link(m_dir.filePath("sub"), m_dir.filePath("linkDir"));
        ::mkfifo(QFile::encodeName(m_dir.filePath("fifo")).constData(), 0600);
    }

    void write(const QString& name, int size)
    {
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
    }

    QTemporaryDir m_dir;
};

TEST_F(DiskUseInfoTest, SamplesOfFilesDirectoriesAndMissingPaths)
{
    struct Case
    {
        const char* name;
        QString path;
        bool isNull;
        qint64 pathSize;
    };
    // 17 is ten.bin (10) plus sub/seven.bin (7). A hidden file or a link named directly still
    // counts, while a missing path or a fifo yields a null info with size 0.
    const Case cases[] = {
        { "directory: regular visible files only", m_dir.path(), false, 17 },
        { "file", m_dir.filePath("sub/seven.bin"), false, 7 },
        { "hidden file named directly", m_dir.filePath(".hidden"), false, 5 },
        { "link to a file", m_dir.filePath("link.bin"), false, 10 },
        { "missing path", m_dir.filePath("missing"), true, 0 },
        { "special file", m_dir.filePath("fifo"), true, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<DiskUseInfo> info = DiskUseInfoWorker::sample(c.path, never);
        // The check never interrupts, so a value is expected; a missing path gives a null info
        // inside it, not nullopt.
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->isNull(), c.isNull);
        EXPECT_EQ(info->pathSize(), c.pathSize);
        if (!c.isNull) {
            EXPECT_EQ(info->path(), c.path);
            EXPECT_GT(info->bytesTotal(), 0);
            EXPECT_GE(info->bytesFree(), 0);
            EXPECT_LE(info->bytesFree(), info->bytesTotal());
        }
    }
}

TEST_F(DiskUseInfoTest, WalkStopsAsSoonAsInterrupted)
{
    // The check answers true on call allowed + 1, and asked must end exactly there, so the walk
    // makes no call after the one that interrupted; for allowed 3, calls 1 to 3 pass and the
    // fourth stops it.
    for (int allowed : { 0, 1, 3 }) {
        SCOPED_TRACE(allowed);
        int asked = 0;
        const auto interruptedAfter = [&] { return ++asked > allowed; };
        EXPECT_EQ(DiskUseInfoWorker::directorySize(m_dir.path(), interruptedAfter), std::nullopt);
        EXPECT_EQ(asked, allowed + 1);
        EXPECT_EQ(DiskUseInfoWorker::sample(m_dir.path(), [&] { return true; }), std::nullopt);
    }
}

TEST_F(DiskUseInfoTest, AgreesWithDfAndDu)
{
    // A real tree: this component's sources.
    const QString tree = QString(HALVET_SOURCE_DIR) + "/devkit";
    const std::optional<DiskUseInfo> info = DiskUseInfoWorker::sample(tree, never);
    ASSERT_TRUE(info && !info->isNull());
    // Both sizes must match du byte for byte, on the real tree and on the temporary one.
    EXPECT_EQ(info->pathSize(), duSizeOfRegularFiles(tree));
    EXPECT_EQ(DiskUseInfoWorker::directorySize(m_dir.path(), never), duSizeOfRegularFiles(m_dir.path()));

    // df prints a header and then one line of size and available bytes; value(1) takes that line,
    // and splitting on spaces leaves the two numbers.
    const QStringList df = runTool("df", { "-B1", "--output=size,avail", QString(HALVET_SOURCE_DIR) })
                               .split('\n', Qt::SkipEmptyParts)
                               .value(1)
                               .split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(df.size(), 2);
    // The tree lies on the volume of the source directory, so its total must equal df's exactly;
    // the free space only has to come within 512 MiB.
    EXPECT_EQ(info->bytesTotal(), df[0].toLongLong());
    // Other processes write meanwhile.
    EXPECT_NEAR(double(info->bytesFree()), df[1].toDouble(), 512.0 * 1024 * 1024);
}

QList<DiskUseInfoWorker*> workersOf(const QString& path)
{
    QList<DiskUseInfoWorker*> result;
    for (auto* worker :
        qApp->findChildren<DiskUseInfoWorker*>("DiskUseInfoWorker", Qt::FindDirectChildrenOnly)) {
        if (worker->path() == path)
            result.append(worker);
    }
    return result;
}

// Serves posted calls and deferred deletions until the condition holds.
bool processEventsUntil(const std::function<bool()>& condition)
{
    return halvet_test::waitUntil(condition, 10000);
}

TEST_F(DiskUseInfoTest, MonitorsOfOnePathShareOneWorker)
{
    const QString path = m_dir.path();
    auto first = std::unique_ptr<DiskUseInfoMonitor>(DiskUseInfoMonitor::create(path));
    auto second = std::unique_ptr<DiskUseInfoMonitor>(DiskUseInfoMonitor::create(path));
    auto other = std::unique_ptr<DiskUseInfoMonitor>(DiskUseInfoMonitor::create(m_dir.filePath("sub")));
    // Two monitors of one path share one worker; the monitor of the sub directory gets another.
    ASSERT_EQ(workersOf(path).size(), 1);
    QPointer<DiskUseInfoWorker> worker = workersOf(path).first();
    EXPECT_EQ(workersOf(m_dir.filePath("sub")).size(), 1);
    EXPECT_TRUE(worker->isRunning());

    QSignalSpy firstChanged(first.get(), &DiskUseInfoMonitor::changed);
    QSignalSpy secondChanged(second.get(), &DiskUseInfoMonitor::changed);
    QSignalSpy otherChanged(other.get(), &DiskUseInfoMonitor::changed);
    // Waits until each monitor has seen a change, so both workers have delivered a sample before
    // the sizes are read.
    ASSERT_TRUE(processEventsUntil(
        [&] { return !firstChanged.isEmpty() && !secondChanged.isEmpty() && !otherChanged.isEmpty(); }));
    EXPECT_EQ(first->info().pathSize(), 17);
    EXPECT_EQ(second->info().pathSize(), 17);
    // The other path has a worker of its own, with its own figure.
    EXPECT_FALSE(other->info().isNull());
    EXPECT_EQ(other->info().pathSize(), 7);

    // One monitor goes: the worker keeps serving the other.
    first.reset();
    secondChanged.clear();
    // A fresh sample after the first monitor is gone shows the worker still serves the second.
    ASSERT_TRUE(processEventsUntil([&] { return !secondChanged.isEmpty(); }));
    ASSERT_FALSE(worker.isNull());
    EXPECT_TRUE(worker->isRunning());

    // The last one goes: the worker stops, without being terminated, and is
    // deleted; a new monitor gets a new one.
    LogCapture log;
    second.reset();
    EXPECT_TRUE(processEventsUntil([&] { return worker.isNull(); }));
    EXPECT_TRUE(workersOf(path).isEmpty());
    // stop() warns when the thread outlives its first wait, so an empty warning log shows that the
    // thread ended in time.
    EXPECT_TRUE(log.texts(QtWarningMsg).isEmpty());
    EXPECT_TRUE(log.texts(QtCriticalMsg).isEmpty());
    auto third = std::unique_ptr<DiskUseInfoMonitor>(DiskUseInfoMonitor::create(path));
    EXPECT_EQ(workersOf(path).size(), 1);
}

// The last monitor of a large tree goes while its worker walks the tree: the
// walk ends at the interruption and the thread ends on its own, well within
// the time after which stop() would report that it is still waiting.
TEST(DiskUseInfoWorkerTest, StopInterruptsALongWalk)
{
    // Needs a tree large enough that the walk is still going after the 200 ms sleep; the test is
    // skipped where the tree is missing.
    const QString tree = "/usr";
    if (!QFileInfo(tree).isDir())
        GTEST_SKIP() << "no large tree here";
    LogCapture log;
    auto monitor = std::unique_ptr<DiskUseInfoMonitor>(DiskUseInfoMonitor::create(tree));
    QPointer<DiskUseInfoWorker> worker = workersOf(tree).value(0);
    ASSERT_FALSE(worker.isNull());
    QThread::msleep(200); // the worker is walking by now
    monitor.reset();
    EXPECT_TRUE(processEventsUntil([&] { return worker.isNull(); }));
    EXPECT_TRUE(log.texts(QtWarningMsg).isEmpty()) << log.texts().join('|').toStdString();
    EXPECT_TRUE(log.texts(QtCriticalMsg).isEmpty());
}

TEST_F(DiskUseInfoTest, MonitorOfAMissingPathReportsNull)
{
    auto monitor = std::unique_ptr<DiskUseInfoMonitor>(DiskUseInfoMonitor::create(m_dir.filePath("missing")));
    EXPECT_TRUE(monitor->info().isNull());
    QSignalSpy changed(monitor.get(), &DiskUseInfoMonitor::changed);
    // A missing path still produces a sample: changed is emitted, and the info stays null.
    ASSERT_TRUE(changed.wait(10000));
    EXPECT_TRUE(monitor->info().isNull());
}

TEST(DiskUseInfoValueTest, TextForm)
{
    EXPECT_EQ(DiskUseInfo().toString().toStdString(), "DiskUseInfo[Null]");
    EXPECT_EQ(DiskUseInfo("/data/db", 100, 40, 7).toString().toStdString(),
        "DiskUseInfo[m_path=/data/db, m_bytesTotal=100, m_bytesFree=40, m_pathSize=7]");
}

} // namespace
