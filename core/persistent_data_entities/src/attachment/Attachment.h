#pragma once

#include "attachment/AttachmentProperties.h"
#include "enums/AttachmentState.h"

#include <QByteArray>
#include <QString>

// One file attached to a text message: where its transfer stands, its name,
// size and checksum. The file's bytes live in the attachment file store. A
// plain copyable value; the default is the null attachment.
class Attachment
{
public:
    // The null attachment; its state is UploadFromClientToServerInProgress.
    Attachment() = default;
    Attachment(qint64 attachmentId, qint64 textMessageId, qint64 roomId, AttachmentState attachmentState,
        const QString& fileName, qint64 fileSize, const QByteArray& fileChecksum,
        const AttachmentProperties& properties, qint64 createdUtcMillis, qint64 lastModifiedUtcMillis);

    bool isNull() const { return m_isNull; }
    qint64 attachmentId() const { return m_attachmentId; }
    qint64 textMessageId() const { return m_textMessageId; }
    qint64 roomId() const { return m_roomId; }
    AttachmentState attachmentState() const { return m_attachmentState; }
    const QString& fileName() const { return m_fileName; }
    qint64 fileSize() const { return m_fileSize; }
    const QByteArray& fileChecksum() const { return m_fileChecksum; }
    const AttachmentProperties& properties() const { return m_properties; }
    qint64 createdUtcMillis() const { return m_createdUtcMillis; }
    qint64 lastModifiedUtcMillis() const { return m_lastModifiedUtcMillis; }

    void setLastModifiedUtcMillis(qint64 utcMillis) { m_lastModifiedUtcMillis = utcMillis; }

    // Copies with one field changed (chain them for more); the attachment id
    // and the creation time stay, so the copy still names the same stored row.
    Attachment withAttachmentState(AttachmentState attachmentState) const
    {
        Attachment copy(*this);
        copy.m_attachmentState = attachmentState;
        return copy;
    }
    Attachment withFileName(const QString& fileName) const
    {
        Attachment copy(*this);
        copy.m_fileName = fileName;
        return copy;
    }
    Attachment withFileChecksum(const QByteArray& fileChecksum) const
    {
        Attachment copy(*this);
        copy.m_fileChecksum = fileChecksum;
        return copy;
    }
    // The message and its room go together: an attachment lives in its
    // message's room.
    Attachment withTextMessage(qint64 textMessageId, qint64 roomId) const
    {
        Attachment copy(*this);
        copy.m_textMessageId = textMessageId;
        copy.m_roomId = roomId;
        return copy;
    }
    Attachment withLastModifiedUtcMillis(qint64 utcMillis) const
    {
        Attachment copy(*this);
        copy.m_lastModifiedUtcMillis = utcMillis;
        return copy;
    }

    bool operator==(const Attachment& other) const = default;

    // The same attachment, message and room ids; everything else may differ.
    bool hasSameIds(const Attachment& other) const;

    // The checksum shows as lower-case hex.
    QString toString() const;

private:
    bool m_isNull = true;
    qint64 m_attachmentId = 0;
    qint64 m_textMessageId = 0;
    qint64 m_roomId = 0;
    AttachmentState m_attachmentState = AttachmentState::UploadFromClientToServerInProgress;
    QString m_fileName;
    qint64 m_fileSize = 0;
    QByteArray m_fileChecksum;
    AttachmentProperties m_properties;
    qint64 m_createdUtcMillis = 0;
    qint64 m_lastModifiedUtcMillis = 0;
};
