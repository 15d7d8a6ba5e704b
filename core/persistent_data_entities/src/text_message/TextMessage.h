#pragma once

#include "enums/TextMarkupType.h"
#include "enums/TextMessageType.h"
#include "text_message/TextMessageProperties.h"

#include <QString>

// One message in a room: a main-thread message, an issue, a meeting, or a
// comment in the discussion under a main-thread message. A plain copyable
// value; the default is the null message.
class TextMessage
{
public:
    // The null message.
    TextMessage() = default;
    TextMessage(qint64 textMessageId, qint64 userId, qint64 roomId, qint64 parentTextMessageId,
        TextMessageType textMessageType, TextMarkupType textMarkupType, const QString& text,
        const TextMessageProperties& properties, qint64 createdUtcMillis, qint64 lastModifiedUtcMillis);

    bool isNull() const { return m_isNull; }
    qint64 textMessageId() const { return m_textMessageId; }
    qint64 userId() const { return m_userId; }
    qint64 roomId() const { return m_roomId; }
    // The main-thread message this one comments on; 0 or less for none.
    qint64 parentTextMessageId() const { return m_parentTextMessageId; }
    TextMessageType textMessageType() const { return m_textMessageType; }
    TextMarkupType textMarkupType() const { return m_textMarkupType; }
    QString text() const { return m_text; }
    const TextMessageProperties& properties() const { return m_properties; }
    TextMessageProperties& properties() { return m_properties; }
    qint64 createdUtcMillis() const { return m_createdUtcMillis; }
    qint64 lastModifiedUtcMillis() const { return m_lastModifiedUtcMillis; }

    void setTextMessageType(TextMessageType type) { m_textMessageType = type; }
    void setTextMarkupType(TextMarkupType type) { m_textMarkupType = type; }
    void setLastModifiedUtcMillis(qint64 utcMillis) { m_lastModifiedUtcMillis = utcMillis; }
    void setProperties(const TextMessageProperties& properties) { m_properties = properties; }

    // Every member, the null flag, the properties and both times included.
    bool operator==(const TextMessage& other) const = default;

    // The same message id, author, room and parent.
    bool hasSameIds(const TextMessage& other) const;
    // A comment in a discussion rather than a main-thread message.
    bool isInDiscussion() const { return m_parentTextMessageId > 0; }
    static bool isValidTextMessageId(qint64 textMessageId) { return textMessageId > 0; }

    // An edit by `userId` now: the modification time becomes the current time
    // and, since the text changed, only the editor counts as having read it,
    // at that same time. The last-edited time is left to the caller.
    void markAsModifiedBy(qint64 userId);
    // As above with the time given.
    void markAsModifiedBy(qint64 userId, qint64 utcMillis);

    QString toString() const;

private:
    bool m_isNull = true;
    qint64 m_textMessageId = 0;
    qint64 m_userId = 0;
    qint64 m_roomId = 0;
    qint64 m_parentTextMessageId = 0;
    TextMessageType m_textMessageType = TextMessageType::Regular;
    TextMarkupType m_textMarkupType = TextMarkupType::TextPlain;
    QString m_text;
    TextMessageProperties m_properties;
    qint64 m_createdUtcMillis = 0;
    qint64 m_lastModifiedUtcMillis = 0;
};
