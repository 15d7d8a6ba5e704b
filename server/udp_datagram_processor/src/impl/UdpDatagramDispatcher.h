#pragma once

#include "room/UserToRoomRelation.h"

#include <QHash>
#include <QList>
#include <QObject>

namespace udp_datagram_processor_impl {

class UdpConnection;
class UdpConnectionPool;

// Chooses who hears an audio frame: the room memberships of all users,
// replaced whole on every change, and the intercom summaries of the
// connections. UDP thread only.
class UdpDatagramDispatcher : public QObject
{
    Q_OBJECT

public:
    // The pool is not owned and must outlive the dispatcher.
    explicit UdpDatagramDispatcher(UdpConnectionPool* pool, QObject* parent = nullptr);

    // Replaces the room memberships with those of the complete list, in one
    // pass; each room's members in the list's order.
    void setUserToRoomRelations(const QList<UserToRoomRelation>& relations);

    // Every connection of every member of the rooms, each once, in order of
    // first appearance; none before the first memberships arrive.
    QList<UdpConnection*> udpConnectionsOfRooms(const QList<qint64>& roomIds);

    // The connections that hear the sender's frame: those of members of a
    // room the sender streams to that listen to such a room themselves. The
    // sender itself only with voice echo on. Each once, in candidate order.
    QList<UdpConnection*> audioFrameRecipients(const UdpConnection& sender);
    // The same into *recipients (emptied first), reusing its storage.
    void audioFrameRecipients(const UdpConnection& sender, QList<UdpConnection*>* recipients);

private:
    // Appends the connections of the rooms' members to *out that this pass
    // has not listed yet.
    void collectConnectionsOfRooms(const QList<qint64>& roomIds, quint64 pass, QList<UdpConnection*>* out);

    UdpConnectionPool* m_pool;
    bool m_hasRelations = false;
    QHash<qint64, QList<qint64>> m_roomIdToUserIds;
    QList<UdpConnection*> m_candidates;
    quint64 m_pass = 0;
};

} // namespace udp_datagram_processor_impl
