#pragma once

#include <QMetaType>
#include <QString>

// How the connection to the SMTP server starts: plain TCP upgraded with
// STARTTLS, or TLS from the first byte.
enum class SmtpProtocol : qint32
{
    Smtp = 0,
    Smtps = 1,
};

// Where and how an SmtpClient sends: server, credentials (authentication
// always takes place) and whether a plain connection may carry them. Null by
// default; every constructor gives a non-null value.
class SmtpClientConfig
{
public:
    SmtpClientConfig() = default;
    SmtpClientConfig(SmtpProtocol protocol, const QString& host, quint16 port, const QString& userName,
        const QString& password, bool isUnencryptedConnectionAllowed);
    // Smtp with STARTTLS required: what the server's own mail uses.
    SmtpClientConfig(const QString& host, quint16 port, const QString& userName, const QString& password);

    bool isNull() const { return m_isNull; }
    SmtpProtocol protocol() const { return m_protocol; }
    // The server's host name; also the argument of EHLO.
    const QString& host() const { return m_host; }
    quint16 port() const { return m_port; }
    const QString& userName() const { return m_userName; }
    const QString& password() const { return m_password; }
    // With Smtp: authenticate on the plain connection when true, require
    // STARTTLS when false. Without effect for Smtps.
    bool isUnencryptedConnectionAllowed() const { return m_isUnencryptedConnectionAllowed; }

    // The password is never printed.
    QString toString() const;

    bool operator==(const SmtpClientConfig& other) const = default;

private:
    bool m_isNull = true;
    SmtpProtocol m_protocol = SmtpProtocol::Smtp;
    QString m_host;
    quint16 m_port = 0;
    QString m_userName;
    QString m_password;
    bool m_isUnencryptedConnectionAllowed = false;
};

Q_DECLARE_METATYPE(SmtpClientConfig)
