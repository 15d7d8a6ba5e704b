#include "impl/MailComposer.h"

#include <QLocale>
#include <QStringList>
#include <QUuid>

namespace email_kit_impl {

namespace {

// RFC 2045 keeps base64 lines within 76 characters, and SMTP servers may
// refuse lines over 1000 bytes.
constexpr qsizetype Base64LineLength = 76;

QString withCrLfLineEnds(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

QString addressHeaderItem(const MailAddress& address)
{
    return MailComposer::encodedWord(address.displayName()) + QStringLiteral(" <") + address.emailAddress()
           + QLatin1Char('>');
}

void appendBase64Lines(QByteArray* content, const QByteArray& data)
{
    const QByteArray base64 = data.toBase64();
    for (qsizetype at = 0; at < base64.size(); at += Base64LineLength) {
        content->append(base64.mid(at, Base64LineLength));
        content->append("\r\n");
    }
}

bool isControl(QChar c)
{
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
    return std::none_of(value.cbegin(), value.cend(), isControl);
}

} // namespace

QString MailComposer::encodedWord(const QString& text)
{
    return QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(text.toUtf8().toBase64()) + QStringLiteral("?=");
}

QString MailComposer::dateText(const QDateTime& localDateTime)
{
    const int offsetSeconds = localDateTime.offsetFromUtc();
    const int absoluteMinutes = qAbs(offsetSeconds) / 60;
    return QLocale::c().toString(localDateTime, QStringLiteral("ddd, d MMM yyyy hh:mm:ss"))
           + (offsetSeconds >= 0 ? QStringLiteral(" +") : QStringLiteral(" -"))
           + QStringLiteral("%1%2")
                 .arg(absoluteMinutes / 60 % 24, 2, 10, QLatin1Char('0'))
                 .arg(absoluteMinutes % 60, 2, 10, QLatin1Char('0'));
}

QString MailComposer::newBoundary()
{
    return QString::fromLatin1(QUuid::createUuid().toRfc4122().toHex());
}

QByteArray MailComposer::composeContent(const MailMessage& message, const QString& dateText,
                                        const QString& boundary)
{
    QStringList recipients;
    for (const MailAddress& recipient : message.recipients()) {
        recipients.append(addressHeaderItem(recipient));
    }
    QString text = QStringLiteral("From: ") + addressHeaderItem(message.sender()) + QStringLiteral("\r\n")
                   + QStringLiteral("To: ") + recipients.join(QStringLiteral(", ")) + QStringLiteral("\r\n")
                   + QStringLiteral("Date: ") + dateText + QStringLiteral("\r\n")
                   + QStringLiteral("Subject: ") + encodedWord(message.subject()) + QStringLiteral("\r\n")
                   + QStringLiteral("MIME-Version: 1.0\r\n");
    const bool multipart = !message.attachments().isEmpty();
    if (multipart) {
        text += QStringLiteral("Content-Type: multipart/mixed; boundary=") + boundary
                + QStringLiteral("\r\nContent-Transfer-Encoding: 8bit\r\n\r\n");
        text += QStringLiteral("--") + boundary + QStringLiteral("\r\nContent-Disposition: inline\r\n");
    }
    const QString bodyType =
        message.bodyFormat() == MailBodyFormat::Html ? QStringLiteral("text/html") : QStringLiteral("text/plain");
    text += QStringLiteral("Content-Type: ") + bodyType
            + QStringLiteral("; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n")
            + withCrLfLineEnds(message.body()) + QStringLiteral("\r\n");

    QByteArray content = text.toUtf8();
    for (const MailAttachment& attachment : message.attachments()) {
        if (attachment.isNull()) {
            continue;
        }
        content += (QStringLiteral("--") + boundary
                    + QStringLiteral("\r\nContent-Disposition: attachment; filename=\"")
                    + encodedWord(attachment.fileName()) + QStringLiteral("\"\r\nContent-Type: ")
                    + attachment.contentType() + QStringLiteral("\r\nContent-Transfer-Encoding: base64\r\n\r\n"))
                       .toUtf8();
        appendBase64Lines(&content, attachment.data());
    }
    if (multipart) {
        content += (QStringLiteral("--") + boundary + QStringLiteral("--\r\n")).toUtf8();
    }
    // Transparency: a line that starts with "." gets one more, which the
    // server takes off again.
    content.replace("\r\n.", "\r\n..");
    content += ".\r\n";
    return content;
}

QString MailComposer::sendingProblem(const MailMessage& message)
{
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
        if (!isAcceptableHeaderValue(attachment.contentType())) {
            return QStringLiteral("Mail attachment content type is not acceptable: ") + attachment.contentType();
        }
    }
    return QString();
}

} // namespace email_kit_impl
