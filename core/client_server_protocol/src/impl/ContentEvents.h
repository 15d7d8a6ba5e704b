#pragma once

#include "NetworkMessage.h"
#include "NetworkMessageType.h"
#include "attachment/Attachment.h"
#include "impl/ArgListLogText.h"
#include "impl/AttachmentSerializer.h"
#include "impl/TextMessageSerializer.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "text_message/TextMessage.h"

#include <QDebug>

// The events that tell clients that a text message or an attachment was
// created, changed or deleted. The created and updated events of one kind
// have the same body; only the type id tells them apart.
namespace client_server_protocol_impl {

using client_server_protocol::NetworkMessageType;

// A text message in its protocol form: [ByteArray message (empty for the null
// message), ByteArray always empty]. The second item is written for the
// clients that expect it and never read.
template <typename Derived, NetworkMessageType::Value Type>
class TextMessageEvent : public client_server_protocol::NetworkMessage
{
public:
    // The null event: the null text message.
    TextMessageEvent()
        : NetworkMessage(Type, true)
    {
    }
    explicit TextMessageEvent(const TextMessage& textMessage)
        : NetworkMessage(Type, false)
        , m_textMessage(textMessage)
    {
    }

    const TextMessage& textMessage() const { return m_textMessage; }

    // Reads item 0 only. The null object after a "Wrong args:" line when it
    // is missing, no ByteArray, or no text message (after the message
    // reader's own line).
    static Derived fromArgs(const ArgList& args)
    {
        QByteArray bytes;
        TextMessage textMessage;
        if (!args.get(0, &bytes)
            || !client_server_protocol::TextMessageSerializer::fromByteArray(bytes, &textMessage)) {
            qCritical() << "Wrong args:" << ArgListLogText::of(args);
            return Derived();
        }
        return Derived(textMessage);
    }

    ArgList toArgs() const override
    {
        ArgList args;
        args.append(client_server_protocol::TextMessageSerializer::toByteArray(m_textMessage));
        args.append(QByteArray());
        return args;
    }

    QString toString() const override
    {
        ToStringBuilder builder(NetworkMessageType { Type }.name());
        builder.add(QStringLiteral("m_isNull"), m_isNull);
        builder.add(QStringLiteral("m_textMessage.toString()"), m_textMessage.toString());
        return builder.toString();
    }

private:
    TextMessage m_textMessage;
};

// An attachment in its protocol form: [ByteArray attachment (empty for the
// null attachment)].
template <typename Derived, NetworkMessageType::Value Type>
class AttachmentEvent : public client_server_protocol::NetworkMessage
{
public:
    // The null event: the null attachment.
    AttachmentEvent()
        : NetworkMessage(Type, true)
    {
    }
    explicit AttachmentEvent(const Attachment& attachment)
        : NetworkMessage(Type, false)
        , m_attachment(attachment)
    {
    }

    const Attachment& attachment() const { return m_attachment; }

    // Reads item 0 only. The null object after a "Wrong args:" line when it
    // is missing, no ByteArray, or no attachment (after the attachment
    // reader's own line).
    static Derived fromArgs(const ArgList& args)
    {
        QByteArray bytes;
        Attachment attachment;
        if (!args.get(0, &bytes)
            || !client_server_protocol::AttachmentSerializer::fromByteArray(bytes, &attachment)) {
            qCritical() << "Wrong args:" << ArgListLogText::of(args);
            return Derived();
        }
        return Derived(attachment);
    }

    ArgList toArgs() const override
    {
        ArgList args;
        args.append(client_server_protocol::AttachmentSerializer::toByteArray(m_attachment));
        return args;
    }

    QString toString() const override
    {
        ToStringBuilder builder(NetworkMessageType { Type }.name());
        builder.add(QStringLiteral("m_isNull"), m_isNull);
        builder.add(QStringLiteral("m_attachment.toString()"), m_attachment.toString());
        return builder.toString();
    }

private:
    Attachment m_attachment;
};

// The id of a deleted entity: [Int64 id]. `Derived` names the id for the text
// form in kIdLabel.
template <typename Derived, NetworkMessageType::Value Type>
class DeletedEntityEvent : public client_server_protocol::NetworkMessage
{
public:
    // The null event: id 0.
    DeletedEntityEvent()
        : NetworkMessage(Type, true)
    {
    }
    explicit DeletedEntityEvent(qint64 id)
        : NetworkMessage(Type, false)
        , m_id(id)
    {
    }

    // Reads item 0 only. The null object after a "Wrong args:" line when it
    // is missing or no Int64.
    static Derived fromArgs(const ArgList& args)
    {
        qint64 id = 0;
        if (!args.get(0, &id)) {
            qCritical() << "Wrong args:" << ArgListLogText::of(args);
            return Derived();
        }
        return Derived(id);
    }

    ArgList toArgs() const override
    {
        ArgList args;
        args.append(m_id);
        return args;
    }

    QString toString() const override
    {
        ToStringBuilder builder(NetworkMessageType { Type }.name());
        builder.add(QStringLiteral("m_isNull"), m_isNull);
        builder.add(QString::fromLatin1(Derived::kIdLabel), m_id);
        return builder.toString();
    }

protected:
    qint64 id() const { return m_id; }

private:
    qint64 m_id = 0;
};

} // namespace client_server_protocol_impl
