#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"

namespace client_server_protocol {

// The outcome of attaching a connection to a session. Answers
// InitConnectionRequest, though its type id is not the request's plus one.
// Its body has no error item: an error it holds never reaches the client;
// the status tells the outcome.
class InitConnectionResponse : public Response
{
public:
    enum Status : qint8
    {
        Success = 0,
        // The session id was empty or named no live session.
        UserSessionNotFoundError = 1,
        // Any other failure; 2 is no status.
        UnknownError = 3
    };

    // The null response: UnknownError.
    InitConnectionResponse();
    // NoError.
    InitConnectionResponse(qint32 requestId, Status status);
    // UnknownError.
    InitConnectionResponse(qint32 requestId, const ResponseError& error);

    Status status() const { return m_status; }

    // 0, 1 and 3 as themselves; any other byte logs a critical line
    // ("Unexpected statusValue:" and the signed value) and gives
    // UnknownError.
    static Status castToStatus(signed char value);

    // [Int32 request id, Int8 status]. NoError; a status byte outside the
    // list does not fail the response. The null object after a "Wrong args:"
    // line when either item is missing or of another type.
    static InitConnectionResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The status as its number.
    QString toString() const override;

private:
    Status m_status;
};

HALVET_NETWORK_MESSAGE_CLASS(InitConnectionResponse)

} // namespace client_server_protocol
