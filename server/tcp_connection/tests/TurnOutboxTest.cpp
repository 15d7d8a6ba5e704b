// What a turn sends waits for that turn's commit: nothing reaches a client
// before it, and a failed commit turns replies into errors.
#include "TurnOutbox.h"
#include "CreateTextMessageResponse.h"
#include "CreateUserResponse.h"
#include "ServerErrorEvent.h"
#include "SocketPair.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "TcpPingResponse.h"
#include "UserSessionDeletedEvent.h"

#include <QPointer>

#include <gtest/gtest.h>

using namespace client_server_protocol;
using tcp_test::makeSocketPair;
using tcp_test::readFrames;
using tcp_test::SocketPair;
using tcp_test::waitUntil;

namespace {

std::unique_ptr<NetworkMessage> parse(const QByteArray& payload)
{
    return tcp_test::parse(payload);
}

// A pool with connections on loopback socket pairs and a committer the test
// steers.
class TurnOutboxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pool.turnOutbox()->setCommitter([this] {
            ++m_commits;
            if (m_duringCommit)
                m_duringCommit();
            return m_commitSucceeds;
        });
    }
    // The pool's outbox still ends a turn when it goes, after the test's
    // own objects are gone.
    void TearDown() override { m_duringCommit = nullptr; }

    TcpConnection* connect(SocketPair& pair) { return m_pool.addConnection(pair.serverSide); }

    TcpConnectionPool m_pool;
    int m_commits = 0;
    bool m_commitSucceeds = true;
    std::function<void()> m_duringCommit;
};

} // namespace

TEST_F(TurnOutboxTest, NothingReachesAClientBeforeTheTurnsCommitThenAllInOrder)
{
    SocketPair a = makeSocketPair(), b = makeSocketPair();
    TcpConnection* first = connect(a);
    TcpConnection* second = connect(b);
    // While the commit runs, the workers have had everything the turn sent
    // for a while already if it was handed over early.
    bool earlyBytes = false;
    m_duringCommit
        = [&] { earlyBytes = a.clientSide->waitForReadyRead(300) || b.clientSide->waitForReadyRead(1); };

    first->sendToClient(CreateTextMessageResponse(1, 41));
    second->sendToClient(TcpPingResponse(7, 1, 2));
    first->sendToClient(UserSessionDeletedEvent(QByteArray(16, 'x')));
    first->sendToClient(TcpPingResponse(2, 1, 2));

    const QList<QByteArray> toFirst = readFrames(a.clientSide.get(), 3);
    const QList<QByteArray> toSecond = readFrames(b.clientSide.get(), 1);
    EXPECT_FALSE(earlyBytes);
    EXPECT_EQ(m_commits, 1) << "one commit for the turn";
    ASSERT_EQ(toFirst.size(), 3);
    EXPECT_EQ(parse(toFirst[0])->type(), NetworkMessageType::CreateTextMessageResponse);
    EXPECT_EQ(parse(toFirst[1])->type(), NetworkMessageType::UserSessionDeletedEvent);
    EXPECT_EQ(parse(toFirst[2])->type(), NetworkMessageType::TcpPingResponse);
    ASSERT_EQ(toSecond.size(), 1);
    EXPECT_EQ(static_cast<TcpPingResponse*>(parse(toSecond[0]).get())->requestId(), 7);
}

TEST_F(TurnOutboxTest, AFailedCommitAnswersEveryRequestWithAnErrorAndDropsEvents)
{
    SocketPair pair = makeSocketPair();
    TcpConnection* connection = connect(pair);
    m_commitSucceeds = false;

    struct Case
    {
        const char* what;
        std::shared_ptr<NetworkMessage> sent;
        // What the client gets instead; Unknown for nothing.
        NetworkMessageType received;
        qint32 requestId;
    };
    const std::vector<Case> cases = {
        { "a response that would tell an id", std::make_shared<CreateTextMessageResponse>(3, 41),
            NetworkMessageType::CreateTextMessageResponse, 3 },
        { "an event", std::make_shared<UserSessionDeletedEvent>(QByteArray(16, 'x')),
            NetworkMessageType::Unknown, 0 },
        { "a response whose request is refused by event",
            std::make_shared<CreateUserResponse>(4, ResponseError(), User()),
            NetworkMessageType::ServerErrorEvent, 0 },
        { "a response with no room for an error", std::make_shared<TcpPingResponse>(5, 1, 2),
            NetworkMessageType::ServerErrorEvent, 0 },
    };
    for (const Case& c : cases)
        connection->sendToClient(*c.sent);
    bool actionRan = false;
    bool actionSaw = true;
    QObject context;
    m_pool.turnOutbox()->whenCommitted(&context, [&](bool committed) {
        actionRan = true;
        actionSaw = committed;
    });
    ASSERT_TRUE(waitUntil([&] { return m_commits == 1; }));
    EXPECT_TRUE(actionRan);
    EXPECT_FALSE(actionSaw);

    // The next turn commits; its marker shows that nothing else came.
    m_commitSucceeds = true;
    connection->sendToClient(TcpPingResponse(99, 1, 2));
    QList<QByteArray> received = readFrames(pair.clientSide.get(), 4);
    ASSERT_EQ(received.size(), 4);
    EXPECT_EQ(static_cast<TcpPingResponse*>(parse(received.takeLast()).get())->requestId(), 99);
    int next = 0;
    for (const Case& c : cases) {
        if (c.received == NetworkMessageType::Unknown)
            continue;
        ASSERT_LT(next, received.size()) << c.what;
        const std::unique_ptr<NetworkMessage> message = parse(received[next++]);
        ASSERT_EQ(message->type(), c.received) << c.what;
        if (message->isResponse()) {
            const auto& response = static_cast<const Response&>(*message);
            EXPECT_EQ(response.requestId(), c.requestId) << c.what;
            EXPECT_EQ(response.error().errorText(), TurnOutbox::NotSavedErrorText) << c.what;
            EXPECT_EQ(response.error().errorCode(), ResponseErrorCode::CommonError) << c.what;
        } else {
            EXPECT_EQ(
                static_cast<const ServerErrorEvent&>(*message).explanation(), TurnOutbox::NotSavedErrorText)
                << c.what;
        }
    }
    EXPECT_EQ(next, received.size());
    const std::unique_ptr<NetworkMessage> answer = parse(received[0]);
    EXPECT_EQ(static_cast<const CreateTextMessageResponse&>(*answer).createdTextMessageId(), -1)
        << "no id from a turn that was undone";
}

TEST_F(TurnOutboxTest, AConnectionThatEndsInItsTurnStillSendsWhatItHeldThenCloses)
{
    SocketPair pair = makeSocketPair();
    QPointer<TcpConnection> connection = connect(pair);
    connection->sendToClient(TcpPingResponse(1, 1, 2));
    connection->sendToClient(TcpPingResponse(2, 1, 2));
    delete connection.data();
    // An action whose context is gone by the end of the turn does not run.
    bool ran = false;
    auto* context = new QObject;
    m_pool.turnOutbox()->whenCommitted(context, [&](bool) { ran = true; });
    delete context;

    const QList<QByteArray> received = readFrames(pair.clientSide.get(), 3);
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(static_cast<TcpPingResponse*>(parse(received[1]).get())->requestId(), 2);
    EXPECT_TRUE(waitUntil([&] { return pair.clientSide->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_FALSE(ran);
}
