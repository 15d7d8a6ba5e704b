#pragma once

#include "NetworkMessage.h"
#include "ResponseError.h"

namespace client_server_protocol {

// A message that answers a request: the request's id and the outcome.
class Response : public NetworkMessage
{
public:
    bool isResponse() const override;

    qint32 requestId() const { return m_requestId; }
    const ResponseError& error() const { return m_error; }

    // "Response[Null]", or the request id and the error's text form. Every
    // response class continues this text with its own members.
    QString toString() const override;

protected:
    // The null response: request id 0, NoError.
    explicit Response(NetworkMessageType type);
    Response(NetworkMessageType type, qint32 requestId, const ResponseError& error);

    // The body every response starts with: [Int32 request id].
    ArgList requestIdArgs() const;
    // The body of a response that carries its error: [Int32 request id,
    // ByteArray error bytes, empty for NoError].
    ArgList requestIdAndErrorArgs() const;
    // Reads that body's two items in order; bad error bytes give NoError
    // after their own line and do not fail. False when either item is
    // missing or of another type; the caller logs its own "Wrong args:".
    static bool readRequestIdAndError(const ArgList& args, qint32* requestId, ResponseError* error);

    qint32 m_requestId;
    ResponseError m_error;
};

} // namespace client_server_protocol
