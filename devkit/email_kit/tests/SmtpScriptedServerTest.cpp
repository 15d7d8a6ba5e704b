// The SMTP client against a scripted peer that says exactly the lines under
// test and records, byte for byte, what the client sends.
#include "SmtpClient.h"

#include "LogCapture.h"
#include "QtPrinters.h"
#include "SmtpTestSupport.h"

#include <QPointer>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>

using namespace script;

namespace {

// Runs SmtpClient against ScriptedSmtpServer, whose script steps (send, recvLine, startTls,
// closeNow) are assembled with join; each QJsonArray in the list given to start() is the script
// for one accepted connection. A test starts the server first because the client config needs
// server.port(). It then creates the client, and an OutcomeRecorder collects each (tag, error)
// outcome the client reports. The test spins the event loop until enough outcomes arrive and
// checks log lines through LogCapture. Finally finish() destroys the client and returns the
// transcript: one QStringList per connection, one entry per received line.
const QString Ehlo = QStringLiteral("EHLO 127.0.0.1\r\n");
// base64 of NUL "user" NUL "secret".
const QString AuthPlain = QStringLiteral("AUTH PLAIN AHVzZXIAc2VjcmV0\r\n");
// Marker that closes a connection's transcript when the client hung up. When the server drops the
// connection first, as in the reconnect test, the transcript has no marker.
const QString Eof = QStringLiteral("<EOF>");

// Encodes the UTF-8 bytes and returns them as Latin-1 text, so the result compares directly with
// transcript entries. For example, base64("") is empty, which makes the EmptyUserName case expect
// a bare "\r\n" line.
QString base64(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

// The lines the client sends for simpleMessage(recipients) up to DATA.
QStringList envelopeLines(int recipients)
{
    // For recipients = 2 this yields four lines: MAIL FROM, RCPT for rcpt1, RCPT for rcpt2, then
    // DATA. Recipient numbering starts at 1.
    QStringList lines { QStringLiteral("MAIL FROM: <sender@example.org>\r\n") };
    for (int i = 1; i <= recipients; ++i) {
        lines.append(QStringLiteral("RCPT TO: <rcpt%1@example.org>\r\n").arg(i));
    }
    lines.append(QStringLiteral("DATA\r\n"));
    return lines;
}

// Fixture shared by every test here. client is a QPointer, so it reads as null once the object is
// deleted. That lets TearDown and finish() both delete it without a double delete.
class SmtpScriptedServerTest : public testing::Test
{
protected:
    void TearDown() override
    {
        delete client;
        // Runs the events queued by the deletion, such as the socket teardown, while the fixture's
        // server still exists.
        drainEvents();
    }

    // A client for the scripted server; deleting it ends the connection.
    void createClient(const SmtpClientConfig& config)
    {
        // No parent, so the fixture owns the client. The recorder is attached at once so it sees
        // every outcome, including one reported for a message sent immediately after.
        client = SmtpClient::create(config, QString(), nullptr);
        recorder = std::make_unique<OutcomeRecorder>(client);
    }

    bool waitForOutcomes(int count)
    {
        // Uses >= rather than ==, so extra outcomes also end the wait. The tests then compare the
        // whole outcome list to catch those extras.
        return runUntil([&] { return recorder->outcomes.size() >= count; });
    }

    // Ends the client (with QUIT when it is Ready) and returns what the
    // server received.
    QList<QStringList> finish()
    {
        delete client;
        client = nullptr;
        // Lets the QUIT (if any) and the close reach the server before the transcript is read;
        // without this the Eof marker and QUIT could be missing.
        drainEvents();
        return server.transcript();
    }

    ScriptedSmtpServer server;
    QPointer<SmtpClient> client;
    // Recreated by each createClient call and bound to that client.
    std::unique_ptr<OutcomeRecorder> recorder;
};

TEST_F(SmtpScriptedServerTest, TwoLineGreetingSendsEhloOnceAndAMessageGoesOutWhenReady)
{
    // The greeting is a continuation line "220-" followed by a final "220 " line. The single
    // recvLine after it checks that the client waits for the final line and sends exactly one
    // EHLO. messageExchange() covers the MAIL FROM to end-of-content part.
    ASSERT_TRUE(server.start(
        { join({ { send("220-smtp.example.org first line\r\n220 second line\r\n"), recvLine(),
                     send("250-smtp.example.org\r\n250 AUTH PLAIN\r\n"), recvLine(), send("235 OK\r\n") },
            messageExchange() }) }));
    LogCapture log;
    createClient(plainConfig(server.port()));
    // Sent while the session is still being set up: it waits for Ready.
    ASSERT_TRUE(client->send(simpleMessage(), QStringLiteral("first")));
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_EQ(recorder->outcomes, QList<MailOutcome>({ { "first", SmtpClientError::NoError } }));

    const QList<QStringList> transcript = finish();
    ASSERT_EQ(transcript.size(), 1);
    // Transcript layout for one message: 0 EHLO, 1 AUTH, 2..4 the one-recipient envelope, 5 the
    // whole content as one entry, 6 QUIT, 7 Eof.
    EXPECT_EQ(transcript[0].mid(0, 2), QStringList({ Ehlo, AuthPlain }));
    EXPECT_EQ(transcript[0].mid(2, 3), envelopeLines(1));
    EXPECT_TRUE(transcript[0].value(5).endsWith("\r\n.\r\n"));
    // Destroying a Ready client ends the session politely.
    EXPECT_EQ(transcript[0].mid(6), QStringList({ "QUIT\r\n", Eof }));

    const QString port = QString::number(server.port());
    // The EHLO map holds keyword to rest of line. The first EHLO line yields ("smtp.example.org",
    // "") and "AUTH" sorts before it because QMap orders keys and upper case sorts first. The
    // double spaces come from the client's own log formatting.
    EXPECT_EQ(log.texts(QtInfoMsg).mid(0, 8),
        QStringList({ "Connecting to:  \"127.0.0.1\" : " + port, "Connected to:  \"127.0.0.1\" : " + port,
            "Starting  SMTP  session...", "Sending EHLO message...",
            "SMTP EHLO success. Available extensions:  QMap((\"AUTH\", \"PLAIN\")"
            "(\"smtp.example.org\", \"\"))",
            "Starting AUTH PLAIN...", "SMTP session ready..",
            "Connection closed:  \"127.0.0.1\" : " + port }));
}

TEST_F(SmtpScriptedServerTest, GreetingWithAnotherCodeFailsTheQueueForGood)
{
    // One step only: the server sends a 554 greeting and its script ends.
    ASSERT_TRUE(server.start({ { send("554 No service here\r\n") } }));
    LogCapture log;
    createClient(plainConfig(server.port()));
    client->send(simpleMessage(), QStringLiteral("a"));
    client->send(simpleMessage(), QStringLiteral("b"));
    // Both queued messages fail with the same error from the single refused greeting.
    ASSERT_TRUE(waitForOutcomes(2));
    EXPECT_EQ(recorder->outcomes,
        QList<MailOutcome>(
            { { "a", SmtpClientError::SmtpServerError }, { "b", SmtpClientError::SmtpServerError } }));
    EXPECT_TRUE(log.contains("SMTP Server opening message failure, code:  554"));
    // Only the end marker: the client wrote nothing after a refused greeting.
    EXPECT_EQ(finish(), QList<QStringList>({ { Eof } }));
}

// ehloReply is sent verbatim as the EHLO reply; expectedCommand is the exact line the client must
// send next.
struct AuthSelectionCase
{
    const char* name;
    const char* ehloReply;
    const char* expectedCommand;
};

class SmtpAuthSelectionTest : public SmtpScriptedServerTest,
                              public testing::WithParamInterface<AuthSelectionCase>
{
};

TEST_P(SmtpAuthSelectionTest, PicksPlainOnlyWhenOffered)
{
    const AuthSelectionCase& c = GetParam();
    // Every case answers the chosen AUTH command with 535 and ends the script, so the test only
    // checks which mechanism was picked.
    ASSERT_TRUE(server.start({ { send("220 hi\r\n"), recvLine(), send(c.ehloReply), recvLine(),
        send("535 5.7.8 Authentication credentials invalid\r\n") } }));
    LogCapture log;
    createClient(plainConfig(server.port()));
    client->send(simpleMessage(), QStringLiteral("tag"));
    ASSERT_TRUE(waitForOutcomes(1));
    // A refusal of the credentials is an authentication failure; the same
    // code where AUTH LOGIN expects a prompt is a protocol failure.
    const bool plain = QString::fromLatin1(c.expectedCommand).startsWith("AUTH PLAIN");
    EXPECT_EQ(recorder->outcomes,
        QList<MailOutcome>(
            { { "tag", plain ? SmtpClientError::AuthError : SmtpClientError::SmtpServerError } }));
    const QList<QStringList> transcript = finish();
    ASSERT_EQ(transcript.size(), 1);
    // After the 535 the client sends nothing more; with AUTH LOGIN it never gets the 334 prompt it
    // waits for.
    EXPECT_EQ(transcript[0], QStringList({ Ehlo, c.expectedCommand, Eof }));
}

// The name lambda turns each case into a test suffix such as .../LoginOnly, so names must be valid
// identifiers. The cases show that mechanisms are matched as whole words, case-insensitively
// ("PLAINTEXT" does not count, "plain" does). When no AUTH line is present, the client falls back
// to AUTH LOGIN.
INSTANTIATE_TEST_SUITE_P(Table, SmtpAuthSelectionTest,
    testing::Values(AuthSelectionCase { "LoginAndPlain", "250-x\r\n250-AUTH LOGIN PLAIN\r\n250 HELP\r\n",
                        "AUTH PLAIN AHVzZXIAc2VjcmV0\r\n" },
        AuthSelectionCase {
            "LowerCaseMechanisms", "250-x\r\n250 AUTH login plain\r\n", "AUTH PLAIN AHVzZXIAc2VjcmV0\r\n" },
        AuthSelectionCase { "LoginOnly", "250-x\r\n250 AUTH LOGIN\r\n", "AUTH LOGIN\r\n" },
        AuthSelectionCase { "NoAuthLine", "250-x\r\n250 HELP\r\n", "AUTH LOGIN\r\n" },
        AuthSelectionCase {
            "PlainAsPartOfAnotherName", "250-x\r\n250 AUTH PLAINTEXT CRAM-MD5\r\n", "AUTH LOGIN\r\n" },
        // A later line with the same keyword replaces the earlier one.
        AuthSelectionCase {
            "LaterAuthLineWins", "250-AUTH PLAIN\r\n250-AUTH LOGIN\r\n250 HELP\r\n", "AUTH LOGIN\r\n" },
        // The extension map takes continuation lines and the final line alike.
        AuthSelectionCase {
            "AuthOnTheFinalLine", "250-x\r\n250 AUTH PLAIN\r\n", "AUTH PLAIN AHVzZXIAc2VjcmV0\r\n" },
        // Keywords are compared as sent.
        AuthSelectionCase { "LowerCaseKeyword", "250-x\r\n250 auth PLAIN\r\n", "AUTH LOGIN\r\n" }),
    [](const testing::TestParamInfo<AuthSelectionCase>& info) { return std::string(info.param.name); });

// userPrompt and passwordPrompt are the texts the server base64-encodes after "334 ". succeeds =
// false means the user prompt is not recognised, and the script stops after it.
struct AuthLoginCase
{
    const char* name;
    const char* userName;
    const char* userPrompt;
    const char* passwordPrompt;
    bool succeeds;
};

class SmtpAuthLoginTest : public SmtpScriptedServerTest, public testing::WithParamInterface<AuthLoginCase>
{
};

TEST_P(SmtpAuthLoginTest, AnswersThePromptsItKnows)
{
    const AuthLoginCase& c = GetParam();
    // Common part: greeting, EHLO offering only LOGIN, then the first 334 prompt.
    QJsonArray steps { send("220 hi\r\n"), recvLine(), send("250-x\r\n250 AUTH LOGIN\r\n"), recvLine(),
        send(QStringLiteral("334 %1\r\n").arg(base64(c.userPrompt))) };
    if (c.succeeds) {
        // The success path adds the user-name and password exchanges and a full message exchange.
        steps = join({ steps,
            { recvLine(), send(QStringLiteral("334 %1\r\n").arg(base64(c.passwordPrompt))), recvLine(),
                send("235 2.7.0 Authentication successful\r\n") },
            messageExchange() });
    }
    ASSERT_TRUE(server.start({ steps }));
    LogCapture log;
    createClient(plainConfig(server.port(), c.userName));
    client->send(simpleMessage(), QStringLiteral("tag"));
    ASSERT_TRUE(waitForOutcomes(1));
    const QList<QStringList> transcript = finish();
    ASSERT_EQ(transcript.size(), 1);
    if (c.succeeds) {
        EXPECT_EQ(recorder->outcomes, QList<MailOutcome>({ { "tag", SmtpClientError::NoError } }));
        // Four lines: EHLO, AUTH LOGIN, the encoded user name, then the encoded password. The
        // password is the "secret" that plainConfig supplies.
        EXPECT_EQ(transcript[0].mid(0, 4),
            QStringList({ Ehlo, "AUTH LOGIN\r\n", base64(c.userName) + "\r\n", base64("secret") + "\r\n" }));
    } else {
        EXPECT_EQ(recorder->outcomes, QList<MailOutcome>({ { "tag", SmtpClientError::SmtpServerError } }));
        // With an unknown prompt the client answers nothing and closes straight after AUTH LOGIN.
        EXPECT_EQ(transcript[0], QStringList({ Ehlo, "AUTH LOGIN\r\n", Eof }));
        EXPECT_TRUE(log.contains(QStringLiteral(
            "SMTP AUTH LOGIN procedure failed, server requested unknown credential:  \"Realm:\"")));
    }
}

// Prompts are recognised regardless of case, colon or inner spaces ("PASSWORD", "User Name", "Pass
// word"); only "Realm:" is unknown.
INSTANTIATE_TEST_SUITE_P(Table, SmtpAuthLoginTest,
    testing::Values(AuthLoginCase { "UsualPrompts", "user", "Username:", "Password:", true },
        AuthLoginCase { "PromptsInAnyCase", "user", "username:", "PASSWORD", true },
        AuthLoginCase { "PromptsWithSpaces", "user", "User Name", "Pass word", true },
        // An empty user name is sent as an empty base64 line.
        AuthLoginCase { "EmptyUserName", "", "Username:", "Password:", true },
        AuthLoginCase { "UnknownPrompt", "user", "Realm:", "", false }),
    [](const testing::TestParamInfo<AuthLoginCase>& info) { return std::string(info.param.name); });

TEST_F(SmtpScriptedServerTest, EmptyUserNameStillAuthenticatesWithPlain)
{
    // Single-line EHLO reply: the final "250 " line alone carries the AUTH keyword.
    ASSERT_TRUE(server.start({ join(
        { { send("220 hi\r\n"), recvLine(), send("250 AUTH PLAIN\r\n"), recvLine(), send("235 OK\r\n") },
            messageExchange() }) }));
    createClient(plainConfig(server.port(), QString()));
    client->send(simpleMessage(), QStringLiteral("tag"));
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_EQ(recorder->outcomes, QList<MailOutcome>({ { "tag", SmtpClientError::NoError } }));
    // NUL, no name, NUL, "secret".
    EXPECT_EQ(finish().value(0).value(1), QStringLiteral("AUTH PLAIN AABzZWNyZXQ=\r\n"));
}

TEST_F(SmtpScriptedServerTest, RefusedCredentialsFailEveryQueuedMessageAndLaterSendsAtOnce)
{
    ASSERT_TRUE(server.start({ { send("220 hi\r\n"), recvLine(), send("250 AUTH PLAIN\r\n"), recvLine(),
        send("535 5.7.8 Authentication credentials invalid\r\n") } }));
    LogCapture log;
    createClient(plainConfig(server.port()));
    // All three are queued before the connection completes, so the single 535 has three messages
    // to fail.
    for (const char* tag : { "one", "two", "three" }) {
        ASSERT_TRUE(client->send(simpleMessage(), QString::fromLatin1(tag)));
    }
    ASSERT_TRUE(waitForOutcomes(3));
    EXPECT_EQ(recorder->outcomes,
        QList<MailOutcome>({ { "one", SmtpClientError::AuthError }, { "two", SmtpClientError::AuthError },
            { "three", SmtpClientError::AuthError } }));
    EXPECT_TRUE(log.contains("SMTP AUTH procedure failed, code:  535"));

    // The connection is closed for good: a later message is reported on the
    // next turn of the event loop instead of waiting for ever.
    ASSERT_TRUE(client->send(simpleMessage(), QStringLiteral("late")));
    // The late send has not been reported within the send call itself; the report arrives on a
    // later event-loop turn.
    EXPECT_EQ(recorder->outcomes.size(), 3);
    ASSERT_TRUE(waitForOutcomes(4));
    EXPECT_EQ(recorder->outcomes.value(3), (MailOutcome { "late", SmtpClientError::AuthError }));
    // One connection only: no reconnect is attempted after refused credentials.
    EXPECT_EQ(finish(), QList<QStringList>({ { Ehlo, AuthPlain, Eof } }));
}

TEST_F(SmtpScriptedServerTest, RefusedSecondRecipientFailsTheMessageAndTheNextOneGoesOnTheSameSession)
{
    // After the plain session: 250 for MAIL FROM, 250 for the first RCPT, 550 for the second.
    // messageExchange() then serves the next message.
    ASSERT_TRUE(server.start({ join({ plainSession(),
        { recvLine(), send("250 OK\r\n"), recvLine(), send("250 OK\r\n"), recvLine(),
            send("550 5.1.1 No such user\r\n") },
        messageExchange() }) }));
    LogCapture log;
    createClient(plainConfig(server.port()));
    client->send(simpleMessage(2), QStringLiteral("two recipients"));
    client->send(simpleMessage(1), QStringLiteral("next"));
    ASSERT_TRUE(waitForOutcomes(2));
    EXPECT_EQ(recorder->outcomes,
        QList<MailOutcome>({ { "two recipients", SmtpClientError::SmtpServerError },
            { "next", SmtpClientError::NoError } }));
    EXPECT_TRUE(log.contains("SMTP Server RECEIPT TO command failed, code:  550"));

    const QList<QStringList> transcript = finish();
    ASSERT_EQ(transcript.size(), 1);
    // No DATA for the refused message, no RSET before the next one.
    EXPECT_EQ(transcript[0].mid(2, 3), envelopeLines(2).mid(0, 3));
    EXPECT_EQ(transcript[0].mid(5, 3), envelopeLines(1));
}

TEST_F(SmtpScriptedServerTest, DropBetweenDataAndTheReplySendsTheMessageAgainAfterReconnecting)
{
    // Two connection scripts. The first takes the message through its content and closes without
    // answering it; the second is a full session that accepts the resend.
    ASSERT_TRUE(server.start({ join({ plainSession(), messageExchange(1, QString()), { closeNow() } }),
        join({ plainSession(), messageExchange() }) }));
    LogCapture log;
    createClient(plainConfig(server.port()));
    client->send(simpleMessage(), QStringLiteral("again"));
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_EQ(recorder->outcomes, QList<MailOutcome>({ { "again", SmtpClientError::NoError } }));
    EXPECT_TRUE(log.contains("Socket Error:  QAbstractSocket::RemoteHostClosedError"));

    const QList<QStringList> transcript = finish();
    ASSERT_EQ(transcript.size(), 2);
    // The first connection was dropped by the server: nothing after the content.
    EXPECT_EQ(transcript[0].size(), 6);
    // The whole session and the whole message again, from MAIL FROM.
    EXPECT_EQ(transcript[1].mid(0, 5), QStringList({ Ehlo, AuthPlain }) + envelopeLines(1));
    // Entry 5 is the content again; the second session then ends normally.
    EXPECT_EQ(transcript[1].mid(6), QStringList({ "QUIT\r\n", Eof }));
    // Reported once.
    EXPECT_EQ(recorder->outcomes.size(), 1);
}

TEST_F(SmtpScriptedServerTest, StartTlsThenASecondEhloOverTls)
{
    TrustTestCa trust;
    ASSERT_TRUE(
        server.start({ join({ { send("220 hi\r\n"), recvLine(), send("250-x\r\n250 STARTTLS\r\n"), recvLine(),
                                  send("220 Go ahead\r\n"), startTls(), recvLine(),
                                  send("250-x\r\n250 AUTH PLAIN\r\n"), recvLine(), send("235 OK\r\n") },
                         messageExchange() }) },
            true));
    LogCapture log;
    // The config without a protocol argument; the EncryptionRequired test shows it insists on
    // STARTTLS.
    createClient(SmtpClientConfig(
        QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("user"), QStringLiteral("secret")));
    client->send(simpleMessage(), QStringLiteral("tls"));
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_EQ(recorder->outcomes, QList<MailOutcome>({ { "tls", SmtpClientError::NoError } }));
    // EHLO is sent twice. AUTH PLAIN is only advertised in the reply over TLS, and the client uses
    // that second reply.
    EXPECT_EQ(finish().value(0).mid(0, 4), QStringList({ Ehlo, "STARTTLS\r\n", Ehlo, AuthPlain }));
    EXPECT_EQ(log.texts(QtInfoMsg).mid(3, 7),
        QStringList({ "Sending EHLO message...",
            "SMTP EHLO success. Available extensions:  QMap((\"STARTTLS\", \"\")(\"x\", \"\"))",
            "Sending STARTTLS command...", "Starting client encryption...", "Sending EHLO message...",
            "SMTP EHLO success. Available extensions:  QMap((\"AUTH\", \"PLAIN\")(\"x\", \"\"))",
            "Starting AUTH PLAIN..." }));
}

TEST_F(SmtpScriptedServerTest, LinesSentInPlainTextAfterTheStartTlsReplyAreNotTakenAsReplies)
{
    TrustTestCa trust;
    // A man in the middle appends lines to the 220: another greeting and an
    // EHLO reply without STARTTLS. Taken as replies, they would drive the
    // session before the handshake.
    ASSERT_TRUE(server.start(
        { join({ { send("220 hi\r\n"), recvLine(), send("250-x\r\n250 STARTTLS\r\n"), recvLine(),
                     send("220 Go ahead\r\n220 injected greeting\r\n250 AUTH PLAIN\r\n"), startTls(),
                     recvLine(), send("250-x\r\n250 AUTH PLAIN\r\n"), recvLine(), send("235 OK\r\n") },
            messageExchange() }) },
        true));
    LogCapture log;
    createClient(SmtpClientConfig(
        QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("user"), QStringLiteral("secret")));
    client->send(simpleMessage(), QStringLiteral("tls"));
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_EQ(recorder->outcomes, QList<MailOutcome>({ { "tls", SmtpClientError::NoError } }));
    // 39 = 23 bytes of "220 injected greeting\r\n" plus 16 bytes of "250 AUTH PLAIN\r\n", both
    // arriving after the "220 Go ahead" line.
    EXPECT_TRUE(log.contains("Discarding 39 bytes received in plain text after STARTTLS"));
    // One EHLO over TLS, and the session goes on from there.
    EXPECT_EQ(finish().value(0).mid(0, 4), QStringList({ Ehlo, "STARTTLS\r\n", Ehlo, AuthPlain }));
}

TEST_F(SmtpScriptedServerTest, EncryptionRequiredButStartTlsNotOffered)
{
    // The script ends after the EHLO reply that lacks STARTTLS.
    ASSERT_TRUE(server.start({ { send("220 hi\r\n"), recvLine(), send("250-x\r\n250 AUTH PLAIN\r\n") } }));
    LogCapture log;
    createClient(SmtpClientConfig(
        QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("user"), QStringLiteral("secret")));
    client->send(simpleMessage(), QStringLiteral("tag"));
    ASSERT_TRUE(waitForOutcomes(1));
    // Reported as a connection error, not an authentication one.
    EXPECT_EQ(recorder->outcomes, QList<MailOutcome>({ { "tag", SmtpClientError::ConnectionError } }));
    EXPECT_TRUE(log.contains(
        "SMTP Server doesn't support STARTTLS, but Client (config) requires encrypted connection"));
    // The credentials never travel in plain text.
    EXPECT_EQ(finish(), QList<QStringList>({ { Ehlo, Eof } }));
}

struct UntrustedCase
{
    const char* name;
    SmtpProtocol protocol;
};

class SmtpUntrustedCertificateTest : public SmtpScriptedServerTest,
                                     public testing::WithParamInterface<UntrustedCase>
{
};

TEST_P(SmtpUntrustedCertificateTest, HandshakeFailsAndTheQueueFailsForGood)
{
    TrustTestCa trust;
    const bool smtps = GetParam().protocol == SmtpProtocol::Smtps;
    // SMTPS starts the handshake at once; the STARTTLS path first goes through greeting, EHLO and
    // the 220 answer to STARTTLS.
    const QJsonArray steps = smtps ? QJsonArray { startTls() }
                                   : QJsonArray { send("220 hi\r\n"), recvLine(), send("250 STARTTLS\r\n"),
                                         recvLine(), send("220 Go ahead\r\n"), startTls() };
    // The server presents a certificate from the untrusted test pair, so the client's handshake
    // fails.
    ASSERT_TRUE(server.start(
        { steps }, true, testCertificates().untrustedCertificatePath, testCertificates().untrustedKeyPath));
    LogCapture log;
    createClient(SmtpClientConfig(GetParam().protocol, QStringLiteral("127.0.0.1"), server.port(),
        QStringLiteral("user"), QStringLiteral("secret"), false));
    client->send(simpleMessage(), QStringLiteral("tag"));
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_EQ(recorder->outcomes, QList<MailOutcome>({ { "tag", SmtpClientError::ConnectionError } }));
    const QStringList warnings = log.texts(QtWarningMsg);
    ASSERT_FALSE(warnings.isEmpty());
    // The handshake warning comes first; the socket error warning follows somewhere in the list.
    EXPECT_TRUE(warnings.first().startsWith("SSL Handshake failed:  \"{QSslError[error="));
    EXPECT_TRUE(warnings.contains("Socket Error:  QAbstractSocket::SslHandshakeFailedError"))
        << warnings.join('\n').toStdString();
    // Called only to close the client; the transcript is not checked.
    finish();
}

INSTANTIATE_TEST_SUITE_P(Table, SmtpUntrustedCertificateTest,
    testing::Values(
        UntrustedCase { "StartTls", SmtpProtocol::Smtp }, UntrustedCase { "Smtps", SmtpProtocol::Smtps }),
    [](const testing::TestParamInfo<UntrustedCase>& info) { return std::string(info.param.name); });

TEST_F(SmtpScriptedServerTest, SmtpsStartsTlsBeforeTheGreetingAndNeverSendsStartTls)
{
    TrustTestCa trust;
    // TLS begins before the greeting. The server even advertises STARTTLS over TLS, yet the client
    // must not send it.
    ASSERT_TRUE(server.start(
        { join({ { startTls(), send("220 hi\r\n"), recvLine(), send("250-STARTTLS\r\n250 AUTH PLAIN\r\n"),
                     recvLine(), send("235 OK\r\n") },
            messageExchange() }) },
        true));
    createClient(SmtpClientConfig(SmtpProtocol::Smtps, QStringLiteral("127.0.0.1"), server.port(),
        QStringLiteral("user"), QStringLiteral("secret"), false));
    client->send(simpleMessage(), QStringLiteral("tag"));
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_EQ(recorder->outcomes, QList<MailOutcome>({ { "tag", SmtpClientError::NoError } }));
    EXPECT_EQ(finish().value(0).mid(0, 2), QStringList({ Ehlo, AuthPlain }));
}

TEST_F(SmtpScriptedServerTest, ReplyLineWithoutEndBeyondTheLimitDropsTheConnection)
{
    // 70000 characters with no line end, above the client's 65536-byte reply-line limit.
    ASSERT_TRUE(server.start({ { send("220 " + QString(70000, QLatin1Char('x'))) } }));
    LogCapture log;
    createClient(plainConfig(server.port()));
    client->send(simpleMessage(), QStringLiteral("tag"));
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_EQ(recorder->outcomes, QList<MailOutcome>({ { "tag", SmtpClientError::SmtpServerError } }));
    EXPECT_TRUE(log.contains("SMTP reply line longer than 65536 bytes, dropping the connection"));
    // The client sent nothing before dropping the connection.
    EXPECT_EQ(finish(), QList<QStringList>({ { Eof } }));
}

TEST_F(SmtpScriptedServerTest, UnknownHostFailsForGoodWithInconsistentState)
{
    LogCapture log;
    // A name the resolver refuses without asking any name server.
    createClient(SmtpClientConfig(SmtpProtocol::Smtp, QStringLiteral("no such host"), 25,
        QStringLiteral("user"), QStringLiteral("secret"), true));
    client->send(simpleMessage(), QStringLiteral("tag"));
    // On timeout, the captured log is printed to show where the client stopped.
    ASSERT_TRUE(waitForOutcomes(1)) << log.texts().join('\n').toStdString();
    EXPECT_EQ(recorder->outcomes, QList<MailOutcome>({ { "tag", SmtpClientError::InconsistentStateError } }));
    EXPECT_TRUE(log.contains("Socket Error:  QAbstractSocket::HostNotFoundError"));
}

TEST_F(SmtpScriptedServerTest, SendRefusesWhatCannotGoOutSafely)
{
    ASSERT_TRUE(server.start({ join({ plainSession(), messageExchange() }) }));
    createClient(plainConfig(server.port()));
    MailMessage injected = simpleMessage();
    // A sender address with an embedded CRLF; if written to the wire, it would add a RCPT TO line
    // of its own.
    injected = MailMessage(MailAddress("sender@example.org>\r\nRCPT TO: <victim@example.org", "S"),
        injected.recipients(), injected.subject(), injected.body(), injected.bodyFormat());
    struct Case
    {
        const char* name;
        MailMessage message;
        QtMsgType logType;
        QString logText;
    };
    // Each case must be refused by send() with exactly one log line at the given level.
    const Case cases[] = {
        { "Null", MailMessage(), QtWarningMsg, "Mail message is null" },
        { "NoRecipients", simpleMessage(0), QtWarningMsg,
            "Mail message refused: \"Mail message has no recipients\"" },
        { "CrLfInAddress", injected, QtWarningMsg,
            "Mail message refused: \"Mail sender address is not acceptable: sender@example.org>\\r\\nRCPT "
            "TO: "
            "<victim@example.org\"" },
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_FALSE(client->send(c.message, QStringLiteral("refused"))) << c.name;
        EXPECT_EQ(log.texts(c.logType), QStringList({ c.logText })) << c.name;
    }
    // The refused messages leave no trace: the one good message is the only
    // one reported and the only one the server sees.
    ASSERT_TRUE(client->send(simpleMessage(), QStringLiteral("good")));
    ASSERT_TRUE(waitForOutcomes(1));
    // Runs any further queued events so that a stray outcome for a refused message would show up
    // before the comparison.
    drainEvents();
    EXPECT_EQ(recorder->outcomes, QList<MailOutcome>({ { "good", SmtpClientError::NoError } }));
    EXPECT_EQ(finish().value(0).mid(2, 3), envelopeLines(1));
}

TEST_F(SmtpScriptedServerTest, NullConfigurationRefusesEverySend)
{
    LogCapture log;
    // A default-constructed config counts as null.
    createClient(SmtpClientConfig());
    EXPECT_FALSE(client->send(simpleMessage(), QStringLiteral("tag")));
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList({ "SMTP config is is null" }));
    // The client still returns the null config it was given, and the empty backup path passed by
    // createClient.
    EXPECT_EQ(client->config(), SmtpClientConfig());
    EXPECT_EQ(client->backupDirPath(), QString());
}

TEST_F(SmtpScriptedServerTest, AddressesOutsideLatin1GoOutWithQuestionMarksInTheEnvelope)
{
    ASSERT_TRUE(server.start({ join({ plainSession(), messageExchange() }) }));
    createClient(plainConfig(server.port()));
    // Sender and recipient hold characters outside Latin-1.
    const MailMessage message(MailAddress(QStringLiteral("jö@例え.jp"), QStringLiteral("J")),
        { MailAddress(QStringLiteral("δ@example.org"), QStringLiteral("D")) }, "S", "B",
        MailBodyFormat::PlainText);
    client->send(message, QStringLiteral("tag"));
    ASSERT_TRUE(waitForOutcomes(1));
    const QStringList received = finish().value(0);
    // The transcript holds bytes as Latin-1: the "ö" is one byte, the rest "?".
    EXPECT_EQ(received.mid(2, 2),
        QStringList(
            { QStringLiteral("MAIL FROM: <jö@??.jp>\r\n"), QStringLiteral("RCPT TO: <?@example.org>\r\n") }));
    // The headers carry them in UTF-8.
    EXPECT_TRUE(received.value(5).contains(QString::fromLatin1(QStringLiteral("<jö@例え.jp>").toUtf8())));
}

class SmtpDeadlineTest : public SmtpScriptedServerTest
{
protected:
    void createOneMessageClient(quint16 port)
    {
        // Single-message client with a 300 ms deadline, after which an unsent message is reported
        // as a ConnectionError.
        client = SmtpClient::createForOneMessage(plainConfig(port), nullptr, 300);
        recorder = std::make_unique<OutcomeRecorder>(client);
    }
};

TEST_F(SmtpDeadlineTest, SilentServerIsReportedAfterTheDeadline)
{
    // One connection script with no steps: the server accepts and never speaks.
    ASSERT_TRUE(server.start({ {} }));
    LogCapture log;
    createOneMessageClient(server.port());
    client->send(simpleMessage(), QStringLiteral("silence"));
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_EQ(recorder->outcomes, QList<MailOutcome>({ { "silence", SmtpClientError::ConnectionError } }));
    EXPECT_TRUE(log.contains("Mail message not sent within 300 ms: \"silence\""));
    finish();
}

TEST_F(SmtpDeadlineTest, RefusedConnectionIsReportedAfterTheDeadline)
{
    quint16 closedPort = 0;
    {
        // Listening on port 0 picks a free port. The probe closes at the end of the block, leaving
        // that port with no listener.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    createOneMessageClient(closedPort);
    client->send(simpleMessage(), QStringLiteral("refused"));
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_EQ(recorder->outcomes, QList<MailOutcome>({ { "refused", SmtpClientError::ConnectionError } }));
}

TEST_F(SmtpDeadlineTest, MessageStuckInProgressAbandonsTheSessionWithoutQuit)
{
    // After the session is set up the server reads MAIL FROM and never answers it.
    ASSERT_TRUE(server.start({ join({ plainSession(), { recvLine() } }) }));
    LogCapture log;
    createOneMessageClient(server.port());
    // Sent once Ready, the message is in progress from the start.
    ASSERT_TRUE(runUntil([&] { return log.contains("SMTP session ready.."); }));
    client->send(simpleMessage(), QStringLiteral("stuck"));
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_EQ(recorder->outcomes, QList<MailOutcome>({ { "stuck", SmtpClientError::ConnectionError } }));
    EXPECT_TRUE(
        log.contains("Dropping the connection to:  \"127.0.0.1\" : " + QString::number(server.port())));
    // MAIL FROM went unanswered; the client hung up without QUIT, which the
    // server could have taken for more of a transaction.
    const QList<QStringList> transcript = finish();
    ASSERT_EQ(transcript.size(), 1);
    EXPECT_EQ(transcript[0].mid(0, 2), QStringList({ Ehlo, AuthPlain }));
    EXPECT_EQ(transcript[0].last(), Eof);
    EXPECT_FALSE(transcript[0].contains("QUIT\r\n"));
}

TEST_F(SmtpScriptedServerTest, ClientDestroyedBeforeReadyWritesNothing)
{
    // The server accepts and says nothing: the socket stays Connected.
    ASSERT_TRUE(server.start({ {} }));
    LogCapture log;
    createClient(plainConfig(server.port()));
    client->send(simpleMessage(), QStringLiteral("tag"));
    // The session has started but is not Ready, so destruction must not send QUIT.
    ASSERT_TRUE(runUntil([&] { return log.contains("Starting  SMTP  session..."); }));
    // No QUIT, and no report for the message.
    EXPECT_EQ(finish(), QList<QStringList>({ { Eof } }));
    // A message still queued when the client is destroyed gets no outcome.
    EXPECT_TRUE(recorder->outcomes.isEmpty());
}

} // namespace
