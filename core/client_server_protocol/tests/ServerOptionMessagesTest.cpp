#include "DirectoryServerOptionsChangedEvent.h"
#include "DirectoryServerOptionsRequest.h"
#include "DirectoryServerOptionsResponse.h"
#include "PushNotificationOptionsChangedEvent.h"
#include "PushNotificationOptionsRequest.h"
#include "PushNotificationOptionsResponse.h"
#include "SendTestEmailRequest.h"
#include "SendTestEmailResponse.h"
#include "ServerSslOptionsChangedEvent.h"
#include "ServerSslOptionsRequest.h"
#include "ServerSslOptionsResponse.h"
#include "SetDirectoryServerOptionsRequest.h"
#include "SetPushNotificationOptionsRequest.h"
#include "SetServerSslOptionsRequest.h"
#include "SetSmtpServerOptionsRequest.h"
#include "SmtpServerOptionsChangedEvent.h"
#include "SmtpServerOptionsRequest.h"
#include "SmtpServerOptionsResponse.h"
#include "TestPushNotificationRequest.h"
#include "prime/ByteArrayUtil.h"

#include "MessageChecks.h"
#include "TestArgs.h"

#include "MessagePrinters.h"

#include <gtest/gtest.h>

#include <memory>

using namespace client_server_protocol;

namespace {

const QString kSmtpPassword = "smtp-secret-1";
const QString kKeyPassPhrase = "key-pass-2";
const QString kPrivateKey = "-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIIFHzBJBgkqhkiG9w0BBQ0wPDAb";
const QString kDirectoryPassword = "ldap-secret-3";

SmtpServerOptions smtp()
{
    return SmtpServerOptions(
        "smtp.example.org", 587, "mailer", kSmtpPassword, "noreply@example.org", "Halvet", false, true);
}

ServerSslOptions ssl(const QString& passPhrase = kKeyPassPhrase)
{
    return ServerSslOptions(true, "-----BEGIN CERTIFICATE-----\nMIIB", kPrivateKey, passPhrase);
}

DirectoryServerOptions directory(const QString& adminPassword = kDirectoryPassword)
{
    return DirectoryServerOptions(true, HostPort("ldap.example.org", 389), false,
        "cn=admin,dc=example,dc=org", adminPassword, "ou=people,dc=example,dc=org", "uid", true, 60000,
        DirectoryFieldMapping::defaultValue());
}

const QString kNoErrorOptions = "ResponseError[m_errorCode.name()=NoError, m_errorText=]";

std::unique_ptr<NetworkMessage> createFrom(NetworkMessageType type, const ArgList& body)
{
    QByteArray bytes;
    ByteArrayUtil::appendUInt16(bytes, quint16(type.toInt()));
    return std::unique_ptr<NetworkMessage>(NetworkMessage::createFromByteArray(bytes + body.toByteArray()));
}

// `body` with an Int64 in front: every message of this file refuses it.
ArgList shifted(const ArgList& body)
{
    ArgList args;
    EXPECT_TRUE(ArgList::fromByteArray(argsOf(qint64(5)).toByteArray() + body.toByteArray(), &args));
    return args;
}

} // namespace

// The server keeps what a setting request carries, passwords and key
// included: it needs them to sign in to the mail and directory servers.
TEST(ServerOptionMessagesTest, SettingRequestsCarryTheirRecords)
{
    const SetSmtpServerOptionsRequest setSmtp(5, smtp());
    EXPECT_EQ(setSmtp.toArgs(), argsOf(qint32(5), smtp().toByteArray()));
    EXPECT_EQ(roundTrip(setSmtp).smtpServerOptions(), smtp());

    const SetPushNotificationOptionsRequest setPush(5, PushNotificationOptions(false));
    EXPECT_EQ(setPush.toArgs(), argsOf(qint32(5), PushNotificationOptions(false).toByteArray()));
    EXPECT_EQ(roundTrip(setPush).pushNotificationOptions(), PushNotificationOptions(false));

    for (bool flag : { false, true }) {
        const SetServerSslOptionsRequest setSsl(5, ssl(), flag);
        EXPECT_EQ(setSsl.toArgs(), argsOf(qint32(5), ssl().toByteArray(), flag));
        const SetServerSslOptionsRequest sslRead = roundTrip(setSsl);
        EXPECT_EQ(sslRead.serverSslOptions(), ssl());
        EXPECT_EQ(sslRead.changePrivateKeyPassword(), flag);

        const SetDirectoryServerOptionsRequest setDirectory(5, directory(), flag);
        EXPECT_EQ(setDirectory.toArgs(), argsOf(qint32(5), directory().toByteArray(), flag));
        const SetDirectoryServerOptionsRequest directoryRead = roundTrip(setDirectory);
        EXPECT_EQ(directoryRead.directoryServerOptions(), directory());
        EXPECT_EQ(directoryRead.changeAdminPassword(), flag);
    }
}

TEST(ServerOptionMessagesTest, ResponsesAndEventsCarryTheirRecords)
{
    const SmtpServerOptionsResponse smtpResponse(5, ResponseError("x"), smtp());
    EXPECT_EQ(
        smtpResponse.toArgs(), argsOf(qint32(5), ResponseError("x").toByteArray(), smtp().toByteArray()));
    const SmtpServerOptionsResponse smtpRead = roundTrip(smtpResponse);
    EXPECT_EQ(smtpRead.error(), ResponseError("x"));
    EXPECT_EQ(smtpRead.smtpServerOptions(), smtp());
    EXPECT_EQ(roundTrip(SmtpServerOptionsChangedEvent(smtp())).smtpServerOptions(), smtp());
    EXPECT_EQ(SmtpServerOptionsChangedEvent(smtp()).toArgs(), argsOf(smtp().toByteArray()));

    const PushNotificationOptionsResponse pushResponse(5, ResponseError(), PushNotificationOptions(true));
    EXPECT_EQ(
        pushResponse.toArgs(), argsOf(qint32(5), QByteArray(), PushNotificationOptions(true).toByteArray()));
    EXPECT_EQ(roundTrip(pushResponse).pushNotificationOptions(), PushNotificationOptions(true));
    EXPECT_EQ(roundTrip(PushNotificationOptionsChangedEvent(PushNotificationOptions(true)))
                  .pushNotificationOptions(),
        PushNotificationOptions(true));

    // Extra items are ignored; a missing record is refused.
    ArgList longer = smtpResponse.toArgs();
    longer.append(qint32(9));
    EXPECT_EQ(parse<SmtpServerOptionsResponse>(longer).message.smtpServerOptions(), smtp());
    const ArgList noRecord = argsOf(qint32(5), QByteArray());
    const Parsed<DirectoryServerOptionsResponse> refused = parse<DirectoryServerOptionsResponse>(noRecord);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.lines, QStringList { wrongArgsLine("ArgList[Int32:5, ByteArray(0)[***]]") });
}

// The directory account's password and the private key's pass phrase stay
// on the server: whoever builds a response or event, and whatever a body
// held, a client gets them empty. The rest of the record goes as held.
TEST(ServerOptionMessagesTest, ClientsNeverGetTheDirectoryPasswordOrKeyPassPhrase)
{
    const QList<ServerSslOptions> sslSent = {
        ServerSslOptionsResponse(5, ResponseError(), ssl()).serverSslOptions(),
        ServerSslOptionsChangedEvent(ssl()).serverSslOptions(),
        parse<ServerSslOptionsChangedEvent>(argsOf(ssl().toByteArray())).message.serverSslOptions(),
        parse<ServerSslOptionsResponse>(argsOf(qint32(5), QByteArray(), ssl().toByteArray()))
            .message.serverSslOptions(),
    };
    for (const ServerSslOptions& sent : sslSent) {
        EXPECT_EQ(sent, ssl(QString()));
        EXPECT_EQ(sent.caCertificatePrivateKey(), kPrivateKey);
    }
    EXPECT_EQ(ServerSslOptionsChangedEvent(ssl()).toArgs(), argsOf(ssl(QString()).toByteArray()));

    const QList<DirectoryServerOptions> directorySent = {
        DirectoryServerOptionsResponse(5, ResponseError(), directory()).directoryServerOptions(),
        DirectoryServerOptionsChangedEvent(directory()).directoryServerOptions(),
        parse<DirectoryServerOptionsChangedEvent>(argsOf(directory().toByteArray()))
            .message.directoryServerOptions(),
    };
    for (const DirectoryServerOptions& sent : directorySent) {
        EXPECT_EQ(sent, directory(QString()));
    }
    EXPECT_EQ(DirectoryServerOptionsResponse(5, ResponseError(), directory()).toArgs(),
        argsOf(qint32(5), QByteArray(), directory(QString()).toByteArray()));

    // A null record stays null rather than turning into an empty one.
    EXPECT_TRUE(ServerSslOptionsChangedEvent(ServerSslOptions()).serverSslOptions().isNull());
    EXPECT_TRUE(DirectoryServerOptionsResponse(5, ResponseError(), DirectoryServerOptions())
                    .directoryServerOptions()
                    .isNull());
}

// Neither a text form, nor the log text, nor the "Wrong args:" line of a
// malformed body shows a password or the private key.
TEST(ServerOptionMessagesTest, SecretsNeverInAnyText)
{
    const QStringList secrets
        = { kSmtpPassword, kKeyPassPhrase, kPrivateKey, kPrivateKey.section('\n', 1), kDirectoryPassword };
    std::vector<std::shared_ptr<NetworkMessage>> messages = {
        std::make_shared<SmtpServerOptionsResponse>(5, ResponseError(), smtp()),
        std::make_shared<SetSmtpServerOptionsRequest>(5, smtp()),
        std::make_shared<SmtpServerOptionsChangedEvent>(smtp()),
        std::make_shared<ServerSslOptionsResponse>(5, ResponseError(), ssl()),
        std::make_shared<SetServerSslOptionsRequest>(5, ssl(), true),
        std::make_shared<ServerSslOptionsChangedEvent>(ssl()),
        std::make_shared<DirectoryServerOptionsResponse>(5, ResponseError(), directory()),
        std::make_shared<SetDirectoryServerOptionsRequest>(5, directory(), true),
        std::make_shared<DirectoryServerOptionsChangedEvent>(directory()),
    };
    for (const auto& message : messages) {
        const QString name = message->type().name();
        const QString texts = message->toString() + message->toLogString();
        LogCapture log;
        const std::unique_ptr<NetworkMessage> refused
            = createFrom(message->type(), shifted(message->toArgs()));
        EXPECT_EQ(refused, nullptr) << qPrintable(name);
        const QStringList lines = log.texts();
        ASSERT_EQ(lines.size(), 2) << qPrintable(name) << ": " << qPrintable(lines.join('\n'));
        EXPECT_TRUE(lines[0].startsWith("Wrong args: \"ArgList[Int64:5, ")) << qPrintable(lines[0]);
        EXPECT_TRUE(lines[0].contains("ByteArray(")) << qPrintable(lines[0]);
        for (const QString& secret : secrets) {
            EXPECT_FALSE(texts.contains(secret)) << qPrintable(name) << ": " << qPrintable(texts);
            EXPECT_FALSE(lines.join('\n').contains(secret)) << qPrintable(name);
        }
    }
    // The lengths show that something is set.
    EXPECT_TRUE(SetSmtpServerOptionsRequest(5, smtp()).toString().contains("m_password.size()=13"));
    EXPECT_TRUE(
        SetServerSslOptionsRequest(5, ssl(), true).toString().contains("m_privateKeyPassword.size()=10"));
}

TEST(ServerOptionMessagesTest, SettingRequestItems)
{
    struct Row
    {
        const char* name;
        ArgList args;
        bool isNull;
    };
    const QList<Row> sslRows = {
        { "three items", argsOf(qint32(5), ssl().toByteArray(), true), false },
        { "a fourth item is ignored", argsOf(qint32(5), ssl().toByteArray(), false, QString("x")), false },
        { "the flag is required", argsOf(qint32(5), ssl().toByteArray()), true },
        { "the flag is a Bool", argsOf(qint32(5), ssl().toByteArray(), qint8(1)), true },
        { "the record is a ByteArray", argsOf(qint32(5), QString("record"), true), true },
        { "the id is an Int32", argsOf(qint64(5), ssl().toByteArray(), true), true },
    };
    for (const Row& row : sslRows) {
        const Parsed<SetServerSslOptionsRequest> ssl = parse<SetServerSslOptionsRequest>(row.args);
        EXPECT_EQ(ssl.message.isNull(), row.isNull) << row.name;
        const Parsed<SetDirectoryServerOptionsRequest> directory
            = parse<SetDirectoryServerOptionsRequest>(row.args);
        EXPECT_EQ(directory.message.isNull(), row.isNull) << row.name;
        if (row.isNull) {
            EXPECT_EQ(ssl.lines.size(), 1) << row.name;
            EXPECT_TRUE(ssl.lines.value(0).startsWith("Wrong args: ")) << row.name;
            EXPECT_EQ(ssl.lines, directory.lines) << row.name;
        }
    }

    // The two-item requests take no flag.
    EXPECT_FALSE(
        parse<SetSmtpServerOptionsRequest>(argsOf(qint32(5), smtp().toByteArray())).message.isNull());
    EXPECT_EQ(SetPushNotificationOptionsRequest(5, PushNotificationOptions(true)).toArgs().size(), 2);

    // A String where the record goes is refused.
    const ArgList stringRecord = argsOf(qint32(5), QString("smtp"));
    const Parsed<SetSmtpServerOptionsRequest> refused = parse<SetSmtpServerOptionsRequest>(stringRecord);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.lines, QStringList { wrongArgsLine(stringRecord) });
}

// A message is refused for an item's type, never for the content of its
// record: bytes the record cannot read give the null record.
TEST(ServerOptionMessagesTest, RecordBytesThatDoNotRead)
{
    const QByteArray notAList("\xff\x01", 2);
    const Parsed<SetSmtpServerOptionsRequest> request
        = parse<SetSmtpServerOptionsRequest>(argsOf(qint32(5), notAList));
    EXPECT_FALSE(request.message.isNull());
    EXPECT_TRUE(request.message.smtpServerOptions().isNull());
    EXPECT_EQ(request.lines, QStringList { quoted("Cannot create ArgList from QByteArray") });

    // A short record: the record's own line names what is missing.
    const Parsed<ServerSslOptionsChangedEvent> event
        = parse<ServerSslOptionsChangedEvent>(argsOf(argsOf(true, QString("cert")).toByteArray()));
    EXPECT_FALSE(event.message.isNull());
    EXPECT_TRUE(event.message.serverSslOptions().isNull());
    EXPECT_EQ(event.lines, QStringList { quoted("Cannot read QString by index 2") });

    // Empty record bytes are the null directory record, silently.
    const Parsed<DirectoryServerOptionsResponse> empty
        = parse<DirectoryServerOptionsResponse>(argsOf(qint32(5), QByteArray(), QByteArray()));
    EXPECT_FALSE(empty.message.isNull());
    EXPECT_TRUE(empty.message.directoryServerOptions().isNull());
    EXPECT_TRUE(empty.lines.isEmpty());

    // Bad error bytes give NoError without failing the response.
    const Parsed<PushNotificationOptionsResponse> badError = parse<PushNotificationOptionsResponse>(
        argsOf(qint32(5), notAList, PushNotificationOptions(true).toByteArray()));
    EXPECT_FALSE(badError.message.isNull());
    EXPECT_EQ(badError.message.error(), ResponseError());
    EXPECT_EQ(badError.message.pushNotificationOptions(), PushNotificationOptions(true));

    // The null flag of a record does not travel: a null TLS record written
    // by an event reads back as an empty, non-null one.
    const ServerSslOptionsChangedEvent nullRecord(ServerSslOptions {});
    EXPECT_EQ(nullRecord.toArgs(), argsOf(ServerSslOptions().toByteArray()));
    const ServerSslOptionsChangedEvent read = roundTrip(nullRecord);
    EXPECT_FALSE(read.isNull());
    EXPECT_FALSE(read.serverSslOptions().isNull());
}

TEST(ServerOptionMessagesTest, ReadingRequests)
{
    const QList<NetworkMessageType> types = { NetworkMessageType::SmtpServerOptionsRequest,
        NetworkMessageType::PushNotificationOptionsRequest, NetworkMessageType::ServerSslOptionsRequest,
        NetworkMessageType::DirectoryServerOptionsRequest };
    for (const NetworkMessageType& type : types) {
        LogCapture log;
        const std::unique_ptr<NetworkMessage> read = createFrom(type, argsOf(qint32(7), QString("more")));
        ASSERT_NE(read, nullptr) << qPrintable(type.name());
        EXPECT_EQ(static_cast<const Request&>(*read).requestId(), 7);
        EXPECT_EQ(read->toString(), type.name() + "[requestId()=7]");
        EXPECT_EQ(createFrom(type, argsOf(qint64(7))), nullptr) << qPrintable(type.name());
        EXPECT_EQ(log.texts().value(0), wrongArgsLine(argsOf(qint64(7))));
    }
    EXPECT_EQ(SmtpServerOptionsRequest().toString(), "SmtpServerOptionsRequest[Null]");
}

TEST(ServerOptionMessagesTest, TextForms)
{
    EXPECT_EQ(SmtpServerOptionsResponse(5, ResponseError(), smtp()).toString(),
        "SmtpServerOptionsResponse[m_requestId=5, m_error=" + kNoErrorOptions
            + ", m_smtpServerOptions=" + smtp().toString() + "]");
    EXPECT_EQ(DirectoryServerOptionsResponse().toString(),
        "DirectoryServerOptionsResponse[Null, m_directoryServerOptions=DirectoryServerOptions[Null]]");
    EXPECT_EQ(SetServerSslOptionsRequest(5, ssl(), true).toString(),
        "SetServerSslOptionsRequest[requestId()=5, m_serverSslOptions=" + ssl().toString()
            + ", m_changePrivateKeyPassword=true]");
    EXPECT_EQ(SetDirectoryServerOptionsRequest(5, directory(), false).toString(),
        "SetDirectoryServerOptionsRequest[requestId()=5, m_directoryServerOptions=" + directory().toString()
            + ", m_changeAdminPassword=false]");
    EXPECT_EQ(SetPushNotificationOptionsRequest(5, PushNotificationOptions(true)).toString(),
        "SetPushNotificationOptionsRequest[requestId()=5, m_pushNotificationOptions="
            + PushNotificationOptions(true).toString() + "]");

    // No null shortcut for the setting requests: the null one lists its
    // members; the events print "[Null]".
    EXPECT_EQ(SetServerSslOptionsRequest().toString(),
        "SetServerSslOptionsRequest[requestId()=0, m_serverSslOptions=ServerSslOptions[Null], "
        "m_changePrivateKeyPassword=false]");
    EXPECT_EQ(SetSmtpServerOptionsRequest().toString(),
        "SetSmtpServerOptionsRequest[requestId()=0, m_smtpServerOptions=SmtpServerOptions[Null]]");
    EXPECT_EQ(PushNotificationOptionsChangedEvent().toString(), "PushNotificationOptionsChangedEvent[Null]");
    EXPECT_EQ(SmtpServerOptionsChangedEvent(smtp()).toString(),
        "SmtpServerOptionsChangedEvent[m_smtpServerOptions=" + smtp().toString() + "]");
}

TEST(TestPushNotificationRequestTest, TargetIsKeptAsSent)
{
    struct Row
    {
        qint32 target;
        QString name;
    };
    for (const Row& row :
        QList<Row> { { 0, "SenderOnly" }, { 1, "AllUsers" }, { 7, "Unknown" }, { -1, "Unknown" } }) {
        const Parsed<TestPushNotificationRequest> read
            = parse<TestPushNotificationRequest>(argsOf(qint32(5), row.target, QByteArray("x")));
        EXPECT_FALSE(read.message.isNull()) << row.target;
        EXPECT_TRUE(read.lines.isEmpty()) << row.target;
        EXPECT_EQ(qint32(read.message.target()), row.target);
        EXPECT_EQ(read.message.toArgs(), argsOf(qint32(5), row.target));
        EXPECT_EQ(read.message.toString(),
            "TestPushNotificationRequest[isNull=false, requestId=5, target=" + row.name + "]");
    }

    const ArgList idOnly = argsOf(qint32(5));
    const Parsed<TestPushNotificationRequest> refused = parse<TestPushNotificationRequest>(idOnly);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.lines, QStringList { wrongArgsLine(idOnly) });
    EXPECT_EQ(refused.message.toString(),
        "TestPushNotificationRequest[isNull=true, requestId=0, target=SenderOnly]");
    EXPECT_TRUE(parse<TestPushNotificationRequest>(argsOf(qint32(5), qint64(1))).message.isNull());
}

TEST(SendTestEmailTest, OutcomeTravelsAsText)
{
    const SendTestEmailResponse response(5, "x");
    EXPECT_EQ(response.toArgs(), argsOf(qint32(5), QString("x")));
    const Parsed<SendTestEmailResponse> read
        = parse<SendTestEmailResponse>(argsOf(qint32(5), QString("refused")));
    EXPECT_FALSE(read.message.isNull());
    EXPECT_EQ(read.message.error(), ResponseError());
    EXPECT_EQ(read.message.errorText(), "refused");
    EXPECT_EQ(read.message.toString(),
        "SendTestEmailResponse[m_requestId=5, m_error=" + kNoErrorOptions + ", m_errorText=refused]");

    // The usual error position of responses is no text.
    const ArgList errorBytes = argsOf(qint32(5), QByteArray());
    const Parsed<SendTestEmailResponse> refused = parse<SendTestEmailResponse>(errorBytes);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.lines, QStringList { wrongArgsLine(errorBytes) });

    const SendTestEmailRequest request = roundTrip(SendTestEmailRequest(5, "admin@example.org"));
    EXPECT_EQ(request.recipientEmailAddress(), "admin@example.org");
    EXPECT_EQ(
        request.toString(), "SendTestEmailRequest[requestId()=5, m_recipientEmailAddress=admin@example.org]");
    EXPECT_EQ(
        SendTestEmailRequest().toString(), "SendTestEmailRequest[requestId()=0, m_recipientEmailAddress=]");
    EXPECT_TRUE(parse<SendTestEmailRequest>(argsOf(qint32(5))).message.isNull());
}
