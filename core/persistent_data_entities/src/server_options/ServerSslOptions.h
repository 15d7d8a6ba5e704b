#pragma once

#include <QByteArray>
#include <QString>

// A certificate from a certification authority, its private key and the
// key's password, all PEM text, which the server uses for TLS instead of its
// self-signed certificate when m_isUseCaCertificateForSsl is set.
class ServerSslOptions
{
public:
    // The null record.
    ServerSslOptions() = default;
    ServerSslOptions(bool isUseCaCertificateForSsl, const QString& caCertificateInPem,
        const QString& caCertificatePrivateKey, const QString& privateKeyPassword);

    // Off, everything empty.
    static const ServerSslOptions& defaultValue();

    // Reads the list (bool, string, string, string). Any failed read logs the
    // reader's error (critical) and gives the null record.
    static ServerSslOptions fromByteArray(const QByteArray& bytes);
    // Always the full list, also for the null record.
    QByteArray toByteArray() const;
    // The private key and its password show as their lengths only: this text
    // goes to the log.
    QString toString() const;

    bool isNull() const { return m_isNull; }
    bool isUseCaCertificateForSsl() const { return m_isUseCaCertificateForSsl; }
    const QString& caCertificateInPem() const { return m_caCertificateInPem; }
    const QString& caCertificatePrivateKey() const { return m_caCertificatePrivateKey; }
    const QString& privateKeyPassword() const { return m_privateKeyPassword; }

    friend bool operator==(const ServerSslOptions&, const ServerSslOptions&) = default;

private:
    bool m_isNull = true;
    bool m_isUseCaCertificateForSsl = false;
    QString m_caCertificateInPem;
    QString m_caCertificatePrivateKey;
    QString m_privateKeyPassword;
};
