#include "impl/AttachmentFileStorageImpl.h"

#include "AttachmentEngine.h"
#include "Engine.h"
#include "HalvetServer.h"
#include "impl/AttachmentFile.h"
#include "impl/AttachmentFilePool.h"
#include "impl/EngineEventHandler.h"
#include "prime/FileUtil.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtEndian>

namespace attachment_file_storage_impl {

namespace {

// The two hex-named folder levels and the attachments folder above them.
constexpr int kPrunedDirectoryLevels = 3;

bool existsOrIsLink(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

AttachmentFileStorageImpl::AttachmentFileStorageImpl(HalvetServer* server)
    : AttachmentFileStorage(server)
    , m_server(server)
    , m_attachmentFilePool(new AttachmentFilePool(server, this))
    , m_engineEventHandler(new EngineEventHandler(this, server))
{
}

AttachmentFileStorageImpl::~AttachmentFileStorageImpl() = default;

QString AttachmentFileStorageImpl::relativeFilePath(qint64 attachmentId)
{
    char bytes[8];
    qToLittleEndian(attachmentId, bytes);
    const QString hex = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray(bytes, sizeof(bytes)), QCryptographicHash::Sha1).toHex());
    return hex.left(2) + QLatin1Char('/') + hex.mid(2, 2) + QLatin1Char('/') + hex.mid(4);
}

QString AttachmentFileStorageImpl::attachmentFilePath(qint64 attachmentId) const
{
    return m_server->settings().attachmentsDirPath + QLatin1Char('/') + relativeFilePath(attachmentId);
}

bool AttachmentFileStorageImpl::ensureDirectoryExists(const QString& dirPath)
{
    if (dirPath.isEmpty() || QDir::isRelativePath(dirPath))
        return false;
    if (QFileInfo(dirPath).isDir())
        return true;
    QDir().mkpath(dirPath);
    return QFileInfo(dirPath).isDir();
}

bool AttachmentFileStorageImpl::ensureParentDirectoryExists(qint64 attachmentId) const
{
    return ensureDirectoryExists(QFileInfo(attachmentFilePath(attachmentId)).absolutePath());
}

bool AttachmentFileStorageImpl::deleteAttachmentFile(qint64 attachmentId)
{
    // An open cached file would keep the removed content alive and be
    // written to by a late chunk.
    m_attachmentFilePool->dropAttachmentFile(attachmentId);
    const QString filePath = attachmentFilePath(attachmentId);
    const QString thumbnailPath = thumbnailFilePath(filePath);
    const bool hasFile = existsOrIsLink(filePath);
    const bool hasThumbnail = existsOrIsLink(thumbnailPath);
    if (!hasFile && !hasThumbnail)
        return true;
    // The thumbnail goes with the file: nothing else would ever remove it.
    bool removed = true;
    if (hasFile && !QFile::remove(filePath))
        removed = false;
    if (hasThumbnail && !QFile::remove(thumbnailPath))
        removed = false;
    if (!removed)
        return false;
    QString dirPath = QFileInfo(filePath).absolutePath();
    for (int level = 0; level < kPrunedDirectoryLevels; ++level) {
        // Hidden entries do not count, but they keep rmdir from succeeding.
        if (!QDir(dirPath).isEmpty() || !QDir().rmdir(dirPath))
            break;
        dirPath = QFileInfo(dirPath).absolutePath();
    }
    return true;
}

AppendAttachmentChunkError AttachmentFileStorageImpl::appendAttachmentChunk(
    qint64 attachmentId, qint64 chunkOffset, const QByteArray& chunkData, qint64 fileSize)
{
    if (!ensureParentDirectoryExists(attachmentId))
        return AppendAttachmentChunkError::FileWriteError;
    return m_attachmentFilePool->attachmentFile(attachmentId)->appendChunk(chunkOffset, chunkData, fileSize);
}

bool AttachmentFileStorageImpl::readAttachmentChunk(
    qint64 attachmentId, qint64 offset, int length, QByteArray* out)
{
    // Refused before a cache entry is made for it.
    if (offset < 0 || length < 0)
        return false;
    return m_attachmentFilePool->attachmentFile(attachmentId)->readChunk(offset, length, out);
}

bool AttachmentFileStorageImpl::writeAttachmentFile(qint64 attachmentId, const QByteArray& data)
{
    // The new file replaces the old one by rename: a cached handle would go
    // on reading and writing the old content.
    m_attachmentFilePool->dropAttachmentFile(attachmentId);
    if (!ensureParentDirectoryExists(attachmentId))
        return false;
    return FileUtil::writeAll(attachmentFilePath(attachmentId), data);
}

bool AttachmentFileStorageImpl::copyAttachmentFile(qint64 attachmentId, const QSharedPointer<QFile>& file)
{
    if (!file || file->size() == 0)
        return false;
    if (!ensureParentDirectoryExists(attachmentId))
        return false;
    // The static form leaves the caller's file object open as it was; it
    // refuses an existing destination.
    return QFile::copy(file->fileName(), attachmentFilePath(attachmentId));
}

AttachmentFileStorage::ChecksumVerification AttachmentFileStorageImpl::concludeChecksumVerification(
    qint64 attachmentId, FileHashCalculatorError error, const QByteArray& digest, bool recordDigest)
{
    Q_ASSERT(QThread::currentThread() == thread());
    AttachmentEngine* attachments = m_server->engine()->attachmentEngine();
    const Attachment attachment = attachments->attachmentByAttachmentId(attachmentId);
    if (attachment.isNull())
        return ChecksumVerification::AttachmentNotFound;
    if (error != FileHashCalculatorError::NoError) {
        qCritical() << error.name();
        attachments->setAttachmentState(attachmentId, AttachmentState::ChecksumVerificationOnServerSideFailed);
        return ChecksumVerification::HashingFailed;
    }
    if (recordDigest) {
        attachments->updateAttachment(Attachment(attachment.attachmentId(), attachment.textMessageId(),
            attachment.roomId(), AttachmentState::ReadyForDownloadFromServerToClient, attachment.fileName(),
            attachment.fileSize(), digest, attachment.properties(), attachment.createdUtcMillis(),
            QDateTime::currentMSecsSinceEpoch()));
        return ChecksumVerification::Ready;
    }
    const bool isMatch = digest == attachment.fileChecksum();
    const AttachmentState state = isMatch ? AttachmentState::ReadyForDownloadFromServerToClient
                                          : AttachmentState::ChecksumVerificationOnServerSideMismatch;
    attachments->setAttachmentState(attachmentId, state);
    if (isMatch)
        return ChecksumVerification::Ready;
    qCritical() << state.name() << ":" << attachment.fileName() << ":" << attachmentFilePath(attachmentId);
    return ChecksumVerification::Mismatch;
}

bool AttachmentFileStorageImpl::writeAttachmentThumbnailFile(qint64 attachmentId, const QByteArray& data)
{
    if (!ensureParentDirectoryExists(attachmentId))
        return false;
    const QString path = thumbnailFilePath(attachmentFilePath(attachmentId));
    if (data.isEmpty() && existsOrIsLink(path) && !QFile::remove(path))
        return false;
    return FileUtil::writeAll(path, data);
}

bool AttachmentFileStorageImpl::readAttachmentThumbnailFile(qint64 attachmentId, QByteArray* out)
{
    const QString path = thumbnailFilePath(attachmentFilePath(attachmentId));
    if (!QFileInfo(path).isFile())
        return false;
    return FileUtil::readAll(path, out);
}

} // namespace attachment_file_storage_impl
