#include "SslErrorUtil.h"
#include "Ipv4Address.h"
#include "SslSocketLogger.h"

#include "LogCapture.h"

#include <QPointer>
#include <QSslSocket>

#include <gtest/gtest.h>

namespace {

TEST(SslErrorUtilTest, NamesFollowTheFrameworksEnumerators)
{
    const struct
    {
        int code;
        const char* name;
    } cases[] = {
        { -1, "UnspecifiedError" },
        { 0, "NoError" },
        { 1, "UnableToGetIssuerCertificate" },
        { 9, "SelfSignedCertificate" },
        { QSslError::HostNameMismatch, "HostNameMismatch" },
        { QSslError::OcspSigRequred, "OcspSigRequred" },
        { QSslError::OcspStatusUnknown, "OcspStatusUnknown" },
        // Outside the list (but within what the enumeration can hold): the number.
        { 37, "37" },
        { -2, "-2" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SslErrorUtil::sslErrorName(QSslError::SslError(c.code)), QString(c.name)) << c.code;
    }
}

TEST(SslErrorUtilTest, ErrorListTexts)
{
    const QSslError mismatch(QSslError::HostNameMismatch);
    const QSslError expired(QSslError::CertificateExpired);
    const QString mismatchText
        = "QSslError[error=HostNameMismatch, errorString=" + mismatch.errorString() + "]";
    EXPECT_FALSE(mismatch.errorString().isEmpty());
    EXPECT_EQ(SslErrorUtil::toString(mismatch), mismatchText);
    EXPECT_EQ(SslErrorUtil::toString(QList<QSslError>()), "{}");
    EXPECT_EQ(SslErrorUtil::toString(QList<QSslError> { mismatch }), "{" + mismatchText + "}");
    EXPECT_EQ(SslErrorUtil::toString(QList<QSslError> { mismatch, expired }),
        "{" + mismatchText + ", QSslError[error=CertificateExpired, errorString=" + expired.errorString()
            + "]}");
}

TEST(Ipv4AddressTest, MostSignificantByteFirst)
{
    const struct
    {
        quint32 address;
        const char* text;
    } cases[] = {
        { 0, "0.0.0.0" },
        { 0xC0A80001, "192.168.0.1" },
        { 0x7F000001, "127.0.0.1" },
        { 0x0A00FF05, "10.0.255.5" },
        { 0xFFFFFFFF, "255.255.255.255" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ipV4AddressToString(c.address), QString(c.text));
    }
}

TEST(SslSocketLoggerTest, LogsEveryTlsDiagnosticAndDiesWithItsSocket)
{
    auto* socket = new QSslSocket();
    QPointer<SslSocketLogger> logger = new SslSocketLogger(socket);
    EXPECT_EQ(logger->parent(), socket);

    const QSslError mismatch(QSslError::HostNameMismatch);
    const QSslError expired(QSslError::CertificateExpired);
    LogCapture log;
    emit socket->peerVerifyError(mismatch);
    emit socket->sslErrors({ expired, mismatch });
    QSslPreSharedKeyAuthenticator authenticator;
    authenticator.setIdentity("untouched");
    emit socket->preSharedKeyAuthenticationRequired(&authenticator);

    const QString quotedMismatch = '"' + mismatch.errorString() + '"';
    EXPECT_EQ(log.texts(QtDebugMsg),
        QStringList({ quotedMismatch, '"' + expired.errorString() + '"', quotedMismatch,
            "SslSocketLogger::onPreSharedKeyAuthenticationRequired" }));
    EXPECT_EQ(authenticator.identity(), QByteArray("untouched"));
    EXPECT_TRUE(authenticator.preSharedKey().isEmpty());

    delete socket;
    EXPECT_TRUE(logger.isNull());
}

} // namespace
