#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

// A file sent with a mail message. Null unless both the data and the file
// name are non-empty; null attachments are left out of the message.
class MailAttachment
{
public:
    MailAttachment() = default;
    // An empty content type becomes "application/octet-stream".
    MailAttachment(const QByteArray& data, const QString& fileName, const QString& contentType = QString());

    bool isNull() const { return m_isNull; }
    const QString& contentType() const { return m_contentType; }
    const QString& fileName() const { return m_fileName; }
    const QByteArray& data() const { return m_data; }

    // The data is printed as its size.
    QString toString() const;

    bool operator==(const MailAttachment& other) const = default;

private:
    bool m_isNull = true;
    QString m_contentType;
    QString m_fileName;
    QByteArray m_data;
};

Q_DECLARE_METATYPE(MailAttachment)
