#pragma once

#include "MailMessage.h"

#include <QMetaType>
#include <QString>

// One entry of an SmtpClient's queue: a message and the caller's tag for it.
// The null value (null message, empty tag) means "no message".
class QueuedMailMessage
{
public:
    QueuedMailMessage() = default;
    QueuedMailMessage(const MailMessage& mailMessage, const QString& mailTag);

    bool isNull() const { return m_isNull; }
    const MailMessage& mailMessage() const { return m_mailMessage; }
    const QString& mailTag() const { return m_mailTag; }

    QString toString() const;

    bool operator==(const QueuedMailMessage& other) const = default;

private:
    bool m_isNull = true;
    MailMessage m_mailMessage;
    QString m_mailTag;
};

Q_DECLARE_METATYPE(QueuedMailMessage)
