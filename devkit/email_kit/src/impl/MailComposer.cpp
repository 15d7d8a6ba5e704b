/*
 * Builds the text sent after the SMTP DATA command and decides whether a message may be sent at
 * all. composeContent assembles headers, the body and any base64 attachment parts into one
 * QString, converts it to UTF-8 once, then doubles leading dots and appends the closing dot line.
 * The helpers in the anonymous namespace normalize line ends, format address header items, wrap
 * base64 into lines and test for control characters. sendingProblem uses those same tests, so no
 * address or content type that passes it can break a header line. Nothing keeps state between
 * calls.
 */
#include "impl/MailComposer.h"

#include <QLocale>
#include <QStringList>
#include <QUuid>

namespace email_kit_impl {

namespace {

// RFC 2045 keeps base64 lines within 76 characters, and SMTP servers may
// refuse lines over 1000 bytes.
constexpr qsizetype Base64LineLength = 76;

// The order of the three replacements matters: CR LF is first collapsed so it is not doubled, then
// a lone CR becomes LF, then every LF becomes CR LF. For example, "a\r\nb\rc\n" becomes
// "a\nb\nc\n" and then "a\r\nb\r\nc\r\n". Done in the reverse order, "\r\n" would turn into
// "\r\r\n".
QString withCrLfLineEnds(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

// The display name always goes out as an encoded word, whatever its characters, while the address
// sits unencoded between angle brackets; that is why sendingProblem refuses "<" and ">" in
// addresses.
QString addressHeaderItem(const MailAddress& address)
{
    return MailComposer::encodedWord(address.displayName()) + QStringLiteral(" <") + address.emailAddress()
        + QLatin1Char('>');
}

// The base64 form of the data in lines of Base64LineLength, each ended by
// CR LF.
QString base64Lines(const QByteArray& data)
{
    const QString base64 = QString::fromLatin1(data.toBase64());
    QString lines;
    // This reserves two bytes per full line plus two for a last partial line. For 100 base64
    // characters that is 100 + 2 + 2 = 104, exactly 76 + CR LF + 24 + CR LF.
    lines.reserve(base64.size() + base64.size() / Base64LineLength * 2 + 2);
    // Empty data gives empty base64, so the loop does not run and the part has no data lines.
    for (qsizetype at = 0; at < base64.size(); at += Base64LineLength) {
        lines += QStringView(base64).mid(at, Base64LineLength);
        lines += QStringLiteral("\r\n");
    }
    return lines;
}

bool isControl(QChar c)
{
    // Other_Control covers CR, LF and TAB as well as the other C0 and C1 controls.
    return c.category() == QChar::Other_Control;
}

bool isAcceptableAddress(const QString& address)
{
    for (const QChar c : address) {
        if (isControl(c) || c == QLatin1Char('<') || c == QLatin1Char('>')) {
            return false;
        }
    }
    return true;
}

bool isAcceptableHeaderValue(const QString& value)
{
    // Even a TAB is refused, since the value is copied into a header unchanged.
    return std::none_of(value.cbegin(), value.cend(), isControl);
}

} // namespace

QString MailComposer::encodedWord(const QString& text)
{
    // Base64 output contains no "?" or spaces, so the text cannot close the encoded word early.
    return QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(text.toUtf8().toBase64())
        + QStringLiteral("?=");
}

QString MailComposer::dateText(const QDateTime& localDateTime)
{
    // For an offset of -19800 seconds, absoluteMinutes is 330, which gives " -0530"; the "% 24"
    // keeps the hour field at two digits.
    const int offsetSeconds = localDateTime.offsetFromUtc();
    const int absoluteMinutes = qAbs(offsetSeconds) / 60;
    // The C locale keeps the day and month names in English, whatever the system locale is.
    return QLocale::c().toString(localDateTime, QStringLiteral("ddd, d MMM yyyy hh:mm:ss"))
        + (offsetSeconds >= 0 ? QStringLiteral(" +") : QStringLiteral(" -"))
        + QStringLiteral("%1%2")
              .arg(absoluteMinutes / 60 % 24, 2, 10, QLatin1Char('0'))
              .arg(absoluteMinutes % 60, 2, 10, QLatin1Char('0'));
}

QString MailComposer::newBoundary()
{
    // The 16 UUID bytes give 32 hex digits. These need no quoting in the Content-Type header.
    return QString::fromLatin1(QUuid::createUuid().toRfc4122().toHex());
}

QByteArray MailComposer::composeContent(
    const MailMessage& message, const QString& dateText, const QString& boundary)
{
    QStringList recipients;
    for (const MailAddress& recipient : message.recipients()) {
        recipients.append(addressHeaderItem(recipient));
    }
    const QString crLf = QStringLiteral("\r\n");
    // A message is multipart whenever its attachment list is non-empty, even if every attachment
    // turns out null and is skipped below.
    const bool multipart = !message.attachments().isEmpty();
    const bool html = message.bodyFormat() == MailBodyFormat::Html;

    QString text;
    text += QStringLiteral("From: ") + addressHeaderItem(message.sender()) + crLf;
    text += QStringLiteral("To: ") + recipients.join(QStringLiteral(", ")) + crLf;
    text += QStringLiteral("Date: ") + dateText + crLf;
    text += QStringLiteral("Subject: ") + encodedWord(message.subject()) + crLf;
    text += QStringLiteral("MIME-Version: 1.0") + crLf;
    if (multipart) {
        text += QStringLiteral("Content-Type: multipart/mixed; boundary=") + boundary + crLf;
        // For multipart, the lines that follow open the first part, so the Content-Type written
        // below serves as the body part's header rather than the message's.
        text += QStringLiteral("Content-Transfer-Encoding: 8bit") + crLf + crLf;
        text += QStringLiteral("--") + boundary + crLf;
        text += QStringLiteral("Content-Disposition: inline") + crLf;
    }
    text += QStringLiteral("Content-Type: ")
        + (html ? QStringLiteral("text/html") : QStringLiteral("text/plain"))
        + QStringLiteral("; charset=UTF-8") + crLf;
    text += QStringLiteral("Content-Transfer-Encoding: 8bit") + crLf + crLf;
    // The trailing CR LF makes the next boundary line, or the closing dot, start on a line of its
    // own.
    text += withCrLfLineEnds(message.body()) + crLf;
    for (const MailAttachment& attachment : message.attachments()) {
        // Null attachments get no part, but the boundary and multipart header stay.
        if (attachment.isNull()) {
            continue;
        }
        text += QStringLiteral("--") + boundary + crLf;
        text += QStringLiteral("Content-Disposition: attachment; filename=\"")
            + encodedWord(attachment.fileName()) + QStringLiteral("\"") + crLf;
        text += QStringLiteral("Content-Type: ") + attachment.contentType() + crLf;
        text += QStringLiteral("Content-Transfer-Encoding: base64") + crLf + crLf;
        // base64Lines ends every line with CR LF, so the next boundary starts on a fresh line.
        text += base64Lines(attachment.data());
    }
    if (multipart) {
        text += QStringLiteral("--") + boundary + QStringLiteral("--") + crLf;
    }

    QByteArray content = text.toUtf8();
    // Transparency: a line that starts with "." gets one more, which the
    // server takes off again.
    content.replace("\r\n.", "\r\n..");
    // This is appended after the doubling, so it is the only line holding a single dot. The
    // content before it always ends in CR LF.
    content += ".\r\n";
    return content;
}

QString MailComposer::sendingProblem(const MailMessage& message)
{
    // The checks run in this order, and only the first problem found is reported.
    if (message.recipients().isEmpty()) {
        return QStringLiteral("Mail message has no recipients");
    }
    if (!isAcceptableAddress(message.sender().emailAddress())) {
        return QStringLiteral("Mail sender address is not acceptable: ") + message.sender().emailAddress();
    }
    for (const MailAddress& recipient : message.recipients()) {
        if (!isAcceptableAddress(recipient.emailAddress())) {
            return QStringLiteral("Mail recipient address is not acceptable: ") + recipient.emailAddress();
        }
    }
    for (const MailAttachment& attachment : message.attachments()) {
        // The content type is copied verbatim into a part header, where a CR or LF would end that
        // header line early.
        if (!isAcceptableHeaderValue(attachment.contentType())) {
            return QStringLiteral("Mail attachment content type is not acceptable: ")
                + attachment.contentType();
        }
    }
    return QString();
}

} // namespace email_kit_impl
