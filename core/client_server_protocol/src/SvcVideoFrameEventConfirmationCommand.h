#pragma once

#include "NetworkMessage.h"
#include "NetworkMessageClass.h"

namespace client_server_protocol {

// A receiver's receipt for one SvcVideoFrameEvent, with the receiver's clock;
// the quality control measures the delay from these.
class SvcVideoFrameEventConfirmationCommand : public NetworkMessage
{
public:
    // The null command: both 0.
    SvcVideoFrameEventConfirmationCommand();
    SvcVideoFrameEventConfirmationCommand(qint64 svcVideoFrameEventId, qint64 clientUtcTimestampInMillis);

    qint64 svcVideoFrameEventId() const { return m_svcVideoFrameEventId; }
    qint64 clientUtcTimestampInMillis() const { return m_clientUtcTimestampInMillis; }

    // [Int64 event id, Int64 client time]; later items are ignored. The null
    // object after a "Wrong args:" line when either is missing or of another
    // type.
    static SvcVideoFrameEventConfirmationCommand fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_svcVideoFrameEventId;
    qint64 m_clientUtcTimestampInMillis;
};

HALVET_NETWORK_MESSAGE_CLASS(SvcVideoFrameEventConfirmationCommand)

} // namespace client_server_protocol
