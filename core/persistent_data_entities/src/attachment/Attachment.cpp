/*
 * Serializes AttachmentProperties as an ArgMap keyed by fixed small integers, builds the
 * Attachment value, compares attachments by their ids, and formats both for the log. Properties
 * hold only the thumbnail flag for now. Attachment itself has no byte form here; its properties
 * travel as their own ArgMap blob.
 */
#include "attachment/Attachment.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgMap.h"

namespace {
// The key number is part of the stored bytes; changing it makes stored properties read back with
// the flag false.
constexpr qint16 HasThumbnailKey = 1;
}

QByteArray AttachmentProperties::toByteArray() const
{
    ArgMap map;
    map.insert(HasThumbnailKey, m_hasThumbnail);
    return map.toByteArray();
}

AttachmentProperties AttachmentProperties::fromByteArray(const QByteArray& bytes)
{
    ArgMap map;
    // Unreadable bytes give default properties without any log line, unlike the token readers.
    if (!ArgMap::fromByteArray(bytes, &map)) {
        return AttachmentProperties();
    }
    // A map without the key reads as no thumbnail.
    return AttachmentProperties(map.value(HasThumbnailKey, false));
}

QString AttachmentProperties::toString() const
{
    ToStringBuilder b(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("AttachmentProperties::toString")));
    b.add(QStringLiteral("m_hasThumbnail"), m_hasThumbnail);
    return b.toString();
}

// Any constructed attachment is non-null, whatever the values passed.
Attachment::Attachment(qint64 attachmentId, qint64 textMessageId, qint64 roomId,
    AttachmentState attachmentState, const QString& fileName, qint64 fileSize, const QByteArray& fileChecksum,
    const AttachmentProperties& properties, qint64 createdUtcMillis, qint64 lastModifiedUtcMillis)
    : m_isNull(false)
    , m_attachmentId(attachmentId)
    , m_textMessageId(textMessageId)
    , m_roomId(roomId)
    , m_attachmentState(attachmentState)
    , m_fileName(fileName)
    , m_fileSize(fileSize)
    , m_fileChecksum(fileChecksum)
    , m_properties(properties)
    , m_createdUtcMillis(createdUtcMillis)
    , m_lastModifiedUtcMillis(lastModifiedUtcMillis)
{
}

bool Attachment::hasSameIds(const Attachment& other) const
{
    // For example, a copy made with withFileName differs under == but still has the same ids here,
    // while a copy made with withTextMessage does not.
    return m_attachmentId == other.m_attachmentId && m_textMessageId == other.m_textMessageId
        && m_roomId == other.m_roomId;
}

QString Attachment::toString() const
{
    ToStringBuilder b(StringUtil::shortClassNameFromFullMethodName(QStringLiteral("Attachment::toString")));
    b.add(QStringLiteral("m_isNull"), m_isNull);
    b.add(QStringLiteral("m_attachmentId"), m_attachmentId);
    b.add(QStringLiteral("m_textMessageId"), m_textMessageId);
    b.add(QStringLiteral("m_roomId"), m_roomId);
    b.add(QStringLiteral("m_attachmentState.name()"), m_attachmentState.name());
    b.add(QStringLiteral("m_fileName"), m_fileName);
    b.add(QStringLiteral("m_fileSize"), m_fileSize);
    // toHex gives ASCII bytes, so reading them as Latin-1 is exact.
    b.add(QStringLiteral("QString(m_fileChecksum.toHex())"), QString::fromLatin1(m_fileChecksum.toHex()));
    b.add(QStringLiteral("m_properties.toString()"), m_properties.toString());
    b.add(QStringLiteral("m_createdUtcMillis"), m_createdUtcMillis);
    b.add(QStringLiteral("m_lastModifiedUtcMillis"), m_lastModifiedUtcMillis);
    return b.toString();
}
