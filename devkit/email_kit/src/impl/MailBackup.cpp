/*
 * Saves queued messages to one file named after a folder path and loads them back as nested
 * ArgList values. write stores only the messages, not their tags, and replaces any older file.
 * restore reads, parses and then deletes the file, so a backup is returned once, and each entry
 * comes back with an empty tag. A single unreadable entry rejects the whole file.
 */
#include "impl/MailBackup.h"

#include "serialization/ArgList.h"

#include <QDebug>
#include <QFile>

namespace email_kit_impl {

namespace {

// Each message is a list by index: 0 sender address, 1 sender name, 2 recipient [address, name]
// pairs, 3 subject, 4 body, 5 body format, 6 attachment [content type, file name, data] triples.
// deserializeMessage reads the same indices, so both must change together.
ArgList serializeMessage(const MailMessage& message)
{
    ArgList recipients;
    for (const MailAddress& recipient : message.recipients()) {
        ArgList entry;
        entry.append(recipient.emailAddress());
        entry.append(recipient.displayName());
        recipients.append(entry);
    }
    ArgList attachments;
    for (const MailAttachment& attachment : message.attachments()) {
        ArgList entry;
        entry.append(attachment.contentType());
        entry.append(attachment.fileName());
        entry.append(attachment.data());
        attachments.append(entry);
    }
    ArgList args;
    args.append(message.sender().emailAddress());
    args.append(message.sender().displayName());
    args.append(recipients);
    args.append(message.subject());
    args.append(message.body());
    // Stored in one byte: PlainText is 0, Html is 1.
    args.append(qint8(qint32(message.bodyFormat())));
    args.append(attachments);
    return args;
}

// Only items 0 and 1 of the entry are read, so extra items are ignored; a missing item fails the
// whole restore.
bool deserializeAddress(const ArgList& args, qint64 index, MailAddress* address)
{
    ArgList entry;
    QString emailAddress;
    QString displayName;
    if (!args.get(index, &entry) || !entry.get(0, &emailAddress) || !entry.get(1, &displayName)) {
        return false;
    }
    *address = MailAddress(emailAddress, displayName);
    return true;
}

// Stops at the first field that cannot be read and leaves *message untouched; the message is
// rebuilt through the public constructors.
bool deserializeMessage(const ArgList& args, MailMessage* message)
{
    QString senderAddress;
    QString senderName;
    ArgList recipientArgs;
    QString subject;
    QString body;
    qint8 bodyFormat = 0;
    ArgList attachmentArgs;
    if (!args.get(0, &senderAddress) || !args.get(1, &senderName) || !args.get(2, &recipientArgs)
        || !args.get(3, &subject) || !args.get(4, &body) || !args.get(5, &bodyFormat)
        || !args.get(6, &attachmentArgs)) {
        return false;
    }
    QList<MailAddress> recipients;
    for (qint64 i = 0; i < recipientArgs.size(); ++i) {
        MailAddress recipient;
        if (!deserializeAddress(recipientArgs, i, &recipient)) {
            return false;
        }
        recipients.append(recipient);
    }
    // The byte is cast back without a range check, so a value such as 7 becomes an enum value
    // other than Html.
    MailMessage result(
        MailAddress(senderAddress, senderName), recipients, subject, body, MailBodyFormat(bodyFormat));
    for (qint64 i = 0; i < attachmentArgs.size(); ++i) {
        ArgList entry;
        QString contentType;
        QString fileName;
        QByteArray data;
        if (!attachmentArgs.get(i, &entry) || !entry.get(0, &contentType) || !entry.get(1, &fileName)
            || !entry.get(2, &data)) {
            return false;
        }
        // Passes through the MailAttachment constructor again. An entry with empty data or file
        // name comes back null, and an empty content type comes back as
        // "application/octet-stream".
        result.addAttachment(MailAttachment(data, fileName, contentType));
    }
    *message = result;
    return true;
}

} // namespace

// Plain concatenation: "/data/" gives "/data/.mail.backup" inside the folder, while "/data" gives
// "/data.mail.backup" beside it.
QString MailBackup::filePath(const QString& backupDirPath)
{
    return backupDirPath + QStringLiteral(".mail.backup");
}

QByteArray MailBackup::serialize(const QList<QueuedMailMessage>& messages)
{
    ArgList args;
    for (const QueuedMailMessage& queued : messages) {
        args.append(serializeMessage(queued.mailMessage()));
    }
    return args.toByteArray();
}

// Assigns *messages only after every entry has parsed, so one bad entry returns false and leaves
// the caller's list as it was.
bool MailBackup::deserialize(const QByteArray& bytes, QList<QueuedMailMessage>* messages)
{
    ArgList args;
    if (!ArgList::fromByteArray(bytes, &args)) {
        return false;
    }
    QList<QueuedMailMessage> result;
    for (qint64 i = 0; i < args.size(); ++i) {
        ArgList messageArgs;
        MailMessage message;
        if (!args.get(i, &messageArgs) || !deserializeMessage(messageArgs, &message)) {
            return false;
        }
        result.append(QueuedMailMessage(message, QString()));
    }
    *messages = result;
    return true;
}

void MailBackup::write(const QString& backupDirPath, const QList<QueuedMailMessage>& messages)
{
    // With nothing to save, or no path to save it to, any older backup file is left in place.
    if (messages.isEmpty() || backupDirPath.isEmpty()) {
        return;
    }
    const QString path = filePath(backupDirPath);
    // The old file must go first because NewOnly refuses to open an existing file. If removal
    // fails, nothing new is written.
    if (QFile::exists(path) && !QFile::remove(path)) {
        qCritical() << "Failed to remove SMTP backup: " << path;
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        qCritical() << "Failed to create SMTP backup file: " << path;
        return;
    }
    const QByteArray bytes = serialize(messages);
    qInfo() << "Backupping " << messages.size() << " messages for session: " << backupDirPath;
    // A short write or a failed flush counts as failure. The partial file is then closed and
    // deleted, so restore finds no file at all.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // A cut file would only be refused when read back; say so now.
        qCritical() << "Failed to write SMTP backup file: " << path;
        file.close();
        QFile::remove(path);
    }
}

QList<QueuedMailMessage> MailBackup::restore(const QString& backupDirPath)
{
    if (backupDirPath.isEmpty()) {
        return {};
    }
    const QString path = filePath(backupDirPath);
    if (!QFile::exists(path)) {
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical() << "Failed to open SMTP backup file: " << path;
        return {};
    }
    const QByteArray bytes = file.readAll();
    file.close();
    QList<QueuedMailMessage> messages;
    // A file that fails to parse is logged with its bytes and left on disk; it is not removed.
    if (!deserialize(bytes, &messages)) {
        qCritical() << "Failed to parse serialized SMTP backup: " << bytes;
        return {};
    }
    // The messages are returned only once the file is gone. If removal fails they are discarded,
    // so the same backup is never handed out while it remains on disk.
    if (!QFile::remove(path)) {
        qCritical() << "Failed to remove SMTP backup: " << path;
        return {};
    }
    qInfo() << "Restored " << messages.size() << " messages from previous session: " << backupDirPath;
    return messages;
}

} // namespace email_kit_impl
