#pragma once

#include "MailMessage.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace email_kit_impl {

// The text of a mail message as it goes after DATA: headers, a single-part
// or multipart/mixed MIME body, and the closing "." line. Stateless.
class MailComposer
{
public:
    MailComposer() = delete;

    // The whole DATA content in UTF-8, ending with ".\r\n". dateText goes
    // into the Date header; boundary separates the parts when the message
    // has attachments. Line ends are CR LF only, and every line that starts
    // with "." is sent with the dot doubled, so the content cannot end the
    // DATA early.
    static QByteArray composeContent(
        const MailMessage& message, const QString& dateText, const QString& boundary);

    // "=?UTF-8?B?<base64 of the UTF-8 bytes>?=", for any text, even empty.
    static QString encodedWord(const QString& text);

    // "Thu, 10 Dec 2026 19:05:00 +0100": the local date-time in the C locale
    // and the local offset from UTC.
    static QString dateText(const QDateTime& localDateTime);

    // 32 lower-case hexadecimal digits of a new random UUID.
    static QString newBoundary();

    // Why the message cannot be sent safely, or an empty text when it can:
    // it needs recipients, addresses without control characters, "<" or ">",
    // and attachment content types without control characters.
    static QString sendingProblem(const MailMessage& message);
};

} // namespace email_kit_impl
