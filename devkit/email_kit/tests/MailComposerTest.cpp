// The DATA content byte for byte, the encoded words and the date line.
#include "impl/MailComposer.h"

#include "QtPrinters.h"
#include "TimeZoneFixture.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

using email_kit_impl::MailComposer;

namespace {

// A fixed date text and boundary are passed in so that composeContent's output can be compared
// byte for byte.
const QString Date = QStringLiteral("Thu, 10 Dec 2026 19:05:00 +0100");
const QString Boundary = QStringLiteral("0123456789abcdef0123456789abcdef");

// Gives a sender and two recipients whose display names, like the subject, partly need non-ASCII
// characters, so every header that takes an encoded word is exercised.
MailMessage message(const QString& body, MailBodyFormat format = MailBodyFormat::PlainText)
{
    return MailMessage(MailAddress(QStringLiteral("john@example.org"), QStringLiteral("Jöhn")),
        { MailAddress(QStringLiteral("a@example.org"), QStringLiteral("A")),
            MailAddress(QStringLiteral("b@example.org"), QStringLiteral("Bé")) },
        QStringLiteral("Grüße"), body, format);
}

// Every display name and the subject come out as UTF-8 B encoded words, even a pure ASCII name
// such as "A"; the Date line is the Date argument copied verbatim.
const QByteArray Headers = "From: =?UTF-8?B?SsO2aG4=?= <john@example.org>\r\n"
                           "To: =?UTF-8?B?QQ==?= <a@example.org>, =?UTF-8?B?QsOp?= <b@example.org>\r\n"
                           "Date: Thu, 10 Dec 2026 19:05:00 +0100\r\n"
                           "Subject: =?UTF-8?B?R3LDvMOfZQ==?=\r\n"
                           "MIME-Version: 1.0\r\n";

TEST(MailComposerTest, SinglePart)
{
    // The body keeps its non-ASCII bytes raw under 8bit, gains a final CRLF, and the content ends
    // with the ".\r\n" that closes DATA.
    EXPECT_EQ(MailComposer::composeContent(message("Hello, wörld"), Date, Boundary),
        Headers
            + "Content-Type: text/plain; charset=UTF-8\r\n"
              "Content-Transfer-Encoding: 8bit\r\n"
              "\r\n"
              "Hello, w\xc3\xb6rld\r\n"
              ".\r\n");
}

TEST(MailComposerTest, BodyFormats)
{
    struct Case
    {
        MailBodyFormat format;
        const char* contentType;
    };
    // MailBodyFormat(2) is outside both named values and is expected to fall back to text/plain.
    for (const Case& c : { Case { MailBodyFormat::PlainText, "text/plain" },
             Case { MailBodyFormat::Html, "text/html" }, Case { MailBodyFormat(2), "text/plain" } }) {
        // The leading "\r\n" anchors the match at the start of a header line.
        EXPECT_TRUE(MailComposer::composeContent(message("x", c.format), Date, Boundary)
                        .contains(QByteArray("\r\nContent-Type: ") + c.contentType + "; charset=UTF-8\r\n"))
            << c.contentType;
    }
}

// The null MailAttachment() adds no part, the one without a content type becomes
// application/octet-stream, file names travel as quoted encoded words, and the text part is marked
// inline.
TEST(MailComposerTest, MultipartSkipsNullAttachmentsAndKeepsBase64LinesShort)
{
    MailMessage withFiles = message("See the files.", MailBodyFormat::Html);
    withFiles.addAttachment(MailAttachment(
        QByteArray(100, '\xff'), QStringLiteral("résumé.pdf"), QStringLiteral("application/pdf")));
    withFiles.addAttachment(MailAttachment());
    withFiles.addAttachment(MailAttachment("abc", QStringLiteral("a.bin")));
    // 100 bytes make 34 base64 groups of 4, so 136 characters, split into a 76-character line and
    // a 60-character line.
    const QByteArray base64 = QByteArray(100, '\xff').toBase64();
    // Guards the expected text below: with 136 characters the 76-character split really happens.
    ASSERT_EQ(base64.size(), 136);
    EXPECT_EQ(MailComposer::composeContent(withFiles, Date, Boundary),
        Headers
            + "Content-Type: multipart/mixed; boundary=0123456789abcdef0123456789abcdef\r\n"
              "Content-Transfer-Encoding: 8bit\r\n"
              "\r\n"
              "--0123456789abcdef0123456789abcdef\r\n"
              "Content-Disposition: inline\r\n"
              "Content-Type: text/html; charset=UTF-8\r\n"
              "Content-Transfer-Encoding: 8bit\r\n"
              "\r\n"
              "See the files.\r\n"
              "--0123456789abcdef0123456789abcdef\r\n"
              "Content-Disposition: attachment; filename=\"=?UTF-8?B?csOpc3Vtw6kucGRm?=\"\r\n"
              "Content-Type: application/pdf\r\n"
              "Content-Transfer-Encoding: base64\r\n"
              "\r\n"
            + base64.left(76) + "\r\n" + base64.mid(76) + "\r\n"
            + "--0123456789abcdef0123456789abcdef\r\n"
              "Content-Disposition: attachment; filename=\"=?UTF-8?B?YS5iaW4=?=\"\r\n"
              "Content-Type: application/octet-stream\r\n"
              "Content-Transfer-Encoding: base64\r\n"
              "\r\n"
              "YWJj\r\n"
              "--0123456789abcdef0123456789abcdef--\r\n"
              ".\r\n");
}

// An attachment with empty data counts as null: the top level is still multipart/mixed, but only
// the body part sits between the boundaries.
TEST(MailComposerTest, OnlyNullAttachmentsStillMakeAMultipartWithoutAttachmentParts)
{
    MailMessage withNothing = message("Body");
    withNothing.addAttachment(MailAttachment("", QStringLiteral("empty.txt")));
    EXPECT_EQ(MailComposer::composeContent(withNothing, Date, Boundary),
        Headers
            + "Content-Type: multipart/mixed; boundary=0123456789abcdef0123456789abcdef\r\n"
              "Content-Transfer-Encoding: 8bit\r\n"
              "\r\n"
              "--0123456789abcdef0123456789abcdef\r\n"
              "Content-Disposition: inline\r\n"
              "Content-Type: text/plain; charset=UTF-8\r\n"
              "Content-Transfer-Encoding: 8bit\r\n"
              "\r\n"
              "Body\r\n"
              "--0123456789abcdef0123456789abcdef--\r\n"
              ".\r\n");
}

TEST(MailComposerTest, BodyLinesEndInCrLfAndLeadingDotsAreDoubled)
{
    // A line of a single "." would otherwise end the DATA early and let the
    // rest of the body be read as commands.
    const QByteArray content = MailComposer::composeContent(
        message(".\nMAIL FROM: <x@evil.example>\r\n..\r.x\n\nend."), Date, Boundary);
    // The input's \n, \r\n and lone \r each end a line, giving ".", "MAIL FROM: ...", "..", ".x",
    // "" and "end."; those starting with a dot gain one more, so "..", "...", "..x", while "end."
    // is left alone. The leading "\r\n\r\n" proves the body starts right after the blank line that
    // ends the headers.
    EXPECT_TRUE(content.endsWith("\r\n\r\n"
                                 "..\r\n"
                                 "MAIL FROM: <x@evil.example>\r\n"
                                 "...\r\n"
                                 "..x\r\n"
                                 "\r\n"
                                 "end.\r\n"
                                 ".\r\n"));
    // No lone CR or LF anywhere.
    EXPECT_EQ(content.count('\r'), content.count('\n'));
    // Together with the count above, every LF is preceded by a CR.
    EXPECT_EQ(content.count("\r\n"), content.count('\n'));
    // The only line that is a single "." is the last one.
    EXPECT_EQ(content.indexOf("\r\n.\r\n"), content.size() - 5);
}

TEST(MailComposerTest, EmptyDisplayNameAndNonLatin1Address)
{
    const MailMessage plain(MailAddress(QStringLiteral("jö@例え.jp"), QString()),
        { MailAddress(QStringLiteral("b@example.org"), QString()) }, QString(), QString(),
        MailBodyFormat::PlainText);
    const QByteArray content = MailComposer::composeContent(plain, Date, Boundary);
    EXPECT_TRUE(content.startsWith("From: =?UTF-8?B?\?= <j\xc3\xb6@\xe4\xbe\x8b\xe3\x81\x88.jp>\r\n"
                                   "To: =?UTF-8?B?\?= <b@example.org>\r\n"))
        << content.toStdString();
    EXPECT_TRUE(content.contains("\r\nSubject: =?UTF-8?B?\?=\r\n"));
}

TEST(MailComposerTest, EncodedWords)
{
    struct Case
    {
        QString text;
        QString word;
    };
    // Even plain ASCII is encoded, and CR and LF end up inside the base64 text, so they cannot
    // start a new header line.
    const Case cases[] = {
        { "", "=?UTF-8?B?\?=" },
        { "Jöhn", "=?UTF-8?B?SsO2aG4=?=" },
        { "plain ascii", "=?UTF-8?B?cGxhaW4gYXNjaWk=?=" },
        // One word however long, and line breaks cannot reach the header.
        { "a\r\nBcc: x@evil.example", "=?UTF-8?B?YQ0KQmNjOiB4QGV2aWwuZXhhbXBsZQ==?=" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MailComposer::encodedWord(c.text), c.word);
    }
}

TEST(MailComposerTest, DateTextOfAnyOffset)
{
    struct Case
    {
        QDate date;
        QTime time;
        int offsetSeconds;
        const char* text;
    };
    // Offsets are in seconds: 3600 is +0100, -12600 is three and a half hours behind, so -0330,
    // and 20700 is +0545. The day of the month has no leading zero; the hours, minutes and seconds
    // have one.
    const Case cases[] = {
        { { 2026, 12, 10 }, { 19, 5, 0 }, 3600, "Thu, 10 Dec 2026 19:05:00 +0100" },
        { { 2026, 12, 3 }, { 7, 5, 9 }, 0, "Thu, 3 Dec 2026 07:05:09 +0000" },
        { { 2025, 1, 1 }, { 23, 59, 59 }, -12600, "Wed, 1 Jan 2025 23:59:59 -0330" },
        { { 2024, 2, 29 }, { 0, 0, 0 }, 20700, "Thu, 29 Feb 2024 00:00:00 +0545" },
        { { 2024, 7, 14 }, { 12, 0, 0 }, -36000, "Sun, 14 Jul 2024 12:00:00 -1000" },
    };
    for (const Case& c : cases) {
        const QDateTime dateTime(c.date, c.time, Qt::OffsetFromUTC, c.offsetSeconds);
        EXPECT_EQ(MailComposer::dateText(dateTime), c.text);
    }
}

TEST(MailComposerTest, DateTextOfTheLocalTimeFollowsTheTimeZone)
{
    // Each POSIX TZ string states the offset with the opposite sign, so "-5:45" is 5:45 ahead of
    // UTC and must print as +0545.
    for (const auto& [zone, offset] : { std::pair { "<+0545>-5:45", "+0545" },
             std::pair { "<-0330>3:30", "-0330" }, std::pair { "UTC0", "+0000" } }) {
        // The fixture is built anew on each pass, so the local zone differs for each call below.
        const FixedTimeZone fixed(zone);
        const QString text = MailComposer::dateText(QDateTime::currentDateTime());
        EXPECT_TRUE(text.endsWith(QLatin1Char(' ') + QLatin1String(offset))) << text.toStdString();
        EXPECT_TRUE(QRegularExpression("^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d{1,2} [A-Z][a-z]{2} \\d{4} "
                                       "\\d\\d:\\d\\d:\\d\\d [+-]\\d{4}$")
                        .match(text)
                        .hasMatch())
            << text.toStdString();
    }
}

// 32 lowercase hex digits with no hyphens or braces; two calls must not return the same value.
TEST(MailComposerTest, BoundaryIsANewUuidInHex)
{
    const QString first = MailComposer::newBoundary();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(first).hasMatch()) << first.toStdString();
    EXPECT_NE(first, MailComposer::newBoundary());
}

// sendingProblem returns an empty string when the message is acceptable. Non-ASCII addresses pass.
// A CR, LF, angle bracket, NUL, tab, DEL or C1 control in any address fails, even in the second
// recipient. So does a line break in an attachment's content type.
TEST(MailComposerTest, SendingProblems)
{
    struct Case
    {
        const char* name;
        QString sender;
        QList<QString> recipients;
        QString contentType;
        bool acceptable;
    };
    const QString ok = QStringLiteral("a@example.org");
    const Case cases[] = {
        { "Usual", ok, { ok, "b@example.org" }, "text/plain", true },
        { "NonAsciiAddress", "jö@例え.jp", { ok }, "", true },
        // The null reverse-path of bounce messages.
        { "EmptySender", "", { ok }, "", true },
        { "NoRecipients", ok, {}, "", false },
        { "CrLfInSender", "a@example.org>\r\nRCPT TO: <victim@example.org", { ok }, "", false },
        { "LfInRecipient", ok, { "b@example.org\nDATA" }, "", false },
        { "CrInSecondRecipient", ok, { ok, "b@example.org\r" }, "", false },
        { "AngleBracket", ok, { "b@example.org> NOTIFY=NEVER" }, "", false },
        { "OpeningAngleBracket", "<a@example.org", { ok }, "", false },
        { "Nul", ok, { QString::fromLatin1("b@ex\0ample.org", 14) }, "", false },
        { "Tab", ok, { "b@example.org\tx" }, "", false },
        { "Delete", ok, { "b@example.org\x7f" }, "", false },
        { "C1Control", ok, { QStringLiteral("b@example.org\u0085") }, "", false },
        { "HeaderInContentType", ok, { ok }, "text/plain\r\nBcc: x@evil.example", false },
    };
    for (const Case& c : cases) {
        QList<MailAddress> recipients;
        for (const QString& address : c.recipients) {
            recipients.append(MailAddress(address, QStringLiteral("Name")));
        }
        // The display names stay fixed so that only the address and content-type columns decide
        // the result.
        MailMessage m(MailAddress(c.sender, QStringLiteral("Sender")), recipients, QStringLiteral("S"),
            QStringLiteral("B"), MailBodyFormat::PlainText);
        // Each case adds an attachment so that its content type reaches the check too.
        m.addAttachment(MailAttachment("x", QStringLiteral("x.txt"), c.contentType));
        EXPECT_EQ(MailComposer::sendingProblem(m).isEmpty(), c.acceptable) << c.name;
    }
}

} // namespace
