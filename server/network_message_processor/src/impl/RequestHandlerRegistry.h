#pragma once

#include <QByteArray>
#include <QList>

class HalvetServer;
class RequestHandler;

namespace client_server_protocol {
class Request;
}

namespace network_message_processor_impl {

// The two maps from a request's type id to its handler class. Each builds
// the handler from a copy of the request and initialises it; a type the map
// does not hold gives null, which is no error: the caller decides.

// The requests served before any login: user id -1, no session.
RequestHandler* createLoginFreeRequestHandler(
    const client_server_protocol::Request& request, HalvetServer* server, const QByteArray& tcpConnectionId);
// The requests of a logged-in user whose permission was granted.
RequestHandler* createUserRequestHandler(const client_server_protocol::Request& request, qint64 userId,
    const QByteArray& userSessionId, HalvetServer* server, const QByteArray& tcpConnectionId);

// The type ids each map holds, ascending.
QList<qint16> loginFreeRequestTypeIds();
QList<qint16> userRequestTypeIds();

} // namespace network_message_processor_impl
