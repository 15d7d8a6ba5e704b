#pragma once

#include "NetworkMessage.h"
#include "NetworkMessageClass.h"

#include <QByteArray>

namespace client_server_protocol {

// Rings a session of the callee: who calls, in which room, under which call id.
class IncomingCallEvent : public NetworkMessage
{
public:
    // The null event: empty call id, ids 0.
    IncomingCallEvent();
    IncomingCallEvent(const QByteArray& callId, qint64 roomId, qint64 callerUserId);

    // The id from the caller's StartCallRequest.
    const QByteArray& callId() const { return m_callId; }
    qint64 roomId() const { return m_roomId; }
    qint64 callerUserId() const { return m_callerUserId; }

    // [ByteArray call id, Int64 room id, Int64 caller]; later items are
    // ignored. The null object after a "Wrong args:" line when one is missing
    // or of another type.
    static IncomingCallEvent fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The call id in lower-case hexadecimal.
    QString toString() const override;

private:
    QByteArray m_callId;
    qint64 m_roomId;
    qint64 m_callerUserId;
};

HALVET_NETWORK_MESSAGE_CLASS(IncomingCallEvent)

} // namespace client_server_protocol
