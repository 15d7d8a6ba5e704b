/*
 * Tests six server option records: their exact byte forms, round-trips of null records, reads of
 * empty, truncated or mistyped bytes, default values and text forms. expectByteForm checks a
 * record's bytes against a hex string, reads that string back, and reads it again with an extra
 * item appended, all with no log line. Failed reads must give the null record and at most one
 * critical line, which names the first item that could not be read. Text forms must show passwords
 * and private keys only as lengths.
 */
#include "server_options/DirectoryServerOptions.h"
#include "server_options/PushNotificationOptions.h"
#include "server_options/SelfSignedSslCertificateOptions.h"
#include "server_options/ServerSslOptions.h"
#include "server_options/SmtpServerOptions.h"
#include "server_options/UserSelfRegistrationOptions.h"

#include "EntityTestSupport.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The byte forms below were written out by hand from the item layout
// (tag byte, little-endian payload), not produced by the code under test.
template <typename R> void expectByteForm(const R& record, const char* expectedHex)
{
    LogCapture log;
    // Both sides become spaced uppercase hex, so a mismatch shows up byte by byte in the failure
    // output.
    EXPECT_EQ(
        record.toByteArray().toHex(' ').toUpper(), QByteArray::fromHex(expectedHex).toHex(' ').toUpper());
    // Reading the hand-written bytes must give a record equal to the one that was written.
    EXPECT_EQ(R::fromByteArray(QByteArray::fromHex(expectedHex)), record);
    // A trailing extra item is not looked at.
    EXPECT_EQ(
        R::fromByteArray(QByteArray::fromHex(expectedHex) + QByteArray::fromHex("06 01 00 00 00")), record);
    EXPECT_TRUE(log.texts().isEmpty()) << log.texts().join('\n').toStdString();
}

// A mapping with only the FirstName attribute set, to "gn", so its blob differs from an empty
// mapping in one entry.
DirectoryFieldMapping firstNameMapping()
{
    DirectoryFieldMapping mapping;
    mapping.setAttrName(UserPropertyKey::FirstName, "gn");
    return mapping;
}

TEST(ServerOptionsTest, GoldenByteForms)
{
    expectByteForm(PushNotificationOptions(true), "01 01");
    expectByteForm(UserSelfRegistrationOptions(true, false), "01 01 01 00");
    expectByteForm(ServerSslOptions(true, "C", "K", "pw"),
        "01 01 1A 01 00 00 00 43 1A 01 00 00 00 4B 1A 02 00 00 00 70 77");
    expectByteForm(SmtpServerOptions("h", 587, "u", "p", "s@x", "S", true, false),
        "1A 01 00 00 00 68 05 4B 02 1A 01 00 00 00 75 1A 01 00 00 00 70 1A 03 00 00 00 73 40 78 "
        "1A 01 00 00 00 53 01 01 01 00");
    expectByteForm(SelfSignedSslCertificateOptions("AB", "CD"), "18 02 00 00 00 41 42 18 02 00 00 00 43 44");
    // The field mapping is the last item, written as a nested blob; the truncation tests further
    // down rely on it coming last.
    expectByteForm(DirectoryServerOptions(true, HostPort("ldap", 636), true, "cn=a", "pw", "dc=x", "uid",
                       true, 3600000, firstNameMapping()),
        "01 01 1A 04 00 00 00 6C 64 61 70 05 7C 02 01 01 1A 04 00 00 00 63 6E 3D 61 1A 02 00 00 00 70 77 "
        "1A 04 00 00 00 64 63 3D 78 1A 03 00 00 00 75 69 64 01 01 08 80 EE 36 00 00 00 00 00 "
        "18 72 00 00 00 04 01 00 1A 00 00 00 00 04 02 00 1A 02 00 00 00 67 6E 04 03 00 1A 00 00 00 00 "
        "04 04 00 1A 00 00 00 00 04 05 00 1A 00 00 00 00 04 06 00 1A 00 00 00 00 04 07 00 1A 00 00 00 00 "
        "04 08 00 1A 00 00 00 00 04 09 00 1A 00 00 00 00 04 0A 00 1A 00 00 00 00 04 0B 00 1A 00 00 00 00 "
        "04 0C 00 1A 00 00 00 00 04 0D 00 1A 00 00 00 00 04 11 00 1A 00 00 00 00");
}

// Two records write empty bytes for their null value and read them back as
// null; the other four write their full lists, so their null values come back
// as records with empty members.
TEST(ServerOptionsTest, NullRecordsRoundTrip)
{
    LogCapture log;
    // The directory and self-signed records write nothing for their null value and read empty
    // bytes back as null.
    EXPECT_TRUE(DirectoryServerOptions().toByteArray().isEmpty());
    EXPECT_TRUE(DirectoryServerOptions::fromByteArray(DirectoryServerOptions().toByteArray()).isNull());
    EXPECT_TRUE(SelfSignedSslCertificateOptions().toByteArray().isEmpty());
    EXPECT_TRUE(SelfSignedSslCertificateOptions::fromByteArray(QByteArray()).isNull());

    // The push options null record writes its flag as false and reads back as a non-null record
    // with push notifications off.
    EXPECT_EQ(PushNotificationOptions().toByteArray(), QByteArray::fromHex("01 00"));
    EXPECT_EQ(PushNotificationOptions::fromByteArray(PushNotificationOptions().toByteArray()),
        PushNotificationOptions(false));
    EXPECT_EQ(UserSelfRegistrationOptions::fromByteArray(UserSelfRegistrationOptions().toByteArray()),
        UserSelfRegistrationOptions(false, false));
    EXPECT_EQ(ServerSslOptions::fromByteArray(ServerSslOptions().toByteArray()),
        ServerSslOptions(false, QString(), QString(), QString()));
    // The null SMTP record writes empty strings, port 0 and two false flags, so reading it gives a
    // non-null record with those values.
    EXPECT_EQ(SmtpServerOptions().toByteArray(),
        QByteArray::fromHex("1A 00 00 00 00 05 00 00 1A 00 00 00 00 1A 00 00 00 00 1A 00 00 00 00 1A 00 00 "
                            "00 00 01 00 01 00"));
    const SmtpServerOptions smtp = SmtpServerOptions::fromByteArray(SmtpServerOptions().toByteArray());
    EXPECT_FALSE(smtp.isNull());
    EXPECT_EQ(
        smtp, SmtpServerOptions(QString(), 0, QString(), QString(), QString(), QString(), false, false));
    EXPECT_TRUE(log.texts().isEmpty());

    // A null host and port write an empty host and port 0 and read back as a
    // non-null HostPort.
    const DirectoryServerOptions noHost(
        true, HostPort(), false, "", "", "", "", false, 0, DirectoryFieldMapping());
    // The host reads back empty and the port 0, yet the HostPort is not null.
    const DirectoryServerOptions read = DirectoryServerOptions::fromByteArray(noHost.toByteArray());
    EXPECT_FALSE(read.isNull());
    EXPECT_FALSE(read.hostPort().isNull());
    EXPECT_EQ(read.hostPort().host(), QString());
    EXPECT_EQ(read.hostPort().port(), 0);
}

TEST(ServerOptionsTest, FailedReadsGiveTheNullRecordAndOneLine)
{
    struct Case
    {
        const char* what;
        std::function<bool()> readIsNull;
        QStringList criticalLines;
    };
    // The lambdas capture these locals by reference and run only inside the loop below, while the
    // locals still exist.
    const QByteArray empty;
    const QByteArray truncated = QByteArray::fromHex("01");
    // Directory and self-signed options read empty bytes as null without logging, while the other
    // four need their first item and log index 0. A one-byte input is no complete ArgList for
    // either nested-list record.
    const QList<Case> cases = {
        { "empty directory", [&] { return DirectoryServerOptions::fromByteArray(empty).isNull(); }, {} },
        { "empty self-signed", [&] { return SelfSignedSslCertificateOptions::fromByteArray(empty).isNull(); },
            {} },
        { "empty push", [&] { return PushNotificationOptions::fromByteArray(empty).isNull(); },
            { "\"Cannot read bool by index 0\"" } },
        { "empty ssl", [&] { return ServerSslOptions::fromByteArray(empty).isNull(); },
            { "\"Cannot read bool by index 0\"" } },
        { "empty self-registration",
            [&] { return UserSelfRegistrationOptions::fromByteArray(empty).isNull(); },
            { "\"Cannot read bool by index 0\"" } },
        { "empty smtp", [&] { return SmtpServerOptions::fromByteArray(empty).isNull(); },
            { "\"Cannot read QString by index 0\"" } },
        { "smtp port as qint32",
            [&] {
                // The port is stored as a qint32, but the reader wants a quint16, so item 1 fails.
                return SmtpServerOptions::fromByteArray(
                    QByteArray::fromHex("1A 01 00 00 00 68 06 4B 02 00 00"))
                    .isNull();
            },
            { "\"Cannot read quint16 by index 1\"" } },
        { "truncated directory", [&] { return DirectoryServerOptions::fromByteArray(truncated).isNull(); },
            { "\"Cannot create ArgList from QByteArray\"" } },
        { "truncated self-signed",
            [&] { return SelfSignedSslCertificateOptions::fromByteArray(truncated).isNull(); },
            { "\"Cannot create ArgList from QByteArray\"" } },
        { "directory missing its mapping",
            [&] {
                // Starts from the default record's bytes and cuts them at the first 0x18 byte; the
                // expected line shows the read then fails at index 10.
                QByteArray bytes = DirectoryServerOptions::defaultValue().toByteArray();
                bytes.truncate(bytes.indexOf(char(0x18)));
                return DirectoryServerOptions::fromByteArray(bytes).isNull();
            },
            { "\"Cannot read QByteArray by index 10\"" } },
        { "self-signed with a string",
            [&] {
                // The first item is a string where a byte array is expected, so item 0 fails.
                return SelfSignedSslCertificateOptions::fromByteArray(
                    QByteArray::fromHex("1A 00 00 00 00 18 00 00 00 00"))
                    .isNull();
            },
            { "\"Cannot read QByteArray by index 0\"" } },
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_TRUE(c.readIsNull()) << c.what;
        EXPECT_EQ(log.texts(QtCriticalMsg), c.criticalLines) << c.what;
    }
}

TEST(ServerOptionsTest, BadMappingBlobFallsBackWithoutFailingTheRecord)
{
    const DirectoryServerOptions options(
        true, HostPort("h", 1), true, "", "", "", "", false, 5, firstNameMapping());
    QByteArray bytes = options.toByteArray();
    // Cuts off the mapping blob and the five bytes before it, so the replacement appended next
    // takes the mapping's place.
    const qsizetype mappingItem = bytes.size() - options.fieldMapping().toByteArray().size() - 5;
    bytes.truncate(mappingItem);
    bytes += QByteArray::fromHex("18 02 00 00 00 04 02"); // a mapping blob that is no ArgList
    LogCapture log;
    // The record still reads: only the mapping falls back, to DirectoryFieldMapping() rather than
    // its defaultValue(), while other fields such as the interval of 5 survive. The one critical
    // line comes from the nested ArgList.
    const DirectoryServerOptions read = DirectoryServerOptions::fromByteArray(bytes);
    EXPECT_FALSE(read.isNull());
    EXPECT_EQ(read.fieldMapping(), DirectoryFieldMapping());
    EXPECT_EQ(read.userSyncIntervalInMillis(), 5);
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { "\"Cannot create ArgList from QByteArray\"" });
}

TEST(ServerOptionsTest, DefaultValues)
{
    // The default has push notifications on, unlike the null record, which reads back with them
    // off.
    EXPECT_TRUE(PushNotificationOptions::defaultValue().isPushNotificationsEnabled());
    EXPECT_FALSE(PushNotificationOptions::defaultValue().isNull());
    EXPECT_EQ(SmtpServerOptions::defaultValue().smtpServerPort(), 587);
    EXPECT_FALSE(UserSelfRegistrationOptions::defaultValue().isNull());
    EXPECT_FALSE(UserSelfRegistrationOptions::defaultValue().isUserSelfRegistrationEnabled());
    EXPECT_FALSE(ServerSslOptions::defaultValue().isNull());
    EXPECT_FALSE(ServerSslOptions::defaultValue().isUseCaCertificateForSsl());

    // defaultValue() returns a reference, and the address check at the end shows each call returns
    // the same object.
    const DirectoryServerOptions& directory = DirectoryServerOptions::defaultValue();
    EXPECT_FALSE(directory.isNull());
    EXPECT_FALSE(directory.isDirectoryServerEnabled());
    EXPECT_FALSE(directory.hostPort().isNull());
    EXPECT_EQ(directory.hostPort().port(), 636);
    EXPECT_TRUE(directory.isSslEnabled());
    EXPECT_TRUE(directory.isUserSyncEnabled());
    EXPECT_EQ(directory.userSyncIntervalInMillis(), 3600000);
    EXPECT_EQ(directory.fieldMapping(), DirectoryFieldMapping::defaultValue());
    EXPECT_EQ(&DirectoryServerOptions::defaultValue(), &directory);
}

// These texts reach the debug log: passwords and private keys show as their
// lengths, never as stored.
TEST(ServerOptionsTest, TextFormsHideSecrets)
{
    struct Case
    {
        QString text;
        QString expected;
    };
    // Each password or key is the word "secret" or starts with it, so the check below fails on any
    // leak. "secret-key" shows as size 10 and "secret" as size 6.
    const QList<Case> cases = {
        { PushNotificationOptions().toString(), "PushNotificationOptions[Null]" },
        { PushNotificationOptions(true).toString(),
            "PushNotificationOptions[m_isPushNotificationsEnabled=true]" },
        { UserSelfRegistrationOptions(true, false).toString(),
            "UserSelfRegistrationOptions[m_isUserSelfRegistrationEnabled=true, "
            "m_isEmailVerificationRequired=false]" },
        { ServerSslOptions(true, "CERT", "secret-key", "secret").toString(),
            "ServerSslOptions[m_isUseCaCertificateForSsl=true, m_caCertificateInPem=CERT, "
            "m_caCertificatePrivateKey.size()=10, m_privateKeyPassword.size()=6]" },
        { SmtpServerOptions("h", 587, "u", "secret", "s@x", "S", true, false).toString(),
            "SmtpServerOptions[m_smtpServerHost=h, m_smtpServerPort=587, m_userName=u, m_password.size()=6, "
            "m_senderEmail=s@x, m_senderDisplayName=S, m_useSmtpsProtocol=true, "
            "m_isUnencryptedSmtpConnectionAllowed=false]" },
        { SmtpServerOptions().toString(), "SmtpServerOptions[Null]" },
        { SelfSignedSslCertificateOptions("AB", "secret").toString(),
            "SelfSignedSslCertificateOptions[m_caCertificateInPem.size()=2, m_privateKeyInPem.size()=6]" },
        { SelfSignedSslCertificateOptions().toString(), "SelfSignedSslCertificateOptions[Null]" },
        { DirectoryServerOptions(true, HostPort("ldap", 636), true, "cn=a", "secret", "dc=x", "uid", true,
              60000, firstNameMapping())
                .toString(),
            "DirectoryServerOptions[m_isDirectoryServerEnabled=true, m_hostPort=HostPort[m_host=ldap, "
            "m_port=636], "
            "m_isSslEnabled=true, m_adminDn=cn=a, m_adminPassword.size()=6, m_baseDnForUserAuth=dc=x, "
            "m_attrNameForUserAuth=uid, m_isUserSyncEnabled=true, m_userSyncIntervalInMillis=60000, "
            "m_fieldMapping="
                + firstNameMapping().toString() + "]" },
        { DirectoryServerOptions().toString(), "DirectoryServerOptions[Null]" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, c.expected);
        // A text may give a secret's length but never the secret itself.
        EXPECT_FALSE(c.text.contains("secret")) << c.text.toStdString();
    }
}

} // namespace
