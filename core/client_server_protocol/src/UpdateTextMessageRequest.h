#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "enums/TextMarkupType.h"
#include "enums/TextMessageType.h"

#include <QByteArray>
#include <QString>

namespace client_server_protocol {

// Replaces the type, markup, text and properties of an existing message.
class UpdateTextMessageRequest : public Request
{
public:
    // The null request: id 0, Regular, TextPlain, empty text and blob.
    UpdateTextMessageRequest();
    UpdateTextMessageRequest(qint32 requestId, qint64 textMessageId, TextMessageType textMessageType,
        TextMarkupType textMarkupType, const QString& text, const QByteArray& properties);

    qint64 textMessageId() const { return m_textMessageId; }
    TextMessageType textMessageType() const { return m_textMessageType; }
    TextMarkupType textMarkupType() const { return m_textMarkupType; }
    const QString& text() const { return m_text; }
    // The TextMessageProperties blob, carried unparsed.
    const QByteArray& properties() const { return m_properties; }

    // [Int32 request id, Int64 message id, Int16 type, Int8 markup, String
    // text, ByteArray properties]. Type and markup outside their lists fall
    // back to Regular and TextPlain after their own lines; a missing item or
    // one of another type gives the null object after a "Wrong args:" line.
    static UpdateTextMessageRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The blob shows as its length.
    QString toString() const override;

private:
    qint64 m_textMessageId;
    QString m_text;
    QByteArray m_properties;
    TextMessageType m_textMessageType;
    TextMarkupType m_textMarkupType;
};

HALVET_NETWORK_MESSAGE_CLASS(UpdateTextMessageRequest)

} // namespace client_server_protocol
