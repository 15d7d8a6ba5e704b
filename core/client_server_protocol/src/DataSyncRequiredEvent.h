#pragma once

#include "NetworkMessage.h"
#include "NetworkMessageClass.h"

namespace client_server_protocol {

// Tells a client that its copy of the data is out of date and must be
// synchronised again. Carries nothing.
class DataSyncRequiredEvent : public NetworkMessage
{
public:
    // The server always builds it with false; the default is the null event.
    explicit DataSyncRequiredEvent(bool isNull = true);

    // Looks at nothing: whatever the list holds, the event, never null.
    static DataSyncRequiredEvent fromArgs(const ArgList& args);
    // The empty list.
    ArgList toArgs() const override;
    // "DataSyncRequiredEvent[]", or "[Null]" for the null event.
    QString toString() const override;
};

HALVET_NETWORK_MESSAGE_CLASS(DataSyncRequiredEvent)

} // namespace client_server_protocol
