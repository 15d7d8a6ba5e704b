/*
 * Serialises the CA-certificate switch and three strings as ArgList items in a fixed order, and
 * fromByteArray reads them back in that same order. There is no empty-bytes shortcut. The null
 * record writes a full list of false and empty strings, which reads back as a non-null record that
 * compares equal to defaultValue.
 */
#include "server_options/ServerSslOptions.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

// Records built here are non-null. This includes defaultValue, whose fields are all off or empty.
ServerSslOptions::ServerSslOptions(bool isUseCaCertificateForSsl, const QString& caCertificateInPem,
    const QString& caCertificatePrivateKey, const QString& privateKeyPassword)
    : m_isNull(false)
    , m_isUseCaCertificateForSsl(isUseCaCertificateForSsl)
    , m_caCertificateInPem(caCertificateInPem)
    , m_caCertificatePrivateKey(caCertificatePrivateKey)
    , m_privateKeyPassword(privateKeyPassword)
{
}

const ServerSslOptions& ServerSslOptions::defaultValue()
{
    // Built once, on the first call.
    static const ServerSslOptions value(false, QString(), QString(), QString());
    return value;
}

ServerSslOptions ServerSslOptions::fromByteArray(const QByteArray& bytes)
{
    // Empty or short bytes go straight to the reader, and a failed read ends in the null record
    // below.
    ArgReader reader(bytes);
    const bool isUseCaCertificateForSsl = reader.readBool();
    const QString caCertificateInPem = reader.readString();
    const QString caCertificatePrivateKey = reader.readString();
    const QString privateKeyPassword = reader.readString();
    // The check happens once, after all four reads. A partial read never yields a record.
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return ServerSslOptions();
    }
    return ServerSslOptions(
        isUseCaCertificateForSsl, caCertificateInPem, caCertificatePrivateKey, privateKeyPassword);
}

QByteArray ServerSslOptions::toByteArray() const
{
    ArgList args;
    // The order here must match the reads in fromByteArray, since items are found only by
    // position.
    args.append(m_isUseCaCertificateForSsl);
    args.append(m_caCertificateInPem);
    args.append(m_caCertificatePrivateKey);
    args.append(m_privateKeyPassword);
    return args.toByteArray();
}

QString ServerSslOptions::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName("ServerSslOptions::toString"));
    builder.add("m_isNull", m_isNull);
    builder.add("m_isUseCaCertificateForSsl", m_isUseCaCertificateForSsl);
    // The certificate text is logged in full, unlike the private key and password below.
    builder.add("m_caCertificateInPem", m_caCertificateInPem);
    // For the key and its password, only their lengths are logged.
    builder.add("m_caCertificatePrivateKey.size()", QString::number(m_caCertificatePrivateKey.size()));
    builder.add("m_privateKeyPassword.size()", QString::number(m_privateKeyPassword.size()));
    return builder.toString();
}
