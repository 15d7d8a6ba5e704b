// The write-ahead log under writes that never pause. Posts come one turn
// after another, each turn committed as the server commits it, for a minute.
// A checkpoint that copies the log while the writer appends to it never
// reaches the log's end, and SQLite starts the log over only from there: left
// to the checkpoint thread alone, the file grew by megabytes a second. Sampled
// all along, the file must stay under its bound, and every post must be
// there afterwards.
#include "StorageTestSupport.h"
#include "TextMessageDao.h"
#include "impl/WalCheckpointer.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <thread>

#include <sqlite3.h>

using namespace storage_test;
using storage_impl::SQLiteStatementWrapper;
using storage_impl::StorageImpl;

namespace {

// What the log file may reach; the storage starts it over well before.
constexpr qint64 kLogFileBound = 64LL << 20;

int secondsOfPosts()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("HALVET_WAL_TEST_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : 60;
}

// Samples the size of a file on a thread of its own until stopped; keeps the
// largest size seen.
class FileSizeSampler
{
public:
    explicit FileSizeSampler(const QString& path)
        : m_thread([this, path] {
            while (!m_stop.load()) {
                const qint64 size = QFileInfo(path).size();
                if (size > m_largest.load())
                    m_largest.store(size);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        })
    {
    }
    ~FileSizeSampler() { stop(); }
    void stop()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
    }
    qint64 largest() const { return m_largest.load(); }

private:
    std::atomic_bool m_stop { false };
    std::atomic<qint64> m_largest { 0 };
    std::thread m_thread;
};

} // namespace

TEST(WriteAheadLogBoundTest, TheLogStaysBoundedUnderPostsThatNeverPause)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("posts.db"));
    ASSERT_TRUE(QFile::copy(templateDatabasePath(), path));
    StorageImpl storage(path);
    storage.database()->exec(
        "INSERT INTO USER (USER_ID, USER_NAME, PASSWORD_HASH, ACCOUNT_STATUS, IS_ADMIN, CREATED_UTC_MILLIS, "
        "LAST_MODIFIED_UTC_MILLIS) VALUES (1, 'ann', '', 0, 0, 0, 0)");
    storage.database()->exec("INSERT INTO ROOM (ROOM_ID, ROOM_TYPE, ROOM_NAME, CREATED_UTC_MILLIS, "
                             "LAST_MODIFIED_UTC_MILLIS) VALUES (1, 1, 'one', 0, 0), (2, 1, 'two', 0, 0)");

    FileSizeSampler sampler(path + QStringLiteral("-wal"));
    TextMessageDao* messages = storage.textMessageDao();
    QRandomGenerator random(7);
    const qint64 runMillis = qint64(secondsOfPosts()) * 1000;
    QElapsedTimer clock;
    clock.start();
    qint64 posted = 0;
    qint64 turns = 0;
    // The commit and the writer's share of the checkpoints, for the record.
    qint64 longestCommitNanos = 0;
    // Each turn a few posts of a paragraph each, as a busy organisation makes
    // them: a few pages of the table and its indexes per commit. At most one
    // turn in kTurnMillis: some 30 KiB of log each, several times the bound
    // in a minute, without filling a small disk with the database.
    constexpr auto kTurnMillis = std::chrono::milliseconds(5);
    auto nextTurn = std::chrono::steady_clock::now();
    while (clock.elapsed() < runMillis && sampler.largest() <= kLogFileBound) {
        std::this_thread::sleep_until(nextTurn);
        nextTurn += kTurnMillis;
        for (int i = 0; i < 4; ++i) {
            QString text(600, Qt::Uninitialized);
            for (QChar& c : text)
                c = QChar(u'a' + random.bounded(26));
            const qint64 id = messages->nextTextMessageId();
            const qint64 now = 1000 + id;
            messages->insertTextMessage(TextMessage(id, 1, 1 + id % 2, 0, TextMessageType::Regular,
                TextMarkupType::TextPlain, text, TextMessageProperties(), now, now));
            ++posted;
        }
        const qint64 commitStart = clock.nsecsElapsed();
        ASSERT_TRUE(storage.commitTurn());
        longestCommitNanos = std::max(longestCommitNanos, clock.nsecsElapsed() - commitStart);
        ++turns;
    }
    const qint64 elapsed = clock.elapsed();
    sampler.stop();
    const qint64 logBytesWritten = storage.logBytesAppended();
    std::printf("%lld posts in %lld turns in %lld ms; about %lld MiB appended to the log; "
                "largest log file %.1f MiB; longest commit %.1f ms\n",
        static_cast<long long>(posted), static_cast<long long>(turns), static_cast<long long>(elapsed),
        static_cast<long long>(logBytesWritten >> 20), double(sampler.largest()) / (1 << 20),
        double(longestCommitNanos) / 1e6);

    EXPECT_LE(sampler.largest(), kLogFileBound) << "the log file passed its bound after " << elapsed << " ms";
    // Within its bound, the log means something only when the writes would
    // have filled the bound several times over.
    if (sampler.largest() <= kLogFileBound)
        EXPECT_GT(logBytesWritten, 2 * kLogFileBound) << "too few writes to judge the log's bound";

    SQLiteStatementWrapper count(storage.database()->prepareStmt("SELECT COUNT(*) FROM TEXT_MESSAGE"));
    ASSERT_TRUE(count.nextRow());
    EXPECT_EQ(count.readInt64(), posted);
    SQLiteStatementWrapper check(storage.database()->prepareStmt("PRAGMA quick_check"));
    ASSERT_TRUE(check.nextRow());
    EXPECT_EQ(check.readString(), QStringLiteral("ok"));
}

// The writer's share, decided from the log's length alone: nothing below the
// restart bound; past it, only once the thread has left just a tail (which
// it cannot here: the database is no write-ahead one, so the thread never
// finds a log to copy, as when it falls behind on a slow disk); past the hard
// bound, always, so that the log stays bounded however far the thread lags.
TEST(WalCheckpointerDecision, TheWriterCopiesTheLogItselfOnlyPastTheHardBoundWhileTheThreadLags)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    constexpr int PageSize = 4096;
    constexpr qint64 FrameBytes = PageSize + 24;
    const QString path = dir.filePath(QStringLiteral("plain.db"));
    sqlite3* plain = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &plain), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(plain, "CREATE TABLE t(x)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(plain);
    storage_impl::WalCheckpointer checkpointer(path, PageSize);
    const auto frames = [](qint64 bytes) { return int(bytes / FrameBytes); };
    struct Case
    {
        const char* name;
        int logFrames;
        bool writerCopies;
    };
    const Case cases[] = {
        { "an empty log", 0, false },
        { "just under the restart bound", frames(storage_impl::WalCheckpointer::RestartLogBytes) - 1, false },
        { "past the restart bound, no tail left yet",
            frames(storage_impl::WalCheckpointer::RestartLogBytes) + 1, false },
        { "just under the hard bound", frames(storage_impl::WalCheckpointer::HardLogBytes) - 1, false },
        { "at the hard bound", frames(storage_impl::WalCheckpointer::HardLogBytes), true },
        { "far past it", frames(storage_impl::WalCheckpointer::HardLogBytes) * 4, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The thread, woken by the first call past the restart bound, has
        // time to do what it would.
        EXPECT_EQ(checkpointer.writerShouldCheckpoint(c.logFrames), c.writerCopies);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(checkpointer.writerShouldCheckpoint(c.logFrames), c.writerCopies);
    }
}
