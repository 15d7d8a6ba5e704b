// The e-mail values: null rules, the error names and descriptions, and the
// text forms that reach the log.
#include "MailMessage.h"
#include "QueuedMailMessage.h"
#include "SmtpClientConfig.h"
#include "SmtpClientError.h"
#include "impl/SmtpLine.h"
#include "impl/SmtpSocketError.h"

#include "LogCapture.h"
#include "QtPrinters.h"

#include <QAbstractSocket>

#include <gtest/gtest.h>

using email_kit_impl::SmtpSocketError;

namespace {

// An attachment is null unless both data and file name are non-empty. A non-null one with no
// content type gets application/octet-stream, while a null one reports an empty type whatever it
// was given.
TEST(MailAttachmentTest, NullUnlessDataAndFileNameAreGiven)
{
    struct Case
    {
        QByteArray data;
        QString fileName;
        QString contentType;
        bool isNull;
        QString expectedContentType;
    };
    const Case cases[] = {
        { "x", "", "text/plain", true, "" },
        { "", "a.txt", "text/plain", true, "" },
        { "", "", "", true, "" },
        { "x", "a.txt", "", false, "application/octet-stream" },
        { "x", "a.txt", "text/plain", false, "text/plain" },
    };
    for (const Case& c : cases) {
        const MailAttachment attachment(c.data, c.fileName, c.contentType);
        EXPECT_EQ(attachment.isNull(), c.isNull) << c.fileName.toStdString();
        EXPECT_EQ(attachment.contentType(), c.expectedContentType);
        if (c.isNull) {
            // Every null attachment compares equal to the default-constructed one, regardless of
            // what was passed in.
            EXPECT_EQ(attachment, MailAttachment());
        }
    }
}

TEST(MailValuesTest, DefaultsAreNullAndConstructorsAreNot)
{
    // Only default construction gives a null address; empty fields passed to the constructor do
    // not.
    EXPECT_TRUE(MailAddress().isNull());
    EXPECT_FALSE(MailAddress("", "").isNull());
    EXPECT_TRUE(MailMessage().isNull());
    EXPECT_TRUE(QueuedMailMessage().isNull());
    // A null queued message wraps a null message.
    EXPECT_TRUE(QueuedMailMessage().mailMessage().isNull());
    EXPECT_TRUE(SmtpClientConfig().isNull());

    MailMessage message(MailAddress("a@example.org", "A"), { MailAddress("b@example.org", "B") }, "S", "Body",
        MailBodyFormat::Html);
    EXPECT_FALSE(message.isNull());
    EXPECT_TRUE(message.attachments().isEmpty());
    // addAttachment keeps a null attachment too, so the list holds both entries in order.
    message.addAttachment(MailAttachment());
    message.addAttachment(MailAttachment("x", "x.bin"));
    ASSERT_EQ(message.attachments().size(), 2);
    EXPECT_TRUE(message.attachments().at(0).isNull());
    EXPECT_EQ(message.attachments().at(1).fileName(), "x.bin");
}

// The four-argument form means plain SMTP with unencrypted sessions forbidden, so the session must
// upgrade through STARTTLS or end in EncryptionUnavailable.
TEST(SmtpClientConfigTest, ConvenienceConstructorRequiresStartTls)
{
    const SmtpClientConfig config("smtp.example.org", 587, "user", "secret");
    EXPECT_EQ(config, SmtpClientConfig(SmtpProtocol::Smtp, "smtp.example.org", 587, "user", "secret", false));
    EXPECT_FALSE(config.isNull());
    EXPECT_EQ(config.host(), "smtp.example.org");
    EXPECT_EQ(config.port(), 587);
}

// The text form lists every field but the password, and a null config prints only "Null".
TEST(SmtpClientConfigTest, TextFormNeverShowsThePassword)
{
    const SmtpClientConfig config(SmtpProtocol::Smtps, "smtp.example.org", 465, "user", "hunter2", true);
    EXPECT_EQ(config.toString(),
        "SmtpClientConfig[m_protocol=Smtps, m_host=smtp.example.org, m_port=465, "
        "m_userName=user, m_isUnencryptedConnectionAllowed=true]");
    EXPECT_EQ(SmtpClientConfig().toString(), "SmtpClientConfig[Null]");
}

TEST(MailValuesTest, TextForms)
{
    MailMessage message(MailAddress("a@example.org", "A"), { MailAddress("b@example.org", "B") }, "Hi",
        "Body", MailBodyFormat::PlainText);
    message.addAttachment(MailAttachment("abc", "x.bin"));
    // Body and attachment data appear only as sizes, the body format as its number (PlainText is
    // 0), and the tag comes last.
    EXPECT_EQ(QueuedMailMessage(message, "tag").toString(),
        "QueuedMailMessage[m_mailMessage=MailMessage[m_sender=MailAddress[m_emailAddress=a@example.org, "
        "m_displayName=A], m_recipients={MailAddress[m_emailAddress=b@example.org, m_displayName=B]}, "
        "m_subject=Hi, m_body.size()=4, m_bodyFormat=0, m_attachments={MailAttachment["
        "m_contentType=application/octet-stream, m_fileName=x.bin, m_data.size()=3]}], m_mailTag=tag]");
    EXPECT_EQ(MailMessage().toString(), "MailMessage[Null]");
    // The first constructor argument is isLast; the line still reads as valid.
    EXPECT_EQ(email_kit_impl::SmtpLine(false, 250, "SIZE", "100").toString(),
        "SmtpLine[m_isValid=true, m_isLast=false, m_code=250, m_keyword=SIZE, m_text=100]");
}

// For each listed value the name, description and number are checked, and none of these calls may
// log.
TEST(SmtpClientErrorTest, NamesAndDescriptions)
{
    struct Case
    {
        SmtpClientError::Value value;
        const char* name;
        const char* description;
    };
    const Case cases[] = {
        { SmtpClientError::NoError, "NoError", "" },
        { SmtpClientError::ConnectionError, "ConnectionError", "Connection to SMTP server failed" },
        { SmtpClientError::AuthError, "AuthError", "Authentication to SMTP server failed" },
        { SmtpClientError::SmtpServerError, "SmtpServerError", "SMTP server internal error occurred" },
        { SmtpClientError::InconsistentStateError, "InconsistentStateError", "Inconsistent state error" },
    };
    LogCapture log;
    for (const Case& c : cases) {
        const SmtpClientError error(c.value);
        EXPECT_EQ(error.name(), c.name);
        EXPECT_EQ(error.description(), c.description);
        EXPECT_EQ(error.intValue(), int(c.value));
    }
    EXPECT_TRUE(log.texts().isEmpty());
}

TEST(SmtpClientErrorTest, ValueOutsideTheList)
{
    // 7 lies outside the listed values.
    const SmtpClientError error(SmtpClientError::Value(7));
    LogCapture log;
    // The log is checked between the two calls: description reports the number without logging,
    // while name logs exactly one critical line.
    EXPECT_EQ(error.description(), "Unhandled case: 7");
    EXPECT_TRUE(log.texts().isEmpty());
    EXPECT_EQ(error.name(), "Unknown(7)");
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList({ "Unexpected SmtpClientError::m_value: 7" }));
}

TEST(SmtpClientErrorTest, LogStreamPrintsTheQualifiedName)
{
    LogCapture log;
    // The stream operator writes the qualified name, with the log's usual single spaces between
    // items.
    qInfo() << "Result:" << SmtpClientError(SmtpClientError::AuthError) << "done";
    EXPECT_EQ(log.texts(), QStringList({ "Result: SmtpClientError::AuthError done" }));
}

// Each socket error is traced through fromSocketError to nullness, category, recoverability and
// client error. Example: ConnectionRefusedError gives NetworkFailure, recoverable,
// ConnectionError. SslHandshakeFailedError gives EncryptionFailure, not recoverable, yet also
// ConnectionError.
TEST(SmtpSocketErrorTest, CategoriesOfSocketErrors)
{
    struct Case
    {
        QAbstractSocket::SocketError socketError;
        bool isNull;
        SmtpSocketError::Category category;
        bool recoverable;
        SmtpClientError::Value clientError;
    };
    using S = QAbstractSocket;
    using E = SmtpSocketError;
    const Case cases[] = {
        { S::UnknownSocketError, true, E::Category(0), true, SmtpClientError::NoError },
        { S::ConnectionRefusedError, false, E::NetworkFailure, true, SmtpClientError::ConnectionError },
        { S::RemoteHostClosedError, false, E::NetworkFailure, true, SmtpClientError::ConnectionError },
        { S::SocketResourceError, false, E::NetworkFailure, true, SmtpClientError::ConnectionError },
        { S::SocketTimeoutError, false, E::NetworkFailure, true, SmtpClientError::ConnectionError },
        { S::NetworkError, false, E::NetworkFailure, true, SmtpClientError::ConnectionError },
        { S::OperationError, false, E::NetworkFailure, true, SmtpClientError::ConnectionError },
        { S::TemporaryError, false, E::NetworkFailure, true, SmtpClientError::ConnectionError },
        { S::SslHandshakeFailedError, false, E::EncryptionFailure, false, SmtpClientError::ConnectionError },
        { S::SslInternalError, false, E::EncryptionFailure, false, SmtpClientError::ConnectionError },
        { S::SslInvalidUserDataError, false, E::EncryptionFailure, false, SmtpClientError::ConnectionError },
        // A failed name lookup is not retried.
        { S::HostNotFoundError, false, E::OtherFailure, false, SmtpClientError::InconsistentStateError },
        { S::SocketAccessError, false, E::OtherFailure, false, SmtpClientError::InconsistentStateError },
        { S::AddressInUseError, false, E::OtherFailure, false, SmtpClientError::InconsistentStateError },
        { S::ProxyConnectionRefusedError, false, E::OtherFailure, false,
            SmtpClientError::InconsistentStateError },
    };
    for (const Case& c : cases) {
        const SmtpSocketError error = SmtpSocketError::fromSocketError(c.socketError);
        EXPECT_EQ(error.isNull(), c.isNull) << int(c.socketError);
        // The category of the null value is left unchecked.
        if (!c.isNull) {
            EXPECT_EQ(error.category(), c.category) << int(c.socketError);
        }
        EXPECT_EQ(error.isRecoverable(), c.recoverable) << int(c.socketError);
        EXPECT_EQ(error.toSmtpClientError(), SmtpClientError(c.clientError)) << int(c.socketError);
    }
}

TEST(SmtpSocketErrorTest, SessionFailureCategories)
{
    EXPECT_EQ(SmtpSocketError(SmtpSocketError::ServerFailure).toSmtpClientError(),
        SmtpClientError::SmtpServerError);
    EXPECT_EQ(SmtpSocketError(SmtpSocketError::AuthenticationFailure).toSmtpClientError(),
        SmtpClientError::AuthError);
    EXPECT_FALSE(SmtpSocketError(SmtpSocketError::AuthenticationFailure).isRecoverable());
    // A category outside the enum still converts, to InconsistentStateError.
    EXPECT_EQ(SmtpSocketError(SmtpSocketError::Category(9)).toSmtpClientError(),
        SmtpClientError::InconsistentStateError);
    // The text form names the category by its enum name.
    EXPECT_EQ(SmtpSocketError(SmtpSocketError::ServerFailure).toString(),
        "SmtpSocketError[m_category=ServerFailure]");
}

} // namespace
