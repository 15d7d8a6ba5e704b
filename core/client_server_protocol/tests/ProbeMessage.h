#pragma once

#include "NetworkMessage.h"
#include "serialization/ArgList.h"

// A message of any stored type with a given body, for the paths that real
// classes never take (types without a class, an empty body).
class ProbeMessage : public client_server_protocol::NetworkMessage
{
public:
    explicit ProbeMessage(client_server_protocol::NetworkMessageType type, const ArgList& body = ArgList())
        : NetworkMessage(type, false)
        , m_body(body)
    {
    }

    ArgList toArgs() const override { return m_body; }
    QString toString() const override { return QStringLiteral("ProbeMessage"); }

private:
    ArgList m_body;
};
