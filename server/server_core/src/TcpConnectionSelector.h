#pragma once

#include "TcpConnectionList.h"

#include <QByteArray>
#include <QList>

class HalvetServer;

// Turns an audience (a session, a user, several users, a room, everyone, a
// user's room mates, or the administrators and room mates) into the
// connections to send to: one connection per session, the one registered
// last. A small value holding only the server; make one on the spot for each
// selection. Main thread only.
class TcpConnectionSelector
{
public:
    explicit TcpConnectionSelector(HalvetServer* server)
        : m_server(server)
    {
    }

    // Empty when the pool has no session with this id (even if connections
    // still carry it); else the session's newest connection, if any.
    TcpConnectionList tcpConnectionsByUserSessionId(const QByteArray& userSessionId) const;
    // One connection per session of the user, newest session first.
    TcpConnectionList tcpConnectionsByUserId(qint64 userId) const;
    // The users' connections in the order of the ids, each connection once.
    TcpConnectionList tcpConnectionsByUserIds(const QList<qint64>& userIds) const;
    // The connections of the room's members.
    TcpConnectionList tcpConnectionsByRoomId(qint64 roomId) const;
    // One connection per session of the pool.
    TcpConnectionList tcpConnectionsOfAllUserSessions() const;
    // The connections of the users sharing a room with the user (the user
    // included when he is in any room).
    TcpConnectionList tcpConnectionsOfUsersSharingRoomsWithUser(qint64 userId) const;
    // The connections of every administrator and of the users sharing a room
    // with the user: the audience of events about that user.
    TcpConnectionList tcpConnectionsOfAdminsAndUsersSharingRoomsWithUser(qint64 userId) const;

private:
    HalvetServer* m_server;
};
