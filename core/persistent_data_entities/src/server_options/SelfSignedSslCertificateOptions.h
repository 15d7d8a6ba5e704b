#pragma once

#include <QByteArray>
#include <QString>

// The self-signed certificate the server generated for itself and its
// private key, both PEM bytes. The null record means that none has been
// generated yet, so there is no default value.
class SelfSignedSslCertificateOptions
{
public:
    // The null record.
    SelfSignedSslCertificateOptions() = default;
    SelfSignedSslCertificateOptions(const QByteArray& caCertificateInPem, const QByteArray& privateKeyInPem);

    // Empty bytes give the null record silently; otherwise reads the list
    // (bytes, bytes), and any failed read logs the reader's error (critical)
    // and gives the null record.
    static SelfSignedSslCertificateOptions fromByteArray(const QByteArray& bytes);
    // The null record writes empty bytes, so it reads back null.
    QByteArray toByteArray() const;
    // Sizes only.
    QString toString() const;

    bool isNull() const { return m_isNull; }
    const QByteArray& caCertificateInPem() const { return m_caCertificateInPem; }
    const QByteArray& privateKeyInPem() const { return m_privateKeyInPem; }

    friend bool operator==(const SelfSignedSslCertificateOptions&, const SelfSignedSslCertificateOptions&)
        = default;

private:
    bool m_isNull = true;
    QByteArray m_caCertificateInPem;
    QByteArray m_privateKeyInPem;
};
