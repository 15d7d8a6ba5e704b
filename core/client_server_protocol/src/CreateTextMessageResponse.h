#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"

namespace client_server_protocol {

// The id of the text message a CreateTextMessageRequest created, or -1 with
// the error that stopped it.
class CreateTextMessageResponse : public Response
{
public:
    // The null response: id -1.
    CreateTextMessageResponse();
    CreateTextMessageResponse(qint32 requestId, qint64 createdTextMessageId);
    // A refusal: id -1.
    CreateTextMessageResponse(qint32 requestId, const ResponseError& error);

    qint64 createdTextMessageId() const { return m_createdTextMessageId; }

    // [Int32 request id, ByteArray error, Int64 id]; bad error bytes give
    // NoError after their own line. A missing item or one of another type
    // gives the null object after a "Wrong args:" line.
    static CreateTextMessageResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_createdTextMessageId;
};

HALVET_NETWORK_MESSAGE_CLASS(CreateTextMessageResponse)

} // namespace client_server_protocol
