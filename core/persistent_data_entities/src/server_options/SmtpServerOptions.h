#pragma once

#include <QByteArray>
#include <QString>

// The SMTP server through which the server sends verification and test
// e-mails, with the account it signs in with.
class SmtpServerOptions
{
public:
    // The null record.
    SmtpServerOptions() = default;
    SmtpServerOptions(const QString& smtpServerHost, quint16 smtpServerPort, const QString& userName,
        const QString& password, const QString& senderEmail, const QString& senderDisplayName,
        bool useSmtpsProtocol, bool isUnencryptedSmtpConnectionAllowed);

    // Port 587, everything else empty or off.
    static const SmtpServerOptions& defaultValue();

    // Reads the list (string host, quint16 port, string user, string password,
    // string sender e-mail, string sender name, bool SMTPS, bool unencrypted
    // allowed). Any failed read logs the reader's error (critical) and gives
    // the null record.
    static SmtpServerOptions fromByteArray(const QByteArray& bytes);
    // Always the full list, also for the null record.
    QByteArray toByteArray() const;
    // The password shows as its length only: this text goes to the log.
    QString toString() const;

    bool isNull() const { return m_isNull; }
    const QString& smtpServerHost() const { return m_smtpServerHost; }
    quint16 smtpServerPort() const { return m_smtpServerPort; }
    const QString& userName() const { return m_userName; }
    const QString& password() const { return m_password; }
    const QString& senderEmail() const { return m_senderEmail; }
    const QString& senderDisplayName() const { return m_senderDisplayName; }
    bool useSmtpsProtocol() const { return m_useSmtpsProtocol; }
    bool isUnencryptedSmtpConnectionAllowed() const { return m_isUnencryptedSmtpConnectionAllowed; }

    friend bool operator==(const SmtpServerOptions&, const SmtpServerOptions&) = default;

private:
    bool m_isNull = true;
    QString m_smtpServerHost;
    quint16 m_smtpServerPort = 0;
    QString m_userName;
    QString m_password;
    QString m_senderEmail;
    QString m_senderDisplayName;
    bool m_useSmtpsProtocol = false;
    bool m_isUnencryptedSmtpConnectionAllowed = false;
};
