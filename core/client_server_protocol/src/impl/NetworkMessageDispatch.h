#pragma once

#include "NetworkMessageType.h"

#include <QByteArray>
#include <QString>

namespace client_server_protocol {
class NetworkMessage;
class Response;
class ResponseError;
} // namespace client_server_protocol

namespace client_server_protocol_impl {

using client_server_protocol::NetworkMessage;
using client_server_protocol::NetworkMessageType;
using client_server_protocol::Response;
using client_server_protocol::ResponseError;

// The per-type switches behind the factory, clone, the error-response builder
// and the log text, all expanded from the type table over the class bindings
// (NetworkMessageClass.h). They log nothing: the public operations log in
// their own name. Stateless; safe on any thread.
class NetworkMessageDispatch
{
public:
    NetworkMessageDispatch() = delete;

    enum class ParseResult
    {
        Parsed, // *message holds a new object
        NoClass, // the type has no bound class
        InvalidArgs, // the body is not a whole sequence of list items
        NullMessage // the class's fromArgs refused the items
    };

    // Parses a (decompressed) body as a message of `type`.
    static ParseResult parse(NetworkMessageType type, const QByteArray& body, NetworkMessage** message);

    // A copy of `message` as the class bound to its stored type, or nullptr
    // when that type has no bound class.
    static NetworkMessage* clone(const NetworkMessage& message);

    // A new response of the response type of `requestType`, or nullptr when
    // that request type has no error response (or no bound class).
    static Response* createErrorResponse(
        NetworkMessageType requestType, qint32 requestId, const ResponseError& error);

    // The null object of the class bound to `type`, or nullptr.
    static NetworkMessage* createNull(NetworkMessageType type);

    static bool hasClass(NetworkMessageType type);

    // The message's toString, or its redacted form for classes that carry
    // credentials (those that declare toRedactedString()).
    static QString toLogString(const NetworkMessage& message);
};

} // namespace client_server_protocol_impl
