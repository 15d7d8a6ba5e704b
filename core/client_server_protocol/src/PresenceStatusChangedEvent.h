#pragma once

#include "NetworkMessage.h"
#include "NetworkMessageClass.h"
#include "session/PresenceStatus.h"

#include <QMap>

namespace client_server_protocol {

// The new presence status of each user listed, sent when a user's final
// status changes.
class PresenceStatusChangedEvent : public NetworkMessage
{
public:
    // The null event: no users.
    PresenceStatusChangedEvent();
    explicit PresenceStatusChangedEvent(const QMap<qint64, PresenceStatus>& presenceStatuses);

    const QMap<qint64, PresenceStatus>& presenceStatuses() const { return m_presenceStatuses; }

    // [ByteArray packed user-id-to-status map]; later items are ignored. A
    // status byte outside the list reads as Undefined after its own line.
    // The null object after a "Wrong args:" line when the item is missing or
    // of another type.
    static PresenceStatusChangedEvent fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // "PresenceStatusChangedEvent[m_presenceStatuses={12:Available,
    // 40:BusyMeeting}]": the statuses by name, users ascending.
    QString toString() const override;

private:
    QMap<qint64, PresenceStatus> m_presenceStatuses;
};

HALVET_NETWORK_MESSAGE_CLASS(PresenceStatusChangedEvent)

} // namespace client_server_protocol
