/*
 * Converts one attachment, or a set of them, to and from bytes. For a single attachment, the ten
 * fields are written in a fixed order and read back in that same order. For a set, RecordListForm
 * does the list framing and calls the single-attachment overloads for each record. Empty bytes
 * mean the null attachment in both directions.
 */
#include "impl/AttachmentSerializer.h"

#include "impl/RecordListForm.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

using client_server_protocol_impl::RecordListForm;

namespace client_server_protocol {

QByteArray AttachmentSerializer::toByteArray(const Attachment& attachment)
{
    // A null attachment is written as empty bytes, which is exactly the case the first check in
    // fromByteArray reads back as null.
    if (attachment.isNull()) {
        return QByteArray();
    }
    ArgList args;
    args.append(attachment.attachmentId());
    args.append(attachment.textMessageId());
    args.append(attachment.roomId());
    // The state is sent as an Int8 taken from toInt. On reading it goes back through
    // AttachmentState::fromInt.
    args.append(qint8(attachment.attachmentState().toInt()));
    args.append(attachment.fileName());
    args.append(attachment.fileSize());
    args.append(attachment.fileChecksum());
    // The properties go in as their own nested byte blob, so their inner form stays separate from
    // this record.
    args.append(attachment.properties().toByteArray());
    args.append(attachment.createdUtcMillis());
    args.append(attachment.lastModifiedUtcMillis());
    return args.toByteArray();
}

QByteArray AttachmentSerializer::toByteArray(const AttachmentSet& attachments)
{
    // The lambda sends each record to the single-attachment overload, which keeps the record
    // format in one place.
    return RecordListForm::toByteArray(
        attachments, [](const Attachment& attachment) { return toByteArray(attachment); });
}

bool AttachmentSerializer::fromByteArray(const QByteArray& bytes, Attachment* attachment)
{
    // Empty bytes are a valid input here: they give the null attachment and succeed.
    if (bytes.isEmpty()) {
        *attachment = Attachment();
        return true;
    }
    // All ten fields are read in write order before any check; a failed read is caught only by the
    // one check after them.
    ArgReader reader(bytes);
    const qint64 attachmentId = reader.readInt64();
    const qint64 textMessageId = reader.readInt64();
    const qint64 roomId = reader.readInt64();
    const qint8 attachmentState = reader.readInt8();
    const QString fileName = reader.readString();
    const qint64 fileSize = reader.readInt64();
    const QByteArray fileChecksum = reader.readByteArray();
    const QByteArray properties = reader.readByteArray();
    const qint64 createdUtcMillis = reader.readInt64();
    const qint64 lastModifiedUtcMillis = reader.readInt64();
    // On failure the function returns before *attachment is assigned, so the caller's value stays
    // unchanged.
    if (!RecordListForm::checkReader(reader)) {
        return false;
    }
    *attachment = Attachment(attachmentId, textMessageId, roomId, AttachmentState::fromInt(attachmentState),
        fileName, fileSize, fileChecksum, AttachmentProperties::fromByteArray(properties), createdUtcMillis,
        lastModifiedUtcMillis);
    return true;
}

bool AttachmentSerializer::fromByteArray(const QByteArray& bytes, AttachmentSet* attachments)
{
    QList<Attachment> list;
    // Each record is decoded by the single-attachment overload, so an empty record becomes a null
    // attachment in the list.
    if (!RecordListForm::fromByteArray(
            bytes, &list, [](const QByteArray& recordBytes, Attachment* attachment) {
                return fromByteArray(recordBytes, attachment);
            })) {
        // *attachments is assigned only after the whole list has read successfully.
        return false;
    }
    *attachments = AttachmentSet(list);
    return true;
}

} // namespace client_server_protocol
