// A room of 200,000 messages deleted, its history cleared, its author
// deleted, each while a client pings the main thread: no ping waits long,
// and the rows are gone at the end. Over the write-through storage cache,
// warmed as clients leave it, as the server runs.
//
// The waits are measured without what the scheduler adds on a loaded
// machine (the time the threads stood ready on a run queue): what is left is
// the main thread's own work and its stalls, which the deletions must keep
// short however busy the machine.
#include "AttachmentDao.h"
#include "AttachmentUploadTaskDao.h"
#include "EngineTestSupport.h"
#include "LocalDataItemDao.h"
#include "RoomDao.h"
#include "RoomEngine.h"
#include "SchedulerDelay.h"
#include "TestTimeLimit.h"
#include "TextMessageDao.h"
#include "TextMessageEngine.h"
#include "UserEngine.h"
#include "impl/BackgroundDeleter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>

namespace engine_test {
namespace {

constexpr qint64 kMessageCount = 200000;
constexpr qint64 kRoomId = 1;
constexpr qint64 kOtherRoomId = 2;
constexpr qint64 kAuthorId = 1;
// Members besides the author, each with every message unread.
constexpr qint64 kReaderCount = 4;
// What a ping may wait for the main thread, less the time the two threads
// stood ready on a run queue. A deletion done in one turn holds it for
// several seconds here; the rest is room for the commits on a busy disk and
// the sanitizers' own pauses. One turn of the main thread, measured the same
// way, is held to half of it.
constexpr qint64 kLongestPingMillis = 1000;

// Nanoseconds of the monotonic clock.
qint64 nowNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A client that pings the main thread from a thread of its own, one ping in
// flight, as a connection's worker hands a ping to the main thread and
// takes its answer back. The longest round trip is kept twice: as the clock
// shows it, and less the time the pinging thread and the main thread
// (`mainThreadId`) waited for a CPU meanwhile.
class Pinger
{
public:
    Pinger(QObject* mainThreadObject, pid_t mainThreadId)
        : m_target(mainThreadObject)
        , m_mainThreadId(mainThreadId)
        , m_thread([this] { run(); })
    {
    }
    ~Pinger() { stop(); }

    void stop()
    {
        m_stopping = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    qint64 longestMillis() const { return m_longestNanos / 1000000; }
    qint64 longestOwnMillis() const { return m_longestOwnNanos / 1000000; }
    int count() const { return m_count; }

private:
    void run()
    {
        const pid_t ownId = halvet_test::currentThreadId();
        const auto queued = [&] {
            return halvet_test::runQueueWaitNanos(ownId) + halvet_test::runQueueWaitNanos(m_mainThreadId);
        };
        while (!m_stopping) {
            // The thread sleeps until the answer comes, so that the only
            // wait for a CPU of its own taken out is the one that delays
            // its seeing the answer.
            const auto answer = std::make_shared<QSemaphore>();
            const qint64 queuedBefore = queued();
            const qint64 sent = nowNanos();
            QMetaObject::invokeMethod(
                m_target, [answer] { answer->release(); }, Qt::QueuedConnection);
            bool answered = false;
            while (!answered && !m_stopping) {
                answered = answer->tryAcquire(1, 50);
            }
            if (answered) {
                const qint64 nanos = nowNanos() - sent;
                m_longestNanos = std::max<qint64>(m_longestNanos, nanos);
                m_longestOwnNanos = std::max<qint64>(m_longestOwnNanos, nanos - (queued() - queuedBefore));
                ++m_count;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    QObject* m_target;
    pid_t m_mainThreadId;
    std::atomic_bool m_stopping { false };
    std::atomic<qint64> m_longestNanos { 0 };
    std::atomic<qint64> m_longestOwnNanos { 0 };
    std::atomic_int m_count { 0 };
    std::thread m_thread;
};

// One deletion of the room's messages: each runs as a ctest entry of its
// own (a loaded machine takes minutes over one).
struct Case
{
    // The name of the test, and of its ctest entry's filter.
    const char* name;
    std::function<void(Engine*)> start;
    // Rows of the room left at the end.
    qint64 messagesLeft;
    bool roomLeft;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class BackgroundDeletionLatencyTest : public EngineFixture, public ::testing::WithParamInterface<Case>
{
protected:
    void SetUp() override
    {
        // A run of its own (see the CMakeLists): over the storage cache, as
        // the server runs, and with a sanitizer set to stall no thread for
        // long on its own account.
        if (!qEnvironmentVariableIsSet("HALVET_ENGINE_DELETION_LATENCY")) {
            GTEST_SKIP() << "run by the engine_tests_deletion_latency entries";
        }
        setTestTimeLimit(std::chrono::seconds(600));
        EngineFixture::SetUp();
    }

    // Written straight into the database in one transaction: 200,000
    // messages of the author in the room, every tenth a comment of the
    // main-thread message before it, one in a thousand with an attachment
    // and its upload task; and a small other room that must stay.
    void fill()
    {
        QElapsedTimer clock;
        clock.start();
        for (qint64 userId = kAuthorId; userId <= kAuthorId + kReaderCount; ++userId) {
            addUser(userId);
        }
        addRoom(kRoomId);
        addRoom(kOtherRoomId);
        for (qint64 userId = kAuthorId; userId <= kAuthorId + kReaderCount; ++userId) {
            addMember(userId, kRoomId);
        }
        addMember(kAuthorId + 1, kOtherRoomId);
        TextMessageDao* messages = m_sqliteStorage->textMessageDao();
        AttachmentDao* attachments = m_sqliteStorage->attachmentDao();
        qint64 mainThreadId = 0;
        for (qint64 id = 1; id <= kMessageCount; ++id) {
            const bool isComment = id % 10 == 0;
            if (!isComment) {
                mainThreadId = id;
            }
            messages->insertTextMessage(TextMessage(id, kAuthorId, kRoomId, isComment ? mainThreadId : 0,
                TextMessageType::Regular, TextMarkupType::TextPlain, QStringLiteral("message %1").arg(id),
                TextMessageProperties(), id, id));
            if (id % 1000 == 0) {
                attachments->insertAttachment(Attachment(id, id, kRoomId, AttachmentState::Initial,
                    QStringLiteral("f"), 1, QByteArray("c"), AttachmentProperties(), id, id));
                m_sqliteStorage->attachmentUploadTaskDao()->insertOrReplaceAttachmentUploadTask(
                    AttachmentUploadTask(id, QStringLiteral("up"), AttachmentUploadTaskState::Active));
            }
        }
        for (qint64 id = kMessageCount + 1; id <= kMessageCount + 100; ++id) {
            messages->insertTextMessage(
                TextMessage(id, kAuthorId + 1, kOtherRoomId, 0, TextMessageType::Regular,
                    TextMarkupType::TextPlain, QStringLiteral("kept"), TextMessageProperties(), id, id));
        }
        ASSERT_TRUE(m_engine->commitTurn());
        std::cout << "filled in " << clock.elapsed() << " ms" << std::endl;
        // What the clients' synchronisation has loaded by now.
        TextMessageEngine* engineMessages = engine()->textMessageEngine();
        for (qint64 userId = kAuthorId; userId <= kAuthorId + kReaderCount; ++userId) {
            engineMessages->unreadTextMessagesSummary(userId);
        }
        engineMessages->discussionChart(kRoomId);
        engineMessages->textMessageSummaryChecksum(kRoomId, 100);
    }

    qint64 storedMessageCount(qint64 roomId)
    {
        return m_sqliteStorage->textMessageDao()
            ->firstTextMessageIdsByRoomId(roomId, kMessageCount + 1)
            .size();
    }
    bool isRoomStored(qint64 roomId)
    {
        return !m_sqliteStorage->roomDao()->selectRoomByRoomId(roomId).isNull();
    }
    qint64 pendingDeletionItems()
    {
        return m_sqliteStorage->localDataItemDao()
            ->selectLocalDataItemsByDataType(LocalDataItemDataType::PendingDeletion, -1)
            .size();
    }
};

const Case kCases[] = {
    { "RoomDeletion", [](Engine* engine) { engine->roomEngine()->deleteRoom(kRoomId); }, 0, false },
    // Everything written before t = kMessageCount / 2.
    { "HistoryClear",
        [](Engine* engine) {
            engine->roomEngine()->clearChatHistory(kRoomId, TimeRange(0, kMessageCount / 2));
        },
        kMessageCount / 2, true },
    // The room is public: it stays, without the author's messages.
    { "UserDeletion", [](Engine* engine) { engine->userEngine()->deleteUser(kAuthorId); }, 0, true },
};

TEST_P(BackgroundDeletionLatencyTest, PingsAreAnsweredWhileALargeDeletionRuns)
{
    const Case& c = GetParam();
    openEmpty();
    fill();
    engine_impl::BackgroundDeleter* deleter = m_engine->backgroundDeleter();

    QObject mainThreadObject;
    QElapsedTimer clock;
    {
        const pid_t mainThreadId = halvet_test::currentThreadId();
        Pinger pinger(&mainThreadObject, mainThreadId);
        // How long the main thread was held in one go, the start's piece or
        // one pass of its loop: as the clock shows it, less the time it
        // stood ready without a CPU, which the scheduler of a loaded machine
        // adds. Working and blocking (on a lock, the disk) both count.
        qint64 longestTurnNanos = 0;
        const auto turn = [&](const std::function<void()>& work) {
            const qint64 queuedBefore = halvet_test::runQueueWaitNanos(mainThreadId);
            const qint64 started = nowNanos();
            work();
            const qint64 queued = halvet_test::runQueueWaitNanos(mainThreadId) - queuedBefore;
            longestTurnNanos = std::max(longestTurnNanos, nowNanos() - started - queued);
        };
        const auto loopTurn = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); };
        // Some pings before, so the measure covers the start.
        while (pinger.count() < 5) {
            loopTurn();
        }
        clock.start();
        turn([&] { c.start(engine()); });
        while (deleter->isBusy() && clock.elapsed() < 500000) {
            turn(loopTurn);
        }
        const int pingsBefore = pinger.count();
        while (pinger.count() < pingsBefore + 5) {
            turn(loopTurn);
        }
        pinger.stop();
        EXPECT_FALSE(deleter->isBusy());
        EXPECT_LT(pinger.longestOwnMillis(), kLongestPingMillis)
            << pinger.count() << " pings in " << clock.elapsed() << " ms";
        EXPECT_LT(longestTurnNanos / 1000000, kLongestPingMillis / 2);
        std::cout << c.name << ": " << clock.elapsed() << " ms, " << pinger.count() << " pings, the longest "
                  << pinger.longestMillis() << " ms (" << pinger.longestOwnMillis()
                  << " ms without the waits for a CPU); the longest turn " << longestTurnNanos / 1000000
                  << " ms without them, of deleting " << deleter->longestWorkNanos() / 1000000
                  << " ms as the clock shows it" << std::endl;
    }
    ASSERT_TRUE(m_engine->commitTurn());
    EXPECT_EQ(storedMessageCount(kRoomId), c.messagesLeft);
    EXPECT_EQ(isRoomStored(kRoomId), c.roomLeft);
    EXPECT_EQ(storedMessageCount(kOtherRoomId), 100);
    EXPECT_EQ(pendingDeletionItems(), 0);
    if (c.messagesLeft == 0) {
        EXPECT_EQ(m_sqliteStorage->attachmentDao()->selectAttachmentCount(), 0);
        EXPECT_TRUE(m_sqliteStorage->attachmentUploadTaskDao()->selectAllAttachmentUploadTasks().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Deletions, BackgroundDeletionLatencyTest, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace engine_test
