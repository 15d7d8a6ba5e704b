#include "SslCertificateUtil.h"

#include "NetworkTestSupport.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSysInfo>
#include <QUrl>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <openssl/err.h>

namespace {

using testing::Contains;
using testing::HasSubstr;
using testing::Not;

const QString Mismatch = QStringLiteral("The private key does not belong to the certificate.");
const QString Unusable = QStringLiteral("The certificate or its key cannot be used.");

PemPair ed25519Plain()
{
    return opensslPair("ed25519-plain", { "-newkey", "ed25519" });
}
PemPair ecPlain()
{
    return opensslPair("ec-plain", { "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1" });
}

struct LoadCase
{
    const char* name;
    std::function<QByteArray()> certificate;
    std::function<QByteArray()> key;
    QByteArray passPhrase;
    // Empty: the pair loads; otherwise a line the errors must hold (or "*"
    // for any OpenSSL line).
    QString expectedError;
};

void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.name;
}

class LoadCertificateAndKeyTest : public testing::TestWithParam<LoadCase>
{
};

TEST_P(LoadCertificateAndKeyTest, LoadsOnlyAMatchingReadablePair)
{
    const LoadCase& c = GetParam();
    const QByteArray certificatePem = c.certificate();
    const QByteArray keyPem = c.key();
    QStringList errors = { QStringLiteral("left over from an earlier call") };
    const SslCertificateAndKey result
        = SslCertificateUtil::loadCertificateAndKey(certificatePem, keyPem, c.passPhrase, &errors);

    if (c.expectedError.isEmpty()) {
        ASSERT_FALSE(result.isNull()) << errors.join("; ").toStdString();
        EXPECT_TRUE(errors.isEmpty());
        EXPECT_EQ(result.certificate(), QSslCertificate(certificatePem, QSsl::Pem));
        // The framework reads the same key from the tool's PEM on its own.
        const QSslKey expectedKey(
            keyPem, result.key().algorithm(), QSsl::Pem, QSsl::PrivateKey, c.passPhrase);
        ASSERT_FALSE(expectedKey.isNull());
        EXPECT_EQ(result.key(), expectedKey);
    } else {
        EXPECT_TRUE(result.isNull());
        EXPECT_EQ(result, SslCertificateAndKey());
        ASSERT_FALSE(errors.isEmpty());
        EXPECT_THAT(errors, Not(Contains(QStringLiteral("left over from an earlier call"))));
        if (c.expectedError != "*") {
            EXPECT_EQ(errors.first(), c.expectedError);
        }
    }
    // Whatever happened, no reason is left queued for a later report.
    EXPECT_EQ(ERR_peek_error(), 0UL);
}

INSTANTIATE_TEST_SUITE_P(Pairs, LoadCertificateAndKeyTest,
    testing::Values(LoadCase { "EncryptedKeyRightPassPhrase", [] { return encryptedRsaPair().certificate; },
                        [] { return encryptedRsaPair().key; }, "x", {} },
        LoadCase { "EncryptedKeyWrongPassPhrase", [] { return encryptedRsaPair().certificate; },
            [] { return encryptedRsaPair().key; }, "y", "*" },
        // No terminal prompt: an encrypted key without a pass phrase fails.
        LoadCase { "EncryptedKeyNoPassPhrase", [] { return encryptedRsaPair().certificate; },
            [] { return encryptedRsaPair().key; }, "", "*" },
        LoadCase { "PlainKey", [] { return plainRsaPair().certificate; }, [] { return plainRsaPair().key; },
            "", {} },
        LoadCase { "PlainKeyIgnoresPassPhrase", [] { return plainRsaPair().certificate; },
            [] { return plainRsaPair().key; }, "unused", {} },
        LoadCase {
            "EllipticCurveKey", [] { return ecPlain().certificate; }, [] { return ecPlain().key; }, "", {} },
        LoadCase { "KeyOfAnotherCertificate", [] { return plainRsaPair().certificate; },
            [] { return encryptedRsaPair().key; }, "x", Mismatch },
        LoadCase { "KeyTypeTheFrameworkCannotHold", [] { return ed25519Plain().certificate; },
            [] { return ed25519Plain().key; }, "", Unusable },
        LoadCase {
            "EmptyCertificate", [] { return QByteArray(); }, [] { return plainRsaPair().key; }, "", "*" },
        LoadCase { "CertificateOnlyNoKey", [] { return plainRsaPair().certificate; },
            [] { return QByteArray(); }, "", "*" },
        LoadCase { "KeyGivenAsCertificate", [] { return plainRsaPair().key; },
            [] { return plainRsaPair().key; }, "", "*" }),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST(SslCertificateUtilTest, StaleOpensslErrorsDoNotShowUpAmongOurs)
{
    ERR_raise(ERR_LIB_USER, 42);
    QStringList errors;
    EXPECT_TRUE(SslCertificateUtil::loadCertificateAndKey("junk", "junk", "", &errors).isNull());
    ASSERT_FALSE(errors.isEmpty());
    for (const QString& line : errors) {
        EXPECT_THAT(line.toStdString(), Not(HasSubstr("reason(42)")));
    }
    // Without an error list the reasons are dropped, not left queued.
    EXPECT_TRUE(SslCertificateUtil::loadCertificateAndKey("junk", "junk", "", nullptr).isNull());
    EXPECT_EQ(ERR_peek_error(), 0UL);
}

class SelfSignedCertificateTest : public testing::Test
{
protected:
    static QByteArray x509(const QStringList& options)
    {
        const QByteArray pem = sharedSelfSignedCertificate().certificate().toPem();
        const ToolResult result = runOpenssl(QStringList { "x509", "-noout" } + options, pem);
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        return result.out;
    }
};

// Name-checking clients (browsers among them) look for the server's name
// in the subjectAltName only: the certificate carries one, critical, and
// nothing else of version 3. Each name goes in once, as what it reads as: an
// address as an IP entry (an IPv4 one in 4 bytes), any other as a DNS entry
// in ASCII form. Subject and issuer name the host: clients that print the
// issuer (curl among them) refuse a certificate whose issuer is empty.
TEST_F(SelfSignedCertificateTest, OpensslReadsSerialOneSha384Rsa4096AndTheServersNames)
{
    ASSERT_FALSE(sharedSelfSignedCertificate().isNull());
    const std::string text = x509({ "-text" }).toStdString();
    EXPECT_THAT(text, HasSubstr("Version: 3 (0x2)"));
    EXPECT_THAT(text, HasSubstr("Serial Number: 1 (0x1)"));
    EXPECT_THAT(text, HasSubstr("Signature Algorithm: sha384WithRSAEncryption"));
    EXPECT_THAT(text, HasSubstr("Public-Key: (4096 bit)"));
    const QByteArray commonName = SslCertificateUtil::selfSignedCommonName();
    EXPECT_FALSE(commonName.isEmpty());
    EXPECT_EQ(x509({ "-subject", "-issuer", "-nameopt", "RFC2253" }),
        "subject=CN=" + commonName + "\nissuer=CN=" + commonName + "\n");
    const QByteArray extensions = x509({ "-ext",
        "subjectAltName,basicConstraints,keyUsage,"
        "extendedKeyUsage,subjectKeyIdentifier,"
        "authorityKeyIdentifier" });
    const QString hostName = QUrl::toAce(QSysInfo::machineHostName().toLower());
    ASSERT_FALSE(hostName.isEmpty());
    const QString hostEntry = hostName == "localhost" ? QString() : "DNS:" + hostName + ", ";
    EXPECT_EQ(
        QString::fromLatin1(commonName), hostName.size() <= 64 ? hostName : QStringLiteral("localhost"));
    EXPECT_EQ(QString::fromLatin1(extensions),
        "X509v3 Subject Alternative Name: critical\n    DNS:localhost, " + hostEntry
            + "IP Address:127.0.0.1, IP Address:0:0:0:0:0:0:0:1, IP Address:192.0.2.10, "
              "DNS:xn--bcher-kva.example, IP Address:0:0:0:0:0:FFFF:C000:207\n");
}

// The names for a server: the fixed ones, then the listen address unless it
// stands for every address.
TEST(SslCertificateUtilTest, SelfSignedNamesAddASpecificListenAddressOnly)
{
    const QStringList fixed = { "localhost", QSysInfo::machineHostName(), "127.0.0.1", "::1" };
    const struct
    {
        const char* listenHost;
        QStringList added;
    } cases[] = {
        { "", {} },
        { "0.0.0.0", {} },
        { "::", {} },
        { "[::]", {} },
        { "192.0.2.10", { "192.0.2.10" } },
        { "[2001:db8::5]", { "2001:db8::5" } },
        { "127.0.0.1", { "127.0.0.1" } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SslCertificateUtil::selfSignedCertificateNames(c.listenHost), fixed + c.added)
            << c.listenHost;
    }
}

TEST_F(SelfSignedCertificateTest, ValidFromNowForExactly1095Days)
{
    const QSslCertificate& certificate = sharedSelfSignedCertificate().certificate();
    EXPECT_EQ(certificate.effectiveDate().secsTo(certificate.expiryDate()), 94608000);
    EXPECT_LE(certificate.effectiveDate(), QDateTime::currentDateTimeUtc());

    // The tool agrees on both ends.
    const QString dates = QString::fromLatin1(x509({ "-startdate", "-enddate" }));
    const QRegularExpression pattern(QStringLiteral("notBefore=(.*) GMT\nnotAfter=(.*) GMT\n"));
    const QRegularExpressionMatch match = pattern.match(dates);
    ASSERT_TRUE(match.hasMatch()) << dates.toStdString();
    const auto parse = [](QString text) {
        QDateTime time = QDateTime::fromString(text.simplified(), QStringLiteral("MMM d HH:mm:ss yyyy"));
        time.setTimeSpec(Qt::UTC);
        return time;
    };
    EXPECT_EQ(parse(match.captured(1)), certificate.effectiveDate());
    EXPECT_EQ(parse(match.captured(2)), certificate.expiryDate());
}

TEST_F(SelfSignedCertificateTest, KeyIsRsa4096AndBelongsToTheCertificate)
{
    const SslCertificateAndKey& made = sharedSelfSignedCertificate();
    EXPECT_EQ(made.key().algorithm(), QSsl::Rsa);
    EXPECT_EQ(made.key().type(), QSsl::PrivateKey);
    EXPECT_EQ(made.key().length(), 4096);
    // Reading our own output back passes the pairing check.
    QStringList errors;
    EXPECT_EQ(SslCertificateUtil::loadCertificateAndKey(
                  made.certificate().toPem(), made.key().toPem(), "", &errors),
        made)
        << errors.join("; ").toStdString();
}

} // namespace
