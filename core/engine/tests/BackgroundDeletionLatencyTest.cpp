// A room of 200,000 messages deleted, its history cleared, its author
// deleted, each while a client pings the main thread: no ping waits long,
// and the rows are gone at the end. Over the write-through storage cache,
// warmed as clients leave it, as the server runs.
#include "AttachmentDao.h"
#include "AttachmentUploadTaskDao.h"
#include "EngineTestSupport.h"
#include "LocalDataItemDao.h"
#include "RoomDao.h"
#include "RoomEngine.h"
#include "TestTimeLimit.h"
#include "TextMessageDao.h"
#include "TextMessageEngine.h"
#include "UserEngine.h"
#include "impl/BackgroundDeleter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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
// What a ping may wait for the main thread. A deletion done in one turn
// holds it for several seconds here; the rest is room for a loaded machine,
// where the scheduler and the other threads' commits have kept a ping
// waiting half a second while no turn of deleting took 50 ms. The slices'
// own length is held to half of it.
constexpr qint64 kLongestPingMillis = 1000;

// A client that pings the main thread from a thread of its own, one ping in
// flight, as a connection's worker hands a ping to the main thread and
// takes its answer back; the longest round trip is kept.
class Pinger
{
public:
    explicit Pinger(QObject* mainThreadObject)
        : m_target(mainThreadObject)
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
    int count() const { return m_count; }

private:
    void run()
    {
        while (!m_stopping) {
            const auto answered = std::make_shared<std::atomic_bool>(false);
            const auto sent = std::chrono::steady_clock::now();
            QMetaObject::invokeMethod(
                m_target, [answered] { *answered = true; }, Qt::QueuedConnection);
            while (!*answered && !m_stopping) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            if (*answered) {
                const qint64 nanos = (std::chrono::steady_clock::now() - sent).count();
                m_longestNanos = std::max<qint64>(m_longestNanos, nanos);
                ++m_count;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    QObject* m_target;
    std::atomic_bool m_stopping { false };
    std::atomic<qint64> m_longestNanos { 0 };
    std::atomic_int m_count { 0 };
    std::thread m_thread;
};

class BackgroundDeletionLatencyTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        // A run of its own (see the CMakeLists): over the storage cache, as
        // the server runs, and with a sanitizer set to stall no thread for
        // long on its own account.
        if (!qEnvironmentVariableIsSet("HALVET_ENGINE_DELETION_LATENCY")) {
            GTEST_SKIP() << "run by engine_tests_deletion_latency";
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

struct Case
{
    const char* name;
    std::function<void(Engine*)> start;
    // Rows of the room left at the end.
    qint64 messagesLeft;
    bool roomLeft;
};

TEST_F(BackgroundDeletionLatencyTest, PingsAreAnsweredWhileLargeDeletionsRun)
{
    const QList<Case> cases = {
        { "room deletion", [](Engine* engine) { engine->roomEngine()->deleteRoom(kRoomId); }, 0, false },
        // Everything written before t = kMessageCount / 2.
        { "history clear",
            [](Engine* engine) {
                engine->roomEngine()->clearChatHistory(kRoomId, TimeRange(0, kMessageCount / 2));
            },
            kMessageCount / 2, true },
        // The room is public: it stays, without the author's messages.
        { "user deletion", [](Engine* engine) { engine->userEngine()->deleteUser(kAuthorId); }, 0, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openEmpty();
        fill();
        engine_impl::BackgroundDeleter* deleter = m_engine->backgroundDeleter();

        QObject mainThreadObject;
        QElapsedTimer clock;
        {
            Pinger pinger(&mainThreadObject);
            // Some pings before, so the measure covers the start.
            while (pinger.count() < 5) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            clock.start();
            c.start(engine());
            while (deleter->isBusy() && clock.elapsed() < 500000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            const int pingsBefore = pinger.count();
            while (pinger.count() < pingsBefore + 5) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            pinger.stop();
            EXPECT_FALSE(deleter->isBusy());
            EXPECT_LT(pinger.longestMillis(), kLongestPingMillis)
                << pinger.count() << " pings in " << clock.elapsed() << " ms";
            EXPECT_LT(deleter->longestWorkNanos() / 1000000, kLongestPingMillis / 2);
            std::cout << c.name << ": " << clock.elapsed() << " ms, " << pinger.count()
                      << " pings, the longest " << pinger.longestMillis()
                      << " ms; the longest turn of deleting " << deleter->longestWorkNanos() / 1000000
                      << " ms" << std::endl;
        }
        ASSERT_TRUE(m_engine->commitTurn());
        EXPECT_EQ(storedMessageCount(kRoomId), c.messagesLeft);
        EXPECT_EQ(isRoomStored(kRoomId), c.roomLeft);
        EXPECT_EQ(storedMessageCount(kOtherRoomId), 100);
        EXPECT_EQ(pendingDeletionItems(), 0);
        if (c.messagesLeft == 0) {
            EXPECT_EQ(m_sqliteStorage->attachmentDao()->selectAttachmentCount(), 0);
            EXPECT_TRUE(
                m_sqliteStorage->attachmentUploadTaskDao()->selectAllAttachmentUploadTasks().isEmpty());
        }
    }
}

} // namespace
} // namespace engine_test
