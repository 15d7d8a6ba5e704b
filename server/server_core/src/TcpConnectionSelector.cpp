#include "TcpConnectionSelector.h"

#include "Engine.h"
#include "HalvetServer.h"
#include "TcpConnectionPool.h"
#include "UserEngine.h"
#include "UserSession.h"
#include "UserSessionPool.h"
#include "UserToRoomRelationEngine.h"

#include <QSet>

TcpConnectionList TcpConnectionSelector::tcpConnectionsByUserSessionId(const QByteArray& userSessionId) const
{
    if (!m_server->userSessionPool()->userSessionByUserSessionId(userSessionId))
        return TcpConnectionList();
    // The pool lists a session's connections newest first.
    const TcpConnectionList connections
        = m_server->tcpConnectionPool()->tcpConnectionsByUserSessionId(userSessionId);
    if (connections.isEmpty())
        return TcpConnectionList();
    return TcpConnectionList { connections.first() };
}

TcpConnectionList TcpConnectionSelector::tcpConnectionsByUserId(qint64 userId) const
{
    TcpConnectionList result;
    for (UserSession* session : m_server->userSessionPool()->userSessionsByUserId(userId))
        result.append(tcpConnectionsByUserSessionId(session->userSessionId()));
    return result;
}

TcpConnectionList TcpConnectionSelector::tcpConnectionsByUserIds(const QList<qint64>& userIds) const
{
    TcpConnectionList result;
    QSet<TcpConnection*> seen;
    for (const qint64 userId : userIds) {
        for (TcpConnection* connection : tcpConnectionsByUserId(userId)) {
            if (!seen.contains(connection)) {
                seen.insert(connection);
                result.append(connection);
            }
        }
    }
    return result;
}

TcpConnectionList TcpConnectionSelector::tcpConnectionsByRoomId(qint64 roomId) const
{
    return tcpConnectionsByUserIds(m_server->engine()->userEngine()->userIdsOfRoom(roomId));
}

TcpConnectionList TcpConnectionSelector::tcpConnectionsOfAllUserSessions() const
{
    TcpConnectionList result;
    for (UserSession* session : m_server->userSessionPool()->userSessions())
        result.append(tcpConnectionsByUserSessionId(session->userSessionId()));
    return result;
}

TcpConnectionList TcpConnectionSelector::tcpConnectionsOfUsersSharingRoomsWithUser(qint64 userId) const
{
    return tcpConnectionsByUserIds(
        m_server->engine()->userToRoomRelationEngine()->userIdsSharingRoomsWithUser(userId));
}

TcpConnectionList TcpConnectionSelector::tcpConnectionsOfAdminsAndUsersSharingRoomsWithUser(
    qint64 userId) const
{
    // The engine gives the administrators and the room mates as one sorted
    // list without repeats.
    return tcpConnectionsByUserIds(m_server->engine()->userEngine()->userIdsToNotifyAboutUser(userId));
}
