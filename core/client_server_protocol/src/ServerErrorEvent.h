#pragma once

#include "NetworkMessage.h"
#include "NetworkMessageClass.h"

#include <QString>

namespace client_server_protocol {

// Tells a client why the server did not process one of its messages, when no
// response of the message's own type can carry the error.
class ServerErrorEvent : public NetworkMessage
{
public:
    // The null event: empty explanation.
    ServerErrorEvent();
    explicit ServerErrorEvent(const QString& explanation);

    const QString& explanation() const { return m_explanation; }

    // [String explanation]; the null object after a "Wrong args:" line when
    // item 0 is no String.
    static ServerErrorEvent fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    QString m_explanation;
};

HALVET_NETWORK_MESSAGE_CLASS(ServerErrorEvent)

} // namespace client_server_protocol
