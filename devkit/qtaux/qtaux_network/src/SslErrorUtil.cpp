/*
 * Turns the framework's TLS errors into text for logs: an error's enumerator name, one error as a
 * ToStringBuilder record of that name and its message, and a list as those records joined inside
 * braces. sslErrorName indexes its name table by the enumerator's numeric value, so the table's
 * order must match the enum's declared values.
 */
#include "SslErrorUtil.h"

#include "prime/ToStringBuilder.h"

#include <QStringList>

QString SslErrorUtil::sslErrorName(QSslError::SslError error)
{
    // Spelled as the framework spells its enumerators ("OcspSigRequred" too).
    static const char* const names[] = {
        "NoError",
        "UnableToGetIssuerCertificate",
        "UnableToDecryptCertificateSignature",
        "UnableToDecodeIssuerPublicKey",
        "CertificateSignatureFailed",
        "CertificateNotYetValid",
        "CertificateExpired",
        "InvalidNotBeforeField",
        "InvalidNotAfterField",
        "SelfSignedCertificate",
        "SelfSignedCertificateInChain",
        "UnableToGetLocalIssuerCertificate",
        "UnableToVerifyFirstCertificate",
        "CertificateRevoked",
        "InvalidCaCertificate",
        "PathLengthExceeded",
        "InvalidPurpose",
        "CertificateUntrusted",
        "CertificateRejected",
        "SubjectIssuerMismatch",
        "AuthorityIssuerSerialNumberMismatch",
        "NoPeerCertificate",
        "HostNameMismatch",
        "NoSslSupport",
        "CertificateBlacklisted",
        "CertificateStatusUnknown",
        "OcspNoResponseFound",
        "OcspMalformedRequest",
        "OcspMalformedResponse",
        "OcspInternalError",
        "OcspTryLater",
        "OcspSigRequred",
        "OcspUnauthorized",
        "OcspResponseCannotBeTrusted",
        "OcspResponseCertIdUnknown",
        "OcspResponseExpired",
        "OcspStatusUnknown",
    };
    // The framework's UnspecifiedError is -1, outside the table, so it is handled before indexing.
    const int value = int(error);
    if (value == -1) {
        return QStringLiteral("UnspecifiedError");
    }
    // The table has 37 entries, for values 0 to 36; any other value prints as its number, so 40
    // gives "40".
    if (value >= 0 && value < int(std::size(names))) {
        return QString::fromLatin1(names[value]);
    }
    return QString::number(value);
}

QString SslErrorUtil::toString(const QSslError& error)
{
    ToStringBuilder builder(QStringLiteral("QSslError"));
    builder.add(QStringLiteral("error"), sslErrorName(error.error()));
    builder.add(QStringLiteral("errorString"), error.errorString());
    return builder.toString();
}

QString SslErrorUtil::toString(const QList<QSslError>& errors)
{
    QStringList texts;
    // Reserving one slot per error avoids regrowing the list while the records are appended.
    texts.reserve(errors.size());
    for (const QSslError& error : errors) {
        texts.append(toString(error));
    }
    // An empty list gives "{}".
    return QStringLiteral("{") + texts.join(QStringLiteral(", ")) + QStringLiteral("}");
}
