// The SMTP client against a real SMTP server (aiosmtpd) on loopback that
// requires STARTTLS and AUTH, with a certificate from a CA trusted only in
// this process: what arrives, byte for byte.
#include "SmtpClient.h"

#include "LogCapture.h"
#include "QtPrinters.h"
#include "SmtpTestSupport.h"
#include "TimeZoneFixture.h"

#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

class SmtpRealServerTest : public testing::Test
{
protected:
    // The client goes first and pending events are drained before the server stops. Because client
    // is a QPointer, it is already null when a test has deleted it, and the delete then does
    // nothing.
    void TearDown() override
    {
        delete client;
        drainEvents();
        server.stop();
    }

    // Points at the loopback server's own port with the test user name; only the password can be
    // changed, for the failure case.
    SmtpClientConfig config(const QString& password = RealSmtpServer::Password) const
    {
        return SmtpClientConfig(
            QStringLiteral("127.0.0.1"), server.port(), RealSmtpServer::UserName, password);
    }

    // Each call replaces the recorder, so outcomes count only for the client created last.
    void createClient(const SmtpClientConfig& clientConfig, const QString& backupDirPath = QString())
    {
        client = SmtpClient::create(clientConfig, backupDirPath, nullptr);
        recorder = std::make_unique<OutcomeRecorder>(client);
    }

    // True once the recorder holds at least count outcomes.
    bool waitForOutcomes(int count)
    {
        return runUntil([&] { return recorder->outcomes.size() >= count; });
    }

    bool waitForMessages(int count)
    {
        return runUntil([&] { return server.messages().size() >= count; });
    }

    // Members are built in order and torn down in reverse, so the CA trust outlives the server and
    // the client.
    TrustTestCa trust;
    RealSmtpServer server;
    QPointer<SmtpClient> client;
    std::unique_ptr<OutcomeRecorder> recorder;
};

// The Date line is left out here because it changes with each run; checkedDateLine supplies it.
const QByteArray FromAndTo
    = "From: =?UTF-8?B?SsO2aG4gRG9l?= <john@example.org>\r\n"
      "To: =?UTF-8?B?QW5uYQ==?= <anna@example.org>, =?UTF-8?B?QsOp?= <be@example.org>\r\n";
const QByteArray SubjectAndVersion = "Subject: =?UTF-8?B?R3LDvMOfZSBhdXMgS8O2bG4=?=\r\n"
                                     "MIME-Version: 1.0\r\n";

MailMessage letter(const QString& body, MailBodyFormat format = MailBodyFormat::PlainText)
{
    return MailMessage(MailAddress(QStringLiteral("john@example.org"), QStringLiteral("Jöhn Doe")),
        { MailAddress(QStringLiteral("anna@example.org"), QStringLiteral("Anna")),
            MailAddress(QStringLiteral("be@example.org"), QStringLiteral("Bé")) },
        QStringLiteral("Grüße aus Köln"), body, format);
}

// The Date header of a received message, checked against the fixed zone and
// the time window of the sending; the line itself is returned so that the
// rest of the message can be compared byte for byte.
QByteArray checkedDateLine(
    const QByteArray& content, const QDateTime& before, const QDateTime& after, const QString& offset)
{
    const QRegularExpressionMatch match
        = QRegularExpression("\r\nDate: ([^\r\n]*)\r\n").match(QString::fromUtf8(content));
    if (!match.hasMatch()) {
        ADD_FAILURE() << "no Date header";
        return QByteArray();
    }
    const QString text = match.captured(1);
    EXPECT_TRUE(text.endsWith(QLatin1Char(' ') + offset)) << text.toStdString();
    // chopped(6) drops the space and the five-character offset. The C locale parses the English
    // day and month names whatever the system locale is. The result is local time, which the zone
    // fixture makes match.
    const QDateTime sent
        = QLocale::c().toDateTime(text.chopped(6), QStringLiteral("ddd, d MMM yyyy hh:mm:ss"));
    EXPECT_TRUE(sent.isValid()) << text.toStdString();
    // The header has whole seconds only, so the milliseconds of before are taken off; otherwise a
    // send within the same second would look too early.
    EXPECT_LE(before.addMSecs(-before.time().msec()), sent) << text.toStdString();
    EXPECT_LE(sent, after) << text.toStdString();
    return "Date: " + text.toUtf8() + "\r\n";
}

TEST_F(SmtpRealServerTest, StartTlsAuthPlainAndASinglePartMessageArrivesByteExact)
{
    const FixedTimeZone zone("<+0545>-5:45");
    ASSERT_TRUE(server.start());
    LogCapture log;
    createClient(config());
    const QDateTime before = QDateTime::currentDateTime();
    // Line feeds become CRLF on the wire, and the en dash and ö arrive as raw UTF-8.
    ASSERT_TRUE(client->send(letter("Hallo Anna,\nbis morgen.\n\n– Jöhn"), QStringLiteral("letter")));
    ASSERT_TRUE(waitForOutcomes(1));
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_EQ(recorder->outcomes, QList<MailOutcome>({ { "letter", SmtpClientError::NoError } }));
    // The log shows that the session went through STARTTLS and chose AUTH PLAIN.
    EXPECT_TRUE(log.contains("Sending STARTTLS command..."));
    EXPECT_TRUE(log.contains("Starting AUTH PLAIN..."));

    ASSERT_TRUE(waitForMessages(1));
    const QByteArray content = server.messages().value(0);
    EXPECT_EQ(content,
        FromAndTo + checkedDateLine(content, before, after, "+0545") + SubjectAndVersion
            + "Content-Type: text/plain; charset=UTF-8\r\n"
              "Content-Transfer-Encoding: 8bit\r\n"
              "\r\n"
              "Hallo Anna,\r\nbis morgen.\r\n\r\n\xe2\x80\x93 J\xc3\xb6hn\r\n");
    // The envelope holds the bare addresses, without display names.
    EXPECT_EQ(server.envelope(1),
        QJsonObject({ { "mail_from", "john@example.org" },
            { "rcpt_tos", QJsonArray { "anna@example.org", "be@example.org" } } }));
}

TEST_F(SmtpRealServerTest, AuthLoginWhenPlainIsNotOffered)
{
    // With start(false) the client must use AUTH LOGIN, which sends the user name and the password
    // in two separate steps.
    ASSERT_TRUE(server.start(false));
    LogCapture log;
    createClient(config());
    client->send(letter("Body"), QStringLiteral("login"));
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_EQ(recorder->outcomes, QList<MailOutcome>({ { "login", SmtpClientError::NoError } }));
    EXPECT_TRUE(log.contains("Starting AUTH LOGIN..."));
    EXPECT_TRUE(log.contains("Sending AUTH LOGIN USERNAME credential"));
    EXPECT_TRUE(log.contains("Sending AUTH LOGIN PASSWORD credential"));
    EXPECT_FALSE(log.contains("Starting AUTH PLAIN..."));
    EXPECT_TRUE(waitForMessages(1));
}

TEST_F(SmtpRealServerTest, MultipartWithAttachmentsArrivesByteExact)
{
    const FixedTimeZone zone("<-0330>3:30");
    ASSERT_TRUE(server.start());
    createClient(config());
    QByteArray pdf;
    // Seven shares no factor with 256, so the 3000 bytes go through every byte value. They make
    // 4000 base64 characters: 52 full lines of 76 and a last line of 48.
    for (int i = 0; i < 3000; ++i) {
        pdf.append(char(i * 7 % 256));
    }
    MailMessage message = letter("<p>See the <b>files</b>.</p>", MailBodyFormat::Html);
    message.addAttachment(
        MailAttachment(pdf, QStringLiteral("Bericht März.pdf"), QStringLiteral("application/pdf")));
    message.addAttachment(MailAttachment());
    // The attachment's line feeds are not turned into CRLF; they travel inside the base64 text.
    message.addAttachment(MailAttachment("one\ntwo\n", QStringLiteral("notes.txt")));
    const QDateTime before = QDateTime::currentDateTime();
    client->send(message, QStringLiteral("files"));
    // A base64 line over 1000 bytes would be refused by this server.
    ASSERT_TRUE(waitForOutcomes(1));
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_EQ(recorder->outcomes, QList<MailOutcome>({ { "files", SmtpClientError::NoError } }));

    ASSERT_TRUE(waitForMessages(1));
    const QByteArray content = server.messages().value(0);
    // The boundary is new for each message, so it is read back from the received header.
    const QRegularExpressionMatch boundaryMatch
        = QRegularExpression("boundary=([0-9a-f]{32})\r\n").match(QString::fromUtf8(content));
    ASSERT_TRUE(boundaryMatch.hasMatch()) << content.toStdString();
    const QByteArray boundary = boundaryMatch.captured(1).toLatin1();
    QByteArray pdfLines;
    const QByteArray pdfBase64 = pdf.toBase64();
    // Rebuilds the expected base64 in 76-character lines, each ending in CRLF.
    for (qsizetype at = 0; at < pdfBase64.size(); at += 76) {
        pdfLines += pdfBase64.mid(at, 76) + "\r\n";
    }
    EXPECT_EQ(content,
        FromAndTo + checkedDateLine(content, before, after, "-0330") + SubjectAndVersion
            + "Content-Type: multipart/mixed; boundary=" + boundary + "\r\n"
            + "Content-Transfer-Encoding: 8bit\r\n"
              "\r\n"
              "--"
            + boundary + "\r\n"
            + "Content-Disposition: inline\r\n"
              "Content-Type: text/html; charset=UTF-8\r\n"
              "Content-Transfer-Encoding: 8bit\r\n"
              "\r\n"
              "<p>See the <b>files</b>.</p>\r\n"
              "--"
            + boundary + "\r\n"
            + "Content-Disposition: attachment; filename=\"=?UTF-8?B?QmVyaWNodCBNw6Ryei5wZGY=?=\"\r\n"
              "Content-Type: application/pdf\r\n"
              "Content-Transfer-Encoding: base64\r\n"
              "\r\n"
            + pdfLines + "--" + boundary + "\r\n"
            + "Content-Disposition: attachment; filename=\"=?UTF-8?B?bm90ZXMudHh0?=\"\r\n"
              "Content-Type: application/octet-stream\r\n"
              "Content-Transfer-Encoding: base64\r\n"
              "\r\n"
              "b25lCnR3bwo=\r\n"
              "--"
            + boundary + "--\r\n");
}

TEST_F(SmtpRealServerTest, LinesOfDotsArriveIntact)
{
    ASSERT_TRUE(server.start());
    createClient(config());
    // Without transparency the first line would end the message there and
    // the rest would be taken as commands.
    client->send(letter(".\nRSET\r\n..\n.x\rend"), QStringLiteral("dots"));
    client->send(letter("second"), QStringLiteral("second"));
    ASSERT_TRUE(waitForOutcomes(2));
    EXPECT_EQ(recorder->outcomes,
        QList<MailOutcome>({ { "dots", SmtpClientError::NoError }, { "second", SmtpClientError::NoError } }));
    ASSERT_TRUE(waitForMessages(2));
    EXPECT_TRUE(server.messages().value(0).endsWith("\r\n\r\n.\r\nRSET\r\n..\r\n.x\r\nend\r\n"));
    EXPECT_TRUE(server.messages().value(1).endsWith("\r\n\r\nsecond\r\n"));
}

TEST_F(SmtpRealServerTest, WrongPasswordIsAnAuthenticationError)
{
    ASSERT_TRUE(server.start());
    createClient(config(QStringLiteral("wrong")));
    client->send(letter("x"), QStringLiteral("a"));
    client->send(letter("y"), QStringLiteral("b"));
    // The refused login fails every queued message, not only the first, and nothing is stored.
    ASSERT_TRUE(waitForOutcomes(2));
    EXPECT_EQ(recorder->outcomes,
        QList<MailOutcome>({ { "a", SmtpClientError::AuthError }, { "b", SmtpClientError::AuthError } }));
    EXPECT_TRUE(server.messages().isEmpty());
}

TEST_F(SmtpRealServerTest, QueuedMessagesOutliveTheClientInTheBackupFile)
{
    QTemporaryDir dir;
    // The trailing slash matters because the backup file name is appended directly to this path.
    const QString folder = dir.path() + "/";
    quint16 closedPort = 0;
    {
        // Listening on port 0 yields a free port; the probe closes when its scope ends, so
        // connecting there is refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    LogCapture log;
    {
        // Nobody listens yet: the messages wait for a connection.
        createClient(SmtpClientConfig(QStringLiteral("127.0.0.1"), closedPort, RealSmtpServer::UserName,
                         RealSmtpServer::Password),
            folder);
        for (const char* subject : { "first", "second", "third" }) {
            MailMessage message = letter(QStringLiteral("Body of ") + subject);
            // The subject is set through the constructor, so the message is rebuilt from the parts
            // of the letter.
            message = MailMessage(message.sender(), message.recipients(), QString::fromLatin1(subject),
                message.body(), message.bodyFormat());
            message.addAttachment(MailAttachment("data", "data.bin"));
            ASSERT_TRUE(client->send(message, QStringLiteral("tag ") + subject));
        }
        ASSERT_TRUE(
            runUntil([&] { return log.contains("Socket Error:  QAbstractSocket::ConnectionRefusedError"); }));
        // Deleting the client while messages are still queued reports no outcome and writes them
        // to the backup file instead.
        delete client;
        EXPECT_TRUE(recorder->outcomes.isEmpty());
    }
    EXPECT_TRUE(log.contains("Backupping  3  messages for session:  \"" + folder + "\""));
    ASSERT_TRUE(QFile::exists(folder + ".mail.backup"));

    ASSERT_TRUE(server.start());
    createClient(config(), folder);
    // A new client with the same folder reads the backup and removes the file.
    EXPECT_TRUE(log.contains("Restored  3  messages from previous session:  \"" + folder + "\""));
    EXPECT_FALSE(QFile::exists(folder + ".mail.backup"));
    ASSERT_TRUE(waitForOutcomes(3));
    // The restored messages come back without their tags, so each outcome has an empty tag, and
    // they are sent in their original order.
    EXPECT_EQ(recorder->outcomes,
        QList<MailOutcome>({ { "", SmtpClientError::NoError }, { "", SmtpClientError::NoError },
            { "", SmtpClientError::NoError } }));
    ASSERT_TRUE(waitForMessages(3));
    const QList<QByteArray> received = server.messages();
    EXPECT_TRUE(received[0].contains("\r\nSubject: =?UTF-8?B?Zmlyc3Q=?=\r\n"));
    EXPECT_TRUE(received[1].contains("\r\nSubject: =?UTF-8?B?c2Vjb25k?=\r\n"));
    EXPECT_TRUE(received[2].contains("\r\nSubject: =?UTF-8?B?dGhpcmQ=?=\r\n"));
    // The third message still carries its attachment, encoded as base64.
    EXPECT_TRUE(received[2].contains("\r\n\r\nZGF0YQ==\r\n"));

    // Sent, so nothing is left for a third client.
    delete client;
    // Once everything has been sent, deleting the client leaves no backup file.
    EXPECT_FALSE(QFile::exists(folder + ".mail.backup"));
}

} // namespace
