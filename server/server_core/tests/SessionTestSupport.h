#pragma once

// Shared set-up of the session tests: a server over an engine with a few
// users and rooms, without a listener; connections made from loopback socket
// pairs and handed to the connection pool as the listener would; and a
// reader of what a connection's client received.
#include "Engine.h"
#include "HalvetServer.h"
#include "NetworkMessage.h"
#include "RoomEngine.h"
#include "ServerTestSupport.h"
#include "SocketPair.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "UserEngine.h"
#include "UserSession.h"
#include "UserSessionPool.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace session_test {

// Runs every deferred deletion that is due now (sessions, connections).
inline void runDeferredDeletions()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One client connection: the pool's connection object and the client's end
// of the socket.
struct Client
{
    QPointer<TcpConnection> connection;
    std::unique_ptr<QTcpSocket> socket;
    QByteArray buffer;

    // Waits for the next message the server sent on this connection; null
    // when none came (or the connection closed) within the guard limit.
    std::unique_ptr<client_server_protocol::NetworkMessage> next(int limitMillis = 20000)
    {
        std::unique_ptr<client_server_protocol::NetworkMessage> message;
        server_test::waitUntil(
            [&] {
                buffer += socket->readAll();
                const DataFrame frame = DataFrame::readFrom(&buffer);
                if (!frame.isNull())
                    message = tcp_test::parse(frame.data());
                return message != nullptr || socket->state() != QAbstractSocket::ConnectedState;
            },
            limitMillis);
        return message;
    }
};

class SessionServerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_settings.pushServiceSettings = server_test::closedPushServiceSettings();
        m_engine = std::make_unique<server_test::EngineHolder>(m_dir.path());
        m_engine->engine()->serverPropertyEngine()->setSelfSignedSslCertificateOptions(
            server_test::sharedSelfSignedOptions());
    }
    void TearDown() override
    {
        stopServer();
        m_clients.clear();
        m_engine.reset();
    }

    // With firstTurn, runs the first event-loop turn as a start-up does,
    // which restores the preserved sessions.
    void startServer(bool firstTurn = true)
    {
        ServerSettings settings = m_settings;
        settings.attachmentsDirPath = m_dir.filePath(QStringLiteral("attachments"));
        m_server = std::make_unique<HalvetServer>(settings, m_engine->engine(), nullptr);
        if (firstTurn)
            QCoreApplication::processEvents();
    }
    void stopServer()
    {
        m_server.reset();
        runDeferredDeletions();
    }

    Engine* engine() const { return m_engine->engine(); }
    UserSessionPool* pool() const { return m_server->userSessionPool(); }

    void addUser(qint64 userId, bool isAdmin = false, UserStatus status = UserStatus::Active)
    {
        engine()->userEngine()->createUser(User(userId, QStringLiteral("user%1").arg(userId),
            QStringLiteral("h"), status, isAdmin, UserProperties(), 1, 1));
    }
    void setUserStatus(qint64 userId, UserStatus status)
    {
        const User u = engine()->userEngine()->userById(userId);
        engine()->userEngine()->updateUser(User(u.userId(), u.userName(), u.passwordHash(), status,
            u.isAdmin(), u.properties(), u.createdUtcMillis(), u.lastModifiedUtcMillis()));
    }
    void addRoom(qint64 roomId, const QList<qint64>& memberIds)
    {
        QList<UserToRoomRelation> relations;
        for (const qint64 userId : memberIds)
            relations.append(UserToRoomRelation(userId, roomId, UserToRoomRelationProperties()));
        engine()->roomEngine()->createRoom(
            Room(roomId, RoomType::Public, QStringLiteral("room%1").arg(roomId), RoomProperties(), 1, 1),
            UserToRoomRelationSet(relations));
    }

    UserSession* createSession(qint64 userId, ClientType clientType, const QString& deviceToken = QString())
    {
        return pool()->createUserSession(userId, UserSession::generateUserSessionId(), clientType,
            deviceToken, QString(), QByteArray(), false);
    }

    // A connection as the listener hands it over, bound to the session id
    // (none for an empty id) and past its handshake.
    Client& connectClient(const QByteArray& userSessionId)
    {
        tcp_test::SocketPair pair = tcp_test::makeSocketPair();
        auto client = std::make_unique<Client>();
        client->socket = std::move(pair.clientSide);
        client->connection = m_server->tcpConnectionPool()->addConnection(pair.serverSide);
        client->connection->setClientProtocolVersion(21);
        if (!userSessionId.isEmpty())
            client->connection->setUserSessionId(userSessionId);
        m_clients.push_back(std::move(client));
        return *m_clients.back();
    }

    QTemporaryDir m_dir;
    ServerSettings m_settings;
    std::unique_ptr<server_test::EngineHolder> m_engine;
    std::unique_ptr<HalvetServer> m_server;
    std::vector<std::unique_ptr<Client>> m_clients;
};

} // namespace session_test
