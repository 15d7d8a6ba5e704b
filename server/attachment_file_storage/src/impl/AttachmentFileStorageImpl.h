#pragma once

#include "AttachmentFileStorage.h"

#include <QHash>

#include <functional>

namespace attachment_file_storage_impl {

class AttachmentFileCopier;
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
    void placeAttachmentFile(qint64 attachmentId, const QSharedPointer<QFile>& file,
        const QList<qint64>& sameContentAttachmentIds, QObject* receiver,
        std::function<void(bool)> done) override;
    ChecksumVerification concludeChecksumVerification(qint64 attachmentId, FileHashCalculatorError error,
        const QByteArray& digest, bool recordDigest) override;
    bool writeAttachmentThumbnailFile(qint64 attachmentId, const QByteArray& data) override;
    bool readAttachmentThumbnailFile(qint64 attachmentId, QByteArray* out) override;

    // The path below the attachments folder: "3d/a8/9ee2..." for id 1.
    static QString relativeFilePath(qint64 attachmentId);

    AttachmentFilePool* attachmentFilePool() const { return m_attachmentFilePool; }
    AttachmentFileCopier* attachmentFileCopier() const { return m_attachmentFileCopier; }

    // Makes the hard link `to` of the file `from`: 0, or the errno value of
    // the failure (EEXIST when `to` exists).
    using HardLinkFunction = std::function<int(const QString& from, const QString& to)>;
    // Replaces link(2), so that tests can stand for a file system where
    // links fail.
    void setHardLinkFunction(HardLinkFunction hardLink);

private:
    // Makes the folder (with its parents) unless it exists; false for a
    // relative or empty path, or when it does not exist afterwards.
    static bool ensureDirectoryExists(const QString& dirPath);
    bool ensureParentDirectoryExists(qint64 attachmentId) const;
    // Removes the folder and then its parents, up to the attachments
    // folder, for as long as each is left empty.
    static void pruneEmptyDirectories(const QString& dirPath);
    // The end of placeAttachmentFile's copy: the copy takes the attachment's
    // path unless something is there by now; the partial file goes.
    bool finishCopy(qint64 attachmentId, bool copied, const QString& partPath);

    HalvetServer* m_server;
    AttachmentFilePool* m_attachmentFilePool;
    AttachmentFileCopier* m_attachmentFileCopier;
    EngineEventHandler* m_engineEventHandler;
    HardLinkFunction m_hardLink;
    // The attachments being copied into place: attachment id to the
    // copier's job id and the partial file it writes.
    struct PendingCopy
    {
        quint64 jobId = 0;
        QString partPath;
    };
    QHash<qint64, PendingCopy> m_pendingCopies;
};

} // namespace attachment_file_storage_impl
