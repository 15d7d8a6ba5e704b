#pragma once

#include "NetworkMessage.h"
#include "NetworkMessageClass.h"

#include <QByteArray>

namespace client_server_protocol {

// Input of a controlling user for the computer of the user who shares a
// screen in a room. The server relays the received message unchanged to the
// controlled user's sessions that allow the controlling user there.
class RemoteUserInputEvent : public NetworkMessage
{
public:
    // The null event: ids -1, no data.
    RemoteUserInputEvent();
    RemoteUserInputEvent(qint64 roomId, qint64 masterUserId, qint64 slaveUserId, const QByteArray& eventData);

    qint64 roomId() const { return m_roomId; }
    // The controlling user.
    qint64 masterUserId() const { return m_masterUserId; }
    // The controlled user, whose screen is shared.
    qint64 slaveUserId() const { return m_slaveUserId; }
    // The input events, opaque to the server.
    const QByteArray& eventData() const { return m_eventData; }

    // [Int64 room id, Int64 master, Int64 slave, ByteArray data]; later items
    // are ignored. The null object after a "Wrong args:" line when one is
    // missing or of another type.
    static RemoteUserInputEvent fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The data's length only: "QByteArray[size=n]".
    QString toString() const override;

private:
    qint64 m_roomId;
    qint64 m_masterUserId;
    qint64 m_slaveUserId;
    QByteArray m_eventData;
};

HALVET_NETWORK_MESSAGE_CLASS(RemoteUserInputEvent)

} // namespace client_server_protocol
