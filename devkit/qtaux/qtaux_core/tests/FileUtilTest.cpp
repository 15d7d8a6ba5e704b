#include "prime/FileUtil.h"

#include "LogCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

QByteArray filePatternBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        bytes[i] = char((i * 7 + i / 256) & 0xff);
    }
    return bytes;
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return "<cannot open>";
    }
    return file.readAll();
}

bool putFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

class FileUtilTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

TEST_F(FileUtilTest, ReadAllReturnsWholeFiles)
{
    // Sizes around the 16384-byte read chunk.
    for (int size : { 0, 1, 16383, 16384, 16385, 100000 }) {
        SCOPED_TRACE(size);
        const QByteArray content = filePatternBytes(size);
        ASSERT_TRUE(putFile(path("f"), content));
        QByteArray out = "stale";
        EXPECT_TRUE(FileUtil::readAll(path("f"), &out));
        EXPECT_EQ(out, content);
    }
}

TEST_F(FileUtilTest, ReadAllFailuresLogAndLeaveOutputUntouched)
{
    ASSERT_TRUE(putFile(path("file"), "x"));
    struct Case
    {
        QString path;
        QString log;
    };
    const Case cases[] = {
        { path("missing"), "File does not exist: \"" + path("missing") + "\" ." },
        { "", "File does not exist: \"\" ." },
        // Tests run as root, so a path under a regular file stands in for an
        // unreachable one.
        { path("file/inner"), "File does not exist: \"" + path("file/inner") + "\" ." },
        { m_dir.path(), "Cannot open file: \"" + m_dir.path() + "\" ." },
        // Opens, but reading at offset 0 of the own address space fails.
        { "/proc/self/mem", "file.read(..) failed;" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        LogCapture log;
        QByteArray out = "untouched";
        EXPECT_FALSE(FileUtil::readAll(c.path, &out));
        EXPECT_EQ(out, "untouched");
        EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { c.log });
    }
}

TEST_F(FileUtilTest, WriteAllReplacesContentExactly)
{
    const QString target = path("data.bin");
    // Longer, then shorter (no stale tail), then empty, then binary again.
    for (const QByteArray& data :
        { filePatternBytes(50000), QByteArray("short"), QByteArray(), QByteArray("\0\xff\0", 3) }) {
        SCOPED_TRACE(data.size());
        LogCapture log;
        EXPECT_TRUE(FileUtil::writeAll(target, data));
        EXPECT_TRUE(QFile::exists(target));
        EXPECT_EQ(contentOf(target), data);
        EXPECT_TRUE(log.texts().isEmpty());
    }
    // Nothing but the target is left behind in the folder.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList { "data.bin" });
}

TEST_F(FileUtilTest, WriteAllFailuresLogAndKeepWhatWasThere)
{
    ASSERT_TRUE(putFile(path("file"), "old"));
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("dir"));
    ASSERT_TRUE(putFile(path("dir/inside"), "kept"));

    LogCapture log;
    EXPECT_FALSE(FileUtil::writeAll(path("file/inner"), "new"));
    EXPECT_EQ(
        log.texts(QtCriticalMsg), QStringList { "Cannot write file: \"" + path("file/inner") + "\" ." });
    EXPECT_EQ(contentOf(path("file")), "old");

    log.clear();
    EXPECT_FALSE(FileUtil::writeAll(path("dir"), "new"));
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { "Cannot remove file: \"" + path("dir") + "\" ." });
    EXPECT_EQ(contentOf(path("dir/inside")), "kept");
}

// Lowers the file-size limit of the process so that writes past it fail as
// they do on a full disk, and restores it afterwards.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limited = m_previous;
        limited.rlim_cur = bytes;
        m_ok = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    bool ok() const { return m_ok; }

private:
    rlimit m_previous {};
    void (*m_previousHandler)(int) = nullptr;
    bool m_ok = false;
};

TEST_F(FileUtilTest, WriteAllThatRunsOutOfSpaceKeepsTheOldFile)
{
    const QString target = path("settings");
    const QByteArray old = filePatternBytes(1000);
    ASSERT_TRUE(putFile(target, old));

    LogCapture log;
    bool written = true;
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.ok());
        written = FileUtil::writeAll(target, filePatternBytes(100000));
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { "Cannot write file: \"" + target + "\" ." });
    EXPECT_EQ(contentOf(target), old);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList { "settings" });
}

} // namespace
