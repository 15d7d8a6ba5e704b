/*
 * Hands construction and id listing to a sorted record list keyed by attachment id.
 */
#include "sets/AttachmentSet.h"

AttachmentSet::AttachmentSet(const QList<Attachment>& attachments)
    : m_attachments(attachments)
{
}

FlatSet<qint64> AttachmentSet::attachmentIds() const
{
    return m_attachments.ids([](const Attachment& attachment) { return attachment.attachmentId(); });
}
