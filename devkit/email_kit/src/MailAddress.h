#pragma once

#include <QMetaType>
#include <QString>

// An e-mail address with the name shown beside it. Null by default; the
// constructor gives a non-null value and checks nothing (SmtpClient::send
// refuses addresses that would break the SMTP dialogue).
class MailAddress
{
public:
    MailAddress() = default;
    MailAddress(const QString& emailAddress, const QString& displayName);

    bool isNull() const { return m_isNull; }
    const QString& emailAddress() const { return m_emailAddress; }
    const QString& displayName() const { return m_displayName; }

    QString toString() const;

    bool operator==(const MailAddress& other) const = default;

private:
    bool m_isNull = true;
    QString m_emailAddress;
    QString m_displayName;
};

Q_DECLARE_METATYPE(MailAddress)
