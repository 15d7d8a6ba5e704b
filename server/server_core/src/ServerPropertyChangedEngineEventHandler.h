#pragma once

#include <QObject>

class HalvetServer;
class ServerPropertyChangedEngineEvent;

namespace client_server_protocol {
class NetworkMessage;
}

// Announces changed server settings: new permission defaults to every
// session, new server options to the administrators. The passwords of the
// TLS key and of the directory administrator never leave the server this
// way. Main thread only; holds no state.
class ServerPropertyChangedEngineEventHandler : public QObject
{
    Q_OBJECT

public:
    ServerPropertyChangedEngineEventHandler(HalvetServer* server, QObject* parent);

    // Sends the event that matches the changed property's type; any other
    // type (tokens, self-registration options, the server id, the
    // self-signed certificate) sends nothing.
    void handle(const ServerPropertyChangedEngineEvent& event);
    // To the connection of every session of every administrator.
    void sendToAdmins(const client_server_protocol::NetworkMessage& message);

private:
    HalvetServer* m_server;
};
