#pragma once

#include "NetworkMessage.h"
#include "NetworkMessageClass.h"

#include <QByteArray>

namespace client_server_protocol {

// Tells the caller's session that a session of the callee accepted the call.
class CallAcceptedEvent : public NetworkMessage
{
public:
    // The null event: empty call id.
    CallAcceptedEvent();
    explicit CallAcceptedEvent(const QByteArray& callId);

    const QByteArray& callId() const { return m_callId; }

    // [ByteArray call id]; later items are ignored. The null object after a
    // "Wrong args:" line when it is missing or of another type.
    static CallAcceptedEvent fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The call id in lower-case hexadecimal.
    QString toString() const override;

private:
    QByteArray m_callId;
};

HALVET_NETWORK_MESSAGE_CLASS(CallAcceptedEvent)

} // namespace client_server_protocol
