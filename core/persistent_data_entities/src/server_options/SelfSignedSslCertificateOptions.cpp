/*
 * Keeps the server's generated certificate and private key as two byte-array items of an ArgList.
 * The null record and empty bytes map onto each other in both directions, so "nothing generated
 * yet" survives a save and load as empty bytes. No defaultValue exists, so callers test isNull
 * rather than compare against a default.
 */
#include "server_options/SelfSignedSslCertificateOptions.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

// The result is non-null even when both PEM arrays are empty. It therefore stays distinct from the
// "not generated" null record.
SelfSignedSslCertificateOptions::SelfSignedSslCertificateOptions(
    const QByteArray& caCertificateInPem, const QByteArray& privateKeyInPem)
    : m_isNull(false)
    , m_caCertificateInPem(caCertificateInPem)
    , m_privateKeyInPem(privateKeyInPem)
{
}

SelfSignedSslCertificateOptions SelfSignedSslCertificateOptions::fromByteArray(const QByteArray& bytes)
{
    // Catching empty bytes before the reader keeps a stored null record from logging an error when
    // it is read.
    if (bytes.isEmpty())
        return SelfSignedSslCertificateOptions();
    ArgReader reader(bytes);
    const QByteArray caCertificateInPem = reader.readByteArray();
    const QByteArray privateKeyInPem = reader.readByteArray();
    // A failed read of either item discards both, so the record never pairs a certificate with no
    // key.
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return SelfSignedSslCertificateOptions();
    }
    return SelfSignedSslCertificateOptions(caCertificateInPem, privateKeyInPem);
}

QByteArray SelfSignedSslCertificateOptions::toByteArray() const
{
    // The null record writes nothing, which matches the empty-bytes check in fromByteArray.
    if (m_isNull)
        return QByteArray();
    ArgList args;
    args.append(m_caCertificateInPem);
    args.append(m_privateKeyInPem);
    return args.toByteArray();
}

QString SelfSignedSslCertificateOptions::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName("SelfSignedSslCertificateOptions::toString"));
    builder.add("m_isNull", m_isNull);
    // Only sizes are logged, so neither the certificate nor the key text reaches the log.
    builder.add("m_caCertificateInPem.size()", QString::number(m_caCertificateInPem.size()));
    builder.add("m_privateKeyInPem.size()", QString::number(m_privateKeyInPem.size()));
    return builder.toString();
}
