#pragma once

#include "SmtpClientError.h"

#include <QAbstractSocket>
#include <QMetaType>
#include <QString>

namespace email_kit_impl {

// Why an SMTP connection ended, by kind: whether it is worth reconnecting,
// and what the client reports for its messages. Null when the connection
// ended without an error (or with the framework's unknown error).
class SmtpSocketError
{
public:
    enum Category : qint32
    {
        NetworkFailure = 1,
        EncryptionFailure = 2,
        ServerFailure = 3,
        AuthenticationFailure = 4,
        OtherFailure = 5,
    };

    SmtpSocketError() = default;
    explicit SmtpSocketError(Category category);

    // The category of a socket error: network troubles that may pass,
    // TLS failures, and everything else (host not found among them).
    static SmtpSocketError fromSocketError(QAbstractSocket::SocketError socketError);

    bool isNull() const { return m_isNull; }
    Category category() const { return Category(m_category); }
    // True for the null value and NetworkFailure: the socket reconnects.
    bool isRecoverable() const;
    // NoError for the null value; InconsistentStateError for a category
    // outside the list.
    SmtpClientError toSmtpClientError() const;

    QString toString() const;

    bool operator==(const SmtpSocketError& other) const = default;

private:
    bool m_isNull = true;
    qint32 m_category = 0;
};

} // namespace email_kit_impl

Q_DECLARE_METATYPE(email_kit_impl::SmtpSocketError)
