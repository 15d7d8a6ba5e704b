#pragma once

#include <QHash>
#include <QObject>

class AttachmentFileStorage;
class HalvetServer;

namespace attachment_file_storage_impl {

class AttachmentFile;

// The cache of open attachment files, one per attachment appended to or
// read within the last AttachmentFile::IdleCloseMillis. Bounded: opening one
// file more than MaxOpenFileCount closes the least recently used first, so
// many downloads at once cannot run the process out of file descriptors.
// Owns its files (as children); main thread only.
class AttachmentFilePool : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxOpenFileCount = 128;

    // A child of the store, which names the files.
    AttachmentFilePool(HalvetServer* server, AttachmentFileStorage* storage);
    ~AttachmentFilePool() override;

    // The cached file of the attachment, or a new one entered in the cache.
    AttachmentFile* attachmentFile(qint64 attachmentId);
    // Closes and forgets the attachment's cached file, if any.
    void dropAttachmentFile(qint64 attachmentId);
    int attachmentFileCount() const { return int(m_files.size()); }

public slots:
    // Closes the file now, removes it from the cache and deletes it on the
    // next event-loop turn; logs the count of files left.
    void onDeleteFromAttachmentFilePoolRequested(attachment_file_storage_impl::AttachmentFile* file);

private:
    void closeLeastRecentlyUsed();
    // Closes the file now, forgets it and deletes it on the next event-loop
    // turn.
    void remove(AttachmentFile* file);

    HalvetServer* m_server;
    AttachmentFileStorage* m_storage;
    QHash<qint64, AttachmentFile*> m_files;
    quint64 m_useTick = 0;
};

} // namespace attachment_file_storage_impl
