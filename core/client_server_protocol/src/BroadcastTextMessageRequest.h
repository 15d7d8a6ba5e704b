#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "broadcast/TextMessageBroadcastRecipients.h"
#include "enums/TextMarkupType.h"
#include "enums/TextMessageType.h"
#include "impl/MessageShapes.h"

#include <QByteArray>

namespace client_server_protocol {

// Sends one text message to chosen users or rooms, or to all of either.
class BroadcastTextMessageRequest : public Request
{
public:
    // The null request: null recipients, Regular, TextPlain, empty text and
    // properties.
    BroadcastTextMessageRequest();
    BroadcastTextMessageRequest(qint32 requestId, const TextMessageBroadcastRecipients& recipients,
        TextMessageType textMessageType, TextMarkupType textMarkupType, const QString& text,
        const QByteArray& properties);

    const TextMessageBroadcastRecipients& recipients() const { return m_recipients; }
    TextMessageType textMessageType() const { return m_textMessageType; }
    TextMarkupType textMarkupType() const { return m_textMarkupType; }
    const QString& text() const { return m_text; }
    // The properties blob of the message to send, as carried.
    const QByteArray& properties() const { return m_properties; }

    // [Int32 request id, ByteArray recipients, Int16 type, Int8 markup,
    // String text, ByteArray properties]. Recipient bytes that do not read
    // give the null recipients, and a type or markup outside its list its
    // fallback, each after its own line. The null object after a "Wrong
    // args:" line when an item is missing or of another type.
    static BroadcastTextMessageRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The properties' length, not their bytes.
    QString toString() const override;

private:
    TextMessageBroadcastRecipients m_recipients;
    TextMessageType m_textMessageType;
    TextMarkupType m_textMarkupType;
    QString m_text;
    QByteArray m_properties;
};

class BroadcastTextMessageResponse
    : public client_server_protocol_impl::PlainResponse<BroadcastTextMessageResponse,
          NetworkMessageType::BroadcastTextMessageResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(BroadcastTextMessageRequest)
HALVET_NETWORK_MESSAGE_CLASS(BroadcastTextMessageResponse)

} // namespace client_server_protocol
