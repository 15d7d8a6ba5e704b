#pragma once

#include "QueuedMailMessage.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace email_kit_impl {

// The file in which a client leaves the messages it could not send, for the
// next client with the same backup folder: one ArgList of one nested list
// per message (sender address and name, recipients, subject, body, body
// format, attachments). Tags are not kept.
class MailBackup
{
public:
    MailBackup() = delete;

    // backupDirPath + ".mail.backup", with no separator added.
    static QString filePath(const QString& backupDirPath);

    static QByteArray serialize(const QList<QueuedMailMessage>& messages);
    // Every message with an empty tag; false, leaving *messages untouched,
    // when the bytes are not a list of complete, well-typed entries.
    static bool deserialize(const QByteArray& bytes, QList<QueuedMailMessage>* messages);

    // Writes the messages to the backup file, replacing an older one; does
    // nothing for an empty list or an empty folder path. Failures are logged.
    static void write(const QString& backupDirPath, const QList<QueuedMailMessage>& messages);
    // The messages of the backup file, which is removed; empty when there is
    // no file, when it cannot be read or parsed, or when it cannot be
    // removed (so that no message is ever sent twice). Failures are logged.
    static QList<QueuedMailMessage> restore(const QString& backupDirPath);
};

} // namespace email_kit_impl
