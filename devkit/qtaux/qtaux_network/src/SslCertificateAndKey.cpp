/*
 * Builds the non-null certificate-and-key pair and compares pairs field by field, nullness
 * included, so two null values compare equal.
 */
#include "SslCertificateAndKey.h"

SslCertificateAndKey::SslCertificateAndKey(const QSslCertificate& certificate, const QSslKey& key)
    : m_isNull(false)
    , m_certificate(certificate)
    , m_key(key)
{
}

bool SslCertificateAndKey::operator==(const SslCertificateAndKey& other) const
{
    return m_isNull == other.m_isNull && m_certificate == other.m_certificate && m_key == other.m_key;
}
