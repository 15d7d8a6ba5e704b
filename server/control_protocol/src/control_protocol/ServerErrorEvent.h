#pragma once

#include "control_protocol/NetworkMessage.h"

#include <QString>

namespace halvet_server_control_protocol {

// The control server's report of an error on its side; the server only logs
// it. Body: [String explanation].
class ServerErrorEvent : public NetworkMessage
{
public:
    // The null event.
    ServerErrorEvent();

    // The event of the body's items; the null event, after a "Wrong args:"
    // line, when the first item is missing or no text.
    static ServerErrorEvent fromArgs(const ArgList& args);

    ArgList toArgs() const override;
    // "ServerErrorEvent[m_explanation=<text>]" or "ServerErrorEvent[Null]".
    QString toString() const override;

    const QString& explanation() const { return m_explanation; }

    bool operator==(const ServerErrorEvent& other) const = default;

private:
    explicit ServerErrorEvent(const QString& explanation);

    QString m_explanation;
};

} // namespace halvet_server_control_protocol
