#pragma once

#include <QSslCertificate>
#include <QSslKey>

// A certificate and its private key, as SslCertificateUtil produces them. The
// default value is the null value: the failure result, with a null
// certificate and a null key.
class SslCertificateAndKey
{
public:
    SslCertificateAndKey() = default;
    SslCertificateAndKey(const QSslCertificate& certificate, const QSslKey& key);

    bool isNull() const { return m_isNull; }
    const QSslCertificate& certificate() const { return m_certificate; }
    const QSslKey& key() const { return m_key; }

    bool operator==(const SslCertificateAndKey& other) const;
    bool operator!=(const SslCertificateAndKey& other) const { return !(*this == other); }

private:
    bool m_isNull = true;
    QSslCertificate m_certificate;
    QSslKey m_key;
};
