#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "enums/TextMarkupType.h"
#include "enums/TextMessageType.h"

#include <QByteArray>
#include <QString>

namespace client_server_protocol {

// Posts a new text message to a room, or a comment under a message. The
// server builds it too, for the Web API and its own messages.
class CreateTextMessageRequest : public Request
{
public:
    // The null request: ids 0, Regular, TextPlain, empty text and blob.
    CreateTextMessageRequest();
    // `properties`: the TextMessageProperties blob, carried unparsed.
    CreateTextMessageRequest(qint32 requestId, qint64 roomId, qint64 parentTextMessageId,
        TextMessageType textMessageType, TextMarkupType textMarkupType, const QString& text,
        const QByteArray& properties);

    qint64 roomId() const { return m_roomId; }
    qint64 parentTextMessageId() const { return m_parentTextMessageId; }
    TextMessageType textMessageType() const { return m_textMessageType; }
    TextMarkupType textMarkupType() const { return m_textMarkupType; }
    const QString& text() const { return m_text; }
    const QByteArray& properties() const { return m_properties; }

    // [Int32 request id, Int64 room id, Int64 parent id, Int16 type, Int8
    // markup, String text, ByteArray properties]. Type and markup outside
    // their lists fall back to Regular and TextPlain after their own lines;
    // a missing item or one of another type gives the null object after a
    // "Wrong args:" line.
    static CreateTextMessageRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The blob shows as its length.
    QString toString() const override;

private:
    qint64 m_roomId;
    qint64 m_parentTextMessageId;
    QString m_text;
    QByteArray m_properties;
    TextMessageType m_textMessageType;
    TextMarkupType m_textMarkupType;
};

HALVET_NETWORK_MESSAGE_CLASS(CreateTextMessageRequest)

} // namespace client_server_protocol
