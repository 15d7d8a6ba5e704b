#pragma once

#include <QByteArray>
#include <QString>

// Whether an attachment has a thumbnail. Stored as an ArgMap blob, key 1.
class AttachmentProperties
{
public:
    AttachmentProperties() = default;
    explicit AttachmentProperties(bool hasThumbnail)
        : m_hasThumbnail(hasThumbnail)
    {
    }

    bool hasThumbnail() const { return m_hasThumbnail; }
    void setHasThumbnail(bool hasThumbnail) { m_hasThumbnail = hasThumbnail; }

    bool operator==(const AttachmentProperties& other) const = default;

    QByteArray toByteArray() const;
    // No thumbnail for bytes that are no ArgMap or lack key 1; silent.
    static AttachmentProperties fromByteArray(const QByteArray& bytes);
    QString toString() const;

private:
    bool m_hasThumbnail = false;
};
