// Loads that once held the main thread for seconds in one event-loop turn:
// many sessions ending at once. The longest turn is read by a probe timer on
// the main thread (a ping would not do: a signed-in connection's pings are
// answered by its socket worker) and compared with the same load scaled
// down, measured in the same run, so a busy machine moves both.
#include "EventLoopWait.h"
#include "SessionTestSupport.h"
#include "StorageCache.h"
#include "TurnProbe.h"

#include <QElapsedTimer>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using session_test::SessionServerFixture;

namespace {

class MainThreadTurnsTest : public SessionServerFixture
{
protected:
    // Over the storage cache, as the server runs.
    void SetUp() override
    {
        SessionServerFixture::SetUp();
        m_engine->close();
        m_engine->open([](Storage* plain) -> Storage* { return StorageCache::create(plain); });
        engine()->serverPropertyEngine()->setSelfSignedSslCertificateOptions(
            server_test::sharedSelfSignedOptions());
    }

    // Signs `count` desktop sessions in, of the next users, each on
    // a loopback connection of its own handed to the pool as the listener
    // does; returns the descriptors of the clients' ends. These are plain
    // descriptors: as sockets of this thread's loop they would make each of
    // its turns walk thousands of them.
    std::vector<int> signIn(int count)
    {
        QTcpServer listener;
        listener.setListenBacklogSize(kConnectBatch);
        EXPECT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(listener.serverPort());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::vector<int> clients;
        while (int(clients.size()) < count) {
            const int batch = std::min(kConnectBatch, count - int(clients.size()));
            for (int i = 0; i < batch; ++i) {
                const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
                clients.push_back(fd);
            }
            int accepted = 0;
            EXPECT_TRUE(halvet_test::runUntil([&] {
                while (QTcpSocket* socket = listener.nextPendingConnection()) {
                    socket->setParent(nullptr);
                    TcpConnection* connection = m_server->tcpConnectionPool()->addConnection(socket);
                    connection->setClientProtocolVersion(21);
                    UserSession* session = createSession(m_nextUserId++, ClientType::LinuxDesktop);
                    connection->setUserSessionId(session->userSessionId());
                    ++accepted;
                }
                return accepted == batch;
            }));
        }
        return clients;
    }

    // Signs `count` sessions in, then closes all their connections at once;
    // returns the main thread's longest turn (less its waits for a CPU)
    // until every session is gone and what that set off is done.
    qint64 longestTurnOfLoggingOut(int count)
    {
        const int before = pool()->userSessionCount();
        const std::vector<int> clients = signIn(count);
        EXPECT_EQ(pool()->userSessionCount(), before + count);
        // What signing in set off (keys, presence, session events) settles.
        settle();
        for (const int fd : clients)
            ::close(fd);
        m_probe.reset();
        EXPECT_TRUE(halvet_test::runUntil([&] { return pool()->userSessionCount() == before; }));
        settle();
        std::cout << count << " sessions: longest turn " << m_probe.longestMillis() << " ms, "
                  << m_probe.longestOwnMillis() << " ms without the waits for a CPU" << std::endl;
        return m_probe.longestOwnMillis();
    }

    // Lets the loop run for a while, long enough for queued follow-ups.
    static void settle()
    {
        QElapsedTimer clock;
        clock.start();
        halvet_test::runUntil([&] { return clock.elapsed() > 500; });
    }

    static constexpr int kConnectBatch = 200;
    qint64 m_nextUserId = 2;
    halvet_test::TurnProbe m_probe;
};

} // namespace

// Clients signed in as users of no common room close their connections at
// once, as they do when an office's network goes or a load run ends. An
// administrator's client is told each one's presence going offline. The
// longest turn stays near that of a sixteenth of the load: the work is not
// done for all of them in one turn.
TEST_F(MainThreadTurnsTest, ManySessionsEndingAtOnceHoldNoTurnLong)
{
    constexpr int kSessions = 2000;
    constexpr int kBaselineSessions = kSessions / 16;
    constexpr qint64 kAdminId = 1;
    addUser(kAdminId, true);
    for (qint64 userId = 2; userId < 2 + kBaselineSessions + kSessions; ++userId)
        addUser(userId);
    startServer();
    UserSession* admin = createSession(kAdminId, ClientType::LinuxDesktop);
    connectClient(admin->userSessionId());

    const qint64 baseline = longestTurnOfLoggingOut(kBaselineSessions);
    const qint64 longest = longestTurnOfLoggingOut(kSessions);
    // Done in one turn, the work grows with the sessions: sixteen times the
    // baseline. (Less the waits for a CPU, which a busy machine's scheduler
    // adds; a turn that blocks, on a lock or the disk, counts in full.)
    EXPECT_LT(longest, 3 * baseline + 100);
}
