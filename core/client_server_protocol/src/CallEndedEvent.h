#pragma once

#include "CallEndReason.h"
#include "NetworkMessage.h"
#include "NetworkMessageClass.h"

#include <QByteArray>

namespace client_server_protocol {

// Tells a session that a call ended, and why.
class CallEndedEvent : public NetworkMessage
{
public:
    // The null event: empty call id, reason Failed.
    CallEndedEvent();
    CallEndedEvent(const QByteArray& callId, CallEndReason reason);

    const QByteArray& callId() const { return m_callId; }
    CallEndReason reason() const { return m_reason; }

    // [ByteArray call id, Int8 reason]; later items are ignored. A reason
    // byte outside the known ones is logged and read as Failed; the event
    // stands. The null object after a "Wrong args:" line when an item is
    // missing or of another type.
    static CallEndedEvent fromArgs(const ArgList& args);
    // The reason cut to one signed byte.
    ArgList toArgs() const override;
    // The call id in lower-case hexadecimal, the reason by name.
    QString toString() const override;

private:
    QByteArray m_callId;
    CallEndReason m_reason;
};

HALVET_NETWORK_MESSAGE_CLASS(CallEndedEvent)

} // namespace client_server_protocol
