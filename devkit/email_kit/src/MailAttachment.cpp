/*
 * Builds attachments, defaulting the content type, and prints them with the data shown only as its
 * size.
 */
#include "MailAttachment.h"

#include "prime/ToStringBuilder.h"

MailAttachment::MailAttachment(const QByteArray& data, const QString& fileName, const QString& contentType)
{
    // Both checks run before any field is set. A refused attachment therefore equals a default
    // one: MailAttachment(QByteArray(), "a.txt") == MailAttachment().
    if (data.isEmpty() || fileName.isEmpty()) {
        return;
    }
    m_isNull = false;
    m_contentType = contentType.isEmpty() ? QStringLiteral("application/octet-stream") : contentType;
    m_fileName = fileName;
    m_data = data;
}

QString MailAttachment::toString() const
{
    ToStringBuilder builder(QStringLiteral("MailAttachment"));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_contentType"), m_contentType);
    builder.add(QStringLiteral("m_fileName"), m_fileName);
    builder.add(QStringLiteral("m_data.size()"), m_data.size());
    return builder.toString();
}
