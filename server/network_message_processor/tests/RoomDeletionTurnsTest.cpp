// An administrator's client deleting many rooms one after another without
// waiting for the answers, against the server and its request processor on
// a real listener: every room goes and every request is answered, and no
// main-thread turn holds all the deletions; the longest is compared with
// that of a single deletion, measured in the same run.
#include "DeleteRoomRequest.h"
#include "EventLoopWait.h"
#include "InitConnectionRequest.h"
#include "ProcessorTestSupport.h"
#include "TransportTestSupport.h"
#include "TurnProbe.h"
#include "impl/InboundBacklog.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <thread>

using namespace client_server_protocol;
using tcp_connection_impl::InboundBacklog;
using transport_test::BlockingClient;
using transport_test::framed;

namespace {

constexpr qint64 AdminId = 1;
constexpr int MembersPerRoom = 10;

// Whether the payload is a message of the type, read off its first two
// bytes.
bool isOfType(const QByteArray& payload, NetworkMessageType::Value type)
{
    return payload.size() >= 2 && qFromLittleEndian<quint16>(payload.constData()) == quint16(type);
}

// A client of a session of its own that, once told to go, sends all its
// deletions in one write and reads until each is answered.
class DeletingClient
{
public:
    DeletingClient(quint16 port, const QByteArray& userSessionId, const QList<qint64>& roomIds)
        : m_thread([this, port, userSessionId, roomIds] {
            BlockingClient client(port, false);
            m_joined = client.isOk() && client.send(framed(InitConnectionRequest(1, userSessionId)))
                && waitFor(client, NetworkMessageType::InitConnectionResponse, 1);
            m_ready = true;
            while (m_joined && !m_go)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!m_joined)
                return;
            QByteArray requests;
            qint32 id = 100;
            for (const qint64 roomId : roomIds)
                requests += framed(DeleteRoomRequest(id++, roomId));
            m_answered = client.send(requests)
                && waitFor(client, NetworkMessageType::DeleteRoomResponse, int(roomIds.size()));
        })
    {
    }
    ~DeletingClient()
    {
        m_go = true;
        m_thread.join();
    }
    bool isReady() const { return m_ready; }
    bool hasJoined() const { return m_joined; }
    void go() { m_go = true; }
    bool isAnswered() const { return m_answered; }

private:
    static bool waitFor(BlockingClient& client, NetworkMessageType::Value type, int count)
    {
        for (int seen = 0; seen < count;) {
            const QByteArray payload = client.nextPayload(60000);
            if (payload.isEmpty())
                return false;
            if (isOfType(payload, type))
                ++seen;
        }
        return true;
    }

    std::atomic<bool> m_ready { false }, m_joined { false }, m_go { false }, m_answered { false };
    std::thread m_thread;
};

class RoomDeletionTurns : public processor_test::ProcessorFixture
{
protected:
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        QObject::connect(m_server.get(), &HalvetServer::networkMessage, m_processor,
            &NetworkMessageProcessor::onNetworkMessage);
        addUser(AdminId, true);
        for (qint64 userId = AdminId + 1; userId <= AdminId + MembersPerRoom; ++userId)
            addUser(userId);
        m_listener = std::make_unique<transport_test::DescriptorListener>(
            [this](qintptr fd) { m_server->tcpConnectionPool()->acceptSocketDescriptor(fd, nullptr); });
    }
    void TearDown() override
    {
        m_listener.reset();
        ProcessorFixture::TearDown();
    }

    // Makes `count` rooms of the members from firstRoomId on, has them
    // deleted by administrator clients, each with as many requests as a
    // connection may hand the main thread at once, all waiting for it
    // together; returns the main thread's longest turn (less its waits for
    // a CPU) until every room is gone and every client answered.
    qint64 longestTurnDeleting(qint64 firstRoomId, int count)
    {
        QList<qint64> members;
        for (qint64 userId = AdminId; userId <= AdminId + MembersPerRoom; ++userId)
            members.append(userId);
        for (qint64 roomId = firstRoomId; roomId < firstRoomId + count; ++roomId)
            addRoom(roomId, members);
        std::vector<std::unique_ptr<DeletingClient>> clients;
        for (qint64 roomId = firstRoomId; roomId < firstRoomId + count;) {
            QList<qint64> share;
            for (; share.size() < InboundBacklog::MaxMessagesPerConnection && roomId < firstRoomId + count;
                 ++roomId)
                share.append(roomId);
            clients.push_back(std::make_unique<DeletingClient>(m_listener->serverPort(),
                createSession(AdminId, ClientType::Windows)->userSessionId(), share));
        }
        const auto all = [&](bool (DeletingClient::*state)() const) {
            return std::all_of(clients.begin(), clients.end(), [&](const auto& c) { return (*c.*state)(); });
        };
        EXPECT_TRUE(halvet_test::runUntil([&] { return all(&DeletingClient::isReady); }));
        EXPECT_TRUE(all(&DeletingClient::hasJoined));
        // The session events of the sign-ins settle first.
        settle();
        // Every request waits for the main thread, as after a stall.
        for (auto& client : clients)
            client->go();
        QElapsedTimer limit;
        limit.start();
        while (InboundBacklog::messages() < count && limit.elapsed() < 60000)
            QThread::msleep(5);
        m_probe.reset();
        EXPECT_TRUE(halvet_test::runUntil([&] {
            return all(&DeletingClient::isAnswered)
                || std::none_of(clients.begin(), clients.end(), [](const auto& c) { return c->hasJoined(); });
        }));
        std::cout << count << " deletions: longest turn " << m_probe.longestMillis() << " ms, "
                  << m_probe.longestOwnMillis() << " ms without the waits for a CPU" << std::endl;
        const qint64 longest = m_probe.longestOwnMillis();
        for (qint64 roomId = firstRoomId; roomId < firstRoomId + count; ++roomId)
            EXPECT_TRUE(engine()->roomEngine()->roomById(roomId).isNull()) << roomId;
        clients.clear();
        settle();
        return longest;
    }

    static void settle()
    {
        QElapsedTimer clock;
        clock.start();
        halvet_test::runUntil([&] { return clock.elapsed() > 300; });
    }

    std::unique_ptr<transport_test::DescriptorListener> m_listener;
    halvet_test::TurnProbe m_probe;
};

} // namespace

TEST_F(RoomDeletionTurns, ManyDeletionsWaitingAtOnceHoldNoTurnLong)
{
    constexpr int Rooms = 3 * InboundBacklog::MaxMessagesPerConnection;
    const qint64 baseline = longestTurnDeleting(1000, 1);
    const qint64 longest = longestTurnDeleting(2000, Rooms);
    // Done in one turn, the deletions hold the thread many times as long as
    // one; in slices, a turn holds at most one deletion beyond its share.
    // (Less the waits for a CPU, which a busy machine's scheduler adds; a
    // turn that blocks, on a lock or the disk, counts in full.)
    EXPECT_LT(longest, 3 * baseline + 100);
}
