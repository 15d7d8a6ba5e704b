/*
 * Pairs a message with the caller's tag as a non-null queue entry, taking both as given. Even a
 * null message with an empty tag makes a non-null entry.
 */
#include "QueuedMailMessage.h"

#include "prime/ToStringBuilder.h"

QueuedMailMessage::QueuedMailMessage(const MailMessage& mailMessage, const QString& mailTag)
    : m_isNull(false)
    , m_mailMessage(mailMessage)
    , m_mailTag(mailTag)
{
}

QString QueuedMailMessage::toString() const
{
    ToStringBuilder builder(QStringLiteral("QueuedMailMessage"));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_mailMessage.toString()"), m_mailMessage.toString());
    builder.add(QStringLiteral("m_mailTag"), m_mailTag);
    return builder.toString();
}
