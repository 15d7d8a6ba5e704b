#pragma once

#include "MailAddress.h"
#include "MailAttachment.h"

#include <QList>
#include <QMetaType>
#include <QString>

// The format of a message's text part. Any value other than Html is sent as
// plain text.
enum class MailBodyFormat : qint32
{
    PlainText = 0,
    Html = 1,
};

// One e-mail: sender, recipients (envelope and headers alike), subject, the
// text part and attachments. Null by default; the constructor gives a
// non-null message without attachments.
class MailMessage
{
public:
    MailMessage() = default;
    MailMessage(const MailAddress& sender, const QList<MailAddress>& recipients, const QString& subject,
        const QString& body, MailBodyFormat bodyFormat);

    void addAttachment(const MailAttachment& attachment);

    bool isNull() const { return m_isNull; }
    const MailAddress& sender() const { return m_sender; }
    const QList<MailAddress>& recipients() const { return m_recipients; }
    const QString& subject() const { return m_subject; }
    const QString& body() const { return m_body; }
    MailBodyFormat bodyFormat() const { return m_bodyFormat; }
    const QList<MailAttachment>& attachments() const { return m_attachments; }

    // The body is printed as its length.
    QString toString() const;

    bool operator==(const MailMessage& other) const = default;

private:
    bool m_isNull = true;
    MailAddress m_sender;
    QList<MailAddress> m_recipients;
    QString m_subject;
    QString m_body;
    MailBodyFormat m_bodyFormat = MailBodyFormat::PlainText;
    QList<MailAttachment> m_attachments;
};

Q_DECLARE_METATYPE(MailMessage)
