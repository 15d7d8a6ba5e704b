#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"
#include "sets/TextMessageSet.h"

namespace client_server_protocol {

// The existing text messages among those a TextMessagesRequest named. Its
// body has no error item.
class TextMessagesResponse : public Response
{
public:
    // The null response: no messages.
    TextMessagesResponse();
    // NoError.
    TextMessagesResponse(qint32 requestId, const TextMessageSet& textMessages);

    const TextMessageSet& textMessages() const { return m_textMessages; }

    // [Int32 request id, ByteArray message list, (reserved)]; the third item
    // is neither required nor read. The null object after a "Wrong args:"
    // line when an item that is read is missing or of another type, or the
    // list does not read.
    static TextMessagesResponse fromArgs(const ArgList& args);
    // The messages cut to fit a frame, with a warning naming how many were
    // left out; then an empty ByteArray.
    ArgList toArgs() const override;
    // The number of messages only.
    QString toString() const override;

private:
    TextMessageSet m_textMessages;
};

HALVET_NETWORK_MESSAGE_CLASS(TextMessagesResponse)

} // namespace client_server_protocol
