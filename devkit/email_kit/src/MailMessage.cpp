/*
 * Builds a non-null message from its parts; attachments are added afterwards one at a time.
 * toString prints recipients and attachments through their own toString.
 */
#include "MailMessage.h"

#include "prime/ToStringBuilder.h"

#include <QStringList>

MailMessage::MailMessage(const MailAddress& sender, const QList<MailAddress>& recipients,
    const QString& subject, const QString& body, MailBodyFormat bodyFormat)
    : m_isNull(false)
    , m_sender(sender)
    , m_recipients(recipients)
    , m_subject(subject)
    , m_body(body)
    , m_bodyFormat(bodyFormat)
{
}

// Appends as given, including null or duplicate attachments; nothing here filters them, and
// equality counts them.
void MailMessage::addAttachment(const MailAttachment& attachment)
{
    m_attachments.append(attachment);
}

QString MailMessage::toString() const
{
    // Joins each element's toString with ", " inside braces, so an empty list prints "{}".
    const auto list = [](const auto& values) {
        QStringList texts;
        for (const auto& value : values) {
            texts.append(value.toString());
        }
        return QLatin1Char('{') + texts.join(QStringLiteral(", ")) + QLatin1Char('}');
    };
    ToStringBuilder builder(QStringLiteral("MailMessage"));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_sender.toString()"), m_sender.toString());
    builder.add(QStringLiteral("m_recipients"), list(m_recipients));
    builder.add(QStringLiteral("m_subject"), m_subject);
    builder.add(QStringLiteral("m_body.size()"), m_body.size());
    // Printed as the enum's number, for example 1 for Html.
    builder.add(QStringLiteral("m_bodyFormat"), qint32(m_bodyFormat));
    builder.add(QStringLiteral("m_attachments"), list(m_attachments));
    return builder.toString();
}
