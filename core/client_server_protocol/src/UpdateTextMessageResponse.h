#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"

namespace client_server_protocol {

// The id of the text message an UpdateTextMessageRequest changed, or -1 with
// the error that stopped it.
class UpdateTextMessageResponse : public Response
{
public:
    // The null response: id -1.
    UpdateTextMessageResponse();
    UpdateTextMessageResponse(qint32 requestId, qint64 updatedTextMessageId);
    // A refusal: id -1.
    UpdateTextMessageResponse(qint32 requestId, const ResponseError& error);

    qint64 updatedTextMessageId() const { return m_updatedTextMessageId; }

    // [Int32 request id, ByteArray error, Int64 id]; bad error bytes give
    // NoError after their own line. A missing item or one of another type
    // gives the null object after a "Wrong args:" line.
    static UpdateTextMessageResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_updatedTextMessageId;
};

HALVET_NETWORK_MESSAGE_CLASS(UpdateTextMessageResponse)

} // namespace client_server_protocol
