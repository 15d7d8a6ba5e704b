#pragma once

#include "AttachmentFileStorage.h"

namespace attachment_file_storage_impl {

class AttachmentFilePool;
class EngineEventHandler;

// The store of one server (its child): the path rule, the whole-file and
// thumbnail operations here, the chunked ones through the pool of open
// files, and the handler that deletes the files of deleted attachments.
class AttachmentFileStorageImpl : public AttachmentFileStorage
{
    Q_OBJECT

public:
    explicit AttachmentFileStorageImpl(HalvetServer* server);
    ~AttachmentFileStorageImpl() override;

    QString attachmentFilePath(qint64 attachmentId) const override;
    bool deleteAttachmentFile(qint64 attachmentId) override;
    AppendAttachmentChunkError appendAttachmentChunk(
        qint64 attachmentId, qint64 chunkOffset, const QByteArray& chunkData, qint64 fileSize) override;
    bool readAttachmentChunk(qint64 attachmentId, qint64 offset, int length, QByteArray* out) override;
    bool writeAttachmentFile(qint64 attachmentId, const QByteArray& data) override;
    bool copyAttachmentFile(qint64 attachmentId, const QSharedPointer<QFile>& file) override;
    ChecksumVerification concludeChecksumVerification(qint64 attachmentId, FileHashCalculatorError error,
        const QByteArray& digest, bool recordDigest) override;
    bool writeAttachmentThumbnailFile(qint64 attachmentId, const QByteArray& data) override;
    bool readAttachmentThumbnailFile(qint64 attachmentId, QByteArray* out) override;

    // The path below the attachments folder: "3d/a8/9ee2..." for id 1.
    static QString relativeFilePath(qint64 attachmentId);

    AttachmentFilePool* attachmentFilePool() const { return m_attachmentFilePool; }

private:
    // Makes the folder (with its parents) unless it exists; false for a
    // relative or empty path, or when it does not exist afterwards.
    static bool ensureDirectoryExists(const QString& dirPath);
    bool ensureParentDirectoryExists(qint64 attachmentId) const;

    HalvetServer* m_server;
    AttachmentFilePool* m_attachmentFilePool;
    EngineEventHandler* m_engineEventHandler;
};

} // namespace attachment_file_storage_impl
