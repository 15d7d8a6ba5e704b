#include "impl/AttachmentFilePool.h"

#include "AttachmentFileStorage.h"
#include "impl/AttachmentFile.h"

#include <QDebug>

namespace attachment_file_storage_impl {

AttachmentFilePool::AttachmentFilePool(HalvetServer* server, AttachmentFileStorage* storage)
    : QObject(storage)
    , m_server(server)
    , m_storage(storage)
{
}

// The files are children: deleting them closes them, also those whose
// deletion was only scheduled.
AttachmentFilePool::~AttachmentFilePool() = default;

AttachmentFile* AttachmentFilePool::attachmentFile(qint64 attachmentId)
{
    AttachmentFile* file = m_files.value(attachmentId, nullptr);
    if (!file) {
        if (m_files.size() >= MaxOpenFileCount)
            closeLeastRecentlyUsed();
        file = new AttachmentFile(attachmentId, m_storage->attachmentFilePath(attachmentId), m_server, this);
        connect(file, &AttachmentFile::deleteFromAttachmentFilePoolRequested, this,
            &AttachmentFilePool::onDeleteFromAttachmentFilePoolRequested);
        m_files.insert(attachmentId, file);
    }
    file->setLastUse(++m_useTick);
    return file;
}

void AttachmentFilePool::dropAttachmentFile(qint64 attachmentId)
{
    if (AttachmentFile* file = m_files.value(attachmentId, nullptr))
        onDeleteFromAttachmentFilePoolRequested(file);
}

void AttachmentFilePool::closeLeastRecentlyUsed()
{
    // A scan of at most MaxOpenFileCount entries, only when the cache is
    // full.
    AttachmentFile* oldest = nullptr;
    for (AttachmentFile* file : std::as_const(m_files)) {
        if (!oldest || file->lastUse() < oldest->lastUse())
            oldest = file;
    }
    // Silent: under a flood of downloads this happens for every request.
    if (oldest)
        remove(oldest);
}

void AttachmentFilePool::onDeleteFromAttachmentFilePoolRequested(AttachmentFile* file)
{
    remove(file);
    qDebug() << "AttachmentFile-s count:" << m_files.size();
}

void AttachmentFilePool::remove(AttachmentFile* file)
{
    const auto entry = m_files.constFind(file->attachmentId());
    if (entry != m_files.cend() && entry.value() == file)
        m_files.erase(entry);
    // Closed at once: deleted files free their descriptors even when many
    // requests are handled before the next event-loop turn.
    file->close();
    disconnect(file, nullptr, this, nullptr);
    file->deleteLater();
}

} // namespace attachment_file_storage_impl
