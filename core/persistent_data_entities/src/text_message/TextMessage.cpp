/*
 * Builds, compares and edits message values. Only the full constructor makes a non-null message;
 * hasSameIds compares the four identity numbers and ignores text, type, times and properties; the
 * clock-reading markAsModifiedBy forwards to the overload that takes a time, which holds the
 * logic; toString lists every field, with the properties through their own toString.
 */
#include "text_message/TextMessage.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

#include <QDateTime>

// The null flag is cleared whatever the numbers are, so even all-zero ids give a non-null message.
TextMessage::TextMessage(qint64 textMessageId, qint64 userId, qint64 roomId, qint64 parentTextMessageId,
    TextMessageType textMessageType, TextMarkupType textMarkupType, const QString& text,
    const TextMessageProperties& properties, qint64 createdUtcMillis, qint64 lastModifiedUtcMillis)
    : m_isNull(false)
    , m_textMessageId(textMessageId)
    , m_userId(userId)
    , m_roomId(roomId)
    , m_parentTextMessageId(parentTextMessageId)
    , m_textMessageType(textMessageType)
    , m_textMarkupType(textMarkupType)
    , m_text(text)
    , m_properties(properties)
    , m_createdUtcMillis(createdUtcMillis)
    , m_lastModifiedUtcMillis(lastModifiedUtcMillis)
{
}

// A stored message and its edited copy still match when only the text, type or times differ.
bool TextMessage::hasSameIds(const TextMessage& other) const
{
    return m_textMessageId == other.m_textMessageId && m_userId == other.m_userId
        && m_roomId == other.m_roomId && m_parentTextMessageId == other.m_parentTextMessageId;
}

void TextMessage::markAsModifiedBy(qint64 userId)
{
    // Milliseconds since the epoch, the same unit as the stored times.
    markAsModifiedBy(userId, QDateTime::currentMSecsSinceEpoch());
}

void TextMessage::markAsModifiedBy(qint64 userId, qint64 utcMillis)
{
    m_lastModifiedUtcMillis = utcMillis;
    // A fresh map replaces the old read timestamps completely: if users 3 and 5 had read it and
    // user 7 edits at time T, only {7: T} remains.
    TextMessageReadTimestamps readTimestamps;
    readTimestamps.insert(userId, utcMillis);
    m_properties.setTextMessageReadTimestamps(readTimestamps);
}

QString TextMessage::toString() const
{
    ToStringBuilder b(StringUtil::shortClassNameFromFullMethodName(QStringLiteral("TextMessage::toString")));
    b.add(QStringLiteral("m_isNull"), m_isNull);
    b.add(QStringLiteral("m_textMessageId"), m_textMessageId);
    b.add(QStringLiteral("m_userId"), m_userId);
    b.add(QStringLiteral("m_roomId"), m_roomId);
    b.add(QStringLiteral("m_parentTextMessageId"), m_parentTextMessageId);
    b.add(QStringLiteral("m_textMessageType.name()"), m_textMessageType.name());
    b.add(QStringLiteral("m_textMarkupType.name()"), m_textMarkupType.name());
    b.add(QStringLiteral("m_text"), m_text);
    b.add(QStringLiteral("m_properties.toString()"), m_properties.toString());
    b.add(QStringLiteral("m_createdUtcMillis"), m_createdUtcMillis);
    b.add(QStringLiteral("m_lastModifiedUtcMillis"), m_lastModifiedUtcMillis);
    return b.toString();
}
