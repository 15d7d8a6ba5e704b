#pragma once

#include "attachment/Attachment.h"
#include "sets/FlatSet.h"
#include "sets/impl/SortedRecordList.h"

#include <QList>

namespace persistent_data_entities_impl {
struct AttachmentIdKey
{
    static qint64 key(const Attachment& attachment) { return attachment.attachmentId(); }
};
} // namespace persistent_data_entities_impl

// Attachments in ascending id order, one per id. Copies share the records
// until either side changes. It has no text form: attachments are logged one
// by one.
class AttachmentSet
{
public:
    using const_iterator = QList<Attachment>::const_iterator;

    AttachmentSet() = default;
    // The given attachments sorted by id, one per id; which of several with
    // one id is kept is not defined.
    explicit AttachmentSet(const QList<Attachment>& attachments);

    // Adds the attachment, or replaces the whole record of the same id.
    void insertOrUpdate(const Attachment& attachment) { m_attachments.insertOrUpdate(attachment); }
    FlatSet<qint64> attachmentIds() const;

    qsizetype size() const { return m_attachments.size(); }
    bool isEmpty() const { return m_attachments.isEmpty(); }
    const QList<Attachment>& attachments() const { return m_attachments.records(); }
    const_iterator begin() const { return m_attachments.begin(); }
    const_iterator end() const { return m_attachments.end(); }

private:
    persistent_data_entities_impl::SortedRecordList<Attachment,
        persistent_data_entities_impl::AttachmentIdKey>
        m_attachments;
};
