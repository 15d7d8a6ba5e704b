#pragma once

#include "NetworkMessage.h"
#include "NetworkMessageClass.h"

#include <QList>

namespace client_server_protocol {

// Who may control the screen a user shares in a room. An empty list tells
// the receiver that its grant is withdrawn.
class RemoteControlEnabledEvent : public NetworkMessage
{
public:
    // The null event: allower and room -1, no users.
    RemoteControlEnabledEvent();
    // Keeps the user ids in the order given.
    RemoteControlEnabledEvent(qint64 allowerUserId, qint64 roomId, const QList<qint64>& enabledUserIds);

    // The sharing user, or -1 when the granting session is gone.
    qint64 allowerUserId() const { return m_allowerUserId; }
    qint64 roomId() const { return m_roomId; }
    const QList<qint64>& enabledUserIds() const { return m_enabledUserIds; }

    // [Int64 allower, Int64 room, Int64List users]; later items are ignored.
    // The ids read are sorted ascending without repeats. The null object after
    // a critical line holding the reader's error text alone when an item is
    // missing or of another type.
    static RemoteControlEnabledEvent fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // Always shows "isNull()" and the three fields, also for the null event.
    QString toString() const override;

private:
    qint64 m_allowerUserId;
    qint64 m_roomId;
    QList<qint64> m_enabledUserIds;
};

HALVET_NETWORK_MESSAGE_CLASS(RemoteControlEnabledEvent)

} // namespace client_server_protocol
