#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "impl/MessageShapes.h"

namespace client_server_protocol {

// Sets the requesting user's reaction to a text message; an empty text
// removes it.
class SetTextMessageUserReactionRequest : public Request
{
public:
    // The null request: text message -1, empty text.
    SetTextMessageUserReactionRequest();
    SetTextMessageUserReactionRequest(
        qint32 requestId, qint64 textMessageId, const QString& reactionUnicodeText);

    qint64 textMessageId() const { return m_textMessageId; }
    const QString& reactionUnicodeText() const { return m_reactionUnicodeText; }

    // [Int32 request id, Int64 text message id, String reaction]; later items
    // are ignored; the text is kept as it arrives. The null object after a
    // critical line of the reader's error text when an item is missing or of
    // another type.
    static SetTextMessageUserReactionRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // No null pair: the null request prints its text message id -1.
    QString toString() const override;

private:
    qint64 m_textMessageId;
    QString m_reactionUnicodeText;
};

class SetTextMessageUserReactionResponse
    : public client_server_protocol_impl::PlainResponse<SetTextMessageUserReactionResponse,
          NetworkMessageType::SetTextMessageUserReactionResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetTextMessageUserReactionRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetTextMessageUserReactionResponse)

} // namespace client_server_protocol
