#include "impl/AttachmentFileStorageImpl.h"

#include "AttachmentEngine.h"
#include "Engine.h"
#include "HalvetServer.h"
#include "impl/AttachmentFile.h"
#include "impl/AttachmentFileCopier.h"
#include "impl/AttachmentFilePool.h"
#include "impl/EngineEventHandler.h"
#include "prime/FileUtil.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QtEndian>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace attachment_file_storage_impl {

namespace {

// The two hex-named folder levels and the attachments folder above them.
constexpr int kPrunedDirectoryLevels = 3;

bool existsOrIsLink(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

int systemHardLink(const QString& from, const QString& to)
{
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? 0 : errno;
}

// A copy being made is written beside the attachment's path under this
// suffix and renamed into place when complete: a half-written file is never
// the attachment's, and its folder is not pruned while the copy runs.
const QString PartialCopySuffix = QStringLiteral(".part");

} // namespace

AttachmentFileStorageImpl::AttachmentFileStorageImpl(HalvetServer* server)
    : AttachmentFileStorage(server)
    , m_server(server)
    , m_attachmentFilePool(new AttachmentFilePool(server, this))
    , m_attachmentFileCopier(new AttachmentFileCopier(this))
    , m_engineEventHandler(new EngineEventHandler(this, server))
    , m_hardLink(systemHardLink)
{
}

AttachmentFileStorageImpl::~AttachmentFileStorageImpl()
{
    // Stops the copy thread first: after that nothing writes the partial
    // files, and their reports will never come.
    delete m_attachmentFileCopier;
    m_attachmentFileCopier = nullptr;
    for (const PendingCopy& copy : std::as_const(m_pendingCopies)) {
        QFile::remove(copy.partPath);
        pruneEmptyDirectories(QFileInfo(copy.partPath).absolutePath());
    }
}

void AttachmentFileStorageImpl::setHardLinkFunction(HardLinkFunction hardLink)
{
    m_hardLink = hardLink ? std::move(hardLink) : HardLinkFunction(systemHardLink);
}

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

void AttachmentFileStorageImpl::pruneEmptyDirectories(const QString& dirPath)
{
    QString path = dirPath;
    for (int level = 0; level < kPrunedDirectoryLevels; ++level) {
        // Hidden entries do not count, but they keep rmdir from succeeding.
        if (!QDir(path).isEmpty() || !QDir().rmdir(path))
            break;
        path = QFileInfo(path).absolutePath();
    }
}

bool AttachmentFileStorageImpl::deleteAttachmentFile(qint64 attachmentId)
{
    // An open cached file would keep the removed content alive and be
    // written to by a late chunk.
    m_attachmentFilePool->dropAttachmentFile(attachmentId);
    // A copy still under way would put the file back after its removal; it
    // removes its partial file when it stops.
    if (m_pendingCopies.contains(attachmentId))
        m_attachmentFileCopier->cancel(m_pendingCopies.value(attachmentId).jobId);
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
    // Another attachment's hard link to the same file keeps its content:
    // only this name is gone.
    pruneEmptyDirectories(QFileInfo(filePath).absolutePath());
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

void AttachmentFileStorageImpl::placeAttachmentFile(qint64 attachmentId, const QSharedPointer<QFile>& file,
    const QList<qint64>& sameContentAttachmentIds, QObject* receiver, std::function<void(bool)> done)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!file || file->size() == 0 || m_pendingCopies.contains(attachmentId)
        || !ensureParentDirectoryExists(attachmentId)) {
        done(false);
        return;
    }
    const QString target = attachmentFilePath(attachmentId);
    // The most recent holder first: an earlier one is likelier to have been
    // deleted meanwhile. One in the store lies on the store's own file
    // system, where a link works even when the source file is elsewhere.
    QStringList linkSources;
    for (auto it = sameContentAttachmentIds.crbegin(); it != sameContentAttachmentIds.crend(); ++it) {
        if (*it != attachmentId)
            linkSources << attachmentFilePath(*it);
    }
    linkSources << file->fileName();
    for (const QString& source : std::as_const(linkSources)) {
        // Any other failure (a holder gone, another file system, a file
        // system without links, too many links) leaves the next source.
        const int error = m_hardLink(source, target);
        if (error == 0 || error == EEXIST) {
            done(error == 0);
            return;
        }
    }
    if (existsOrIsLink(target)) {
        done(false);
        return;
    }
    // Made here, on the main thread, so that no deletion of a neighbour
    // prunes the folder before the copy thread opens it.
    const QString partPath = target + PartialCopySuffix;
    QFile part(partPath);
    if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning() << "Cannot create file:" << partPath << part.errorString();
        done(false);
        return;
    }
    part.close();
    const QPointer<QObject> guard(receiver);
    const QString sourcePath = file->fileName();
    const quint64 jobId = m_attachmentFileCopier->copy(sourcePath, partPath,
        [this, attachmentId, sourcePath, partPath, guard, done = std::move(done)](
            bool copied, const QString& errorText) {
            if (!copied && !errorText.isEmpty())
                qWarning() << "Cannot copy file:" << sourcePath << "to" << partPath << errorText;
            const bool placed = finishCopy(attachmentId, copied, partPath);
            if (guard)
                done(placed);
        });
    m_pendingCopies.insert(attachmentId, PendingCopy { jobId, partPath });
}

bool AttachmentFileStorageImpl::finishCopy(qint64 attachmentId, bool copied, const QString& partPath)
{
    Q_ASSERT(QThread::currentThread() == thread());
    m_pendingCopies.remove(attachmentId);
    const QString target = attachmentFilePath(attachmentId);
    // Everything that writes attachment files runs on this thread, so
    // nothing can take the path between the check and the rename.
    const bool placed = copied && !existsOrIsLink(target)
        && std::rename(QFile::encodeName(partPath).constData(), QFile::encodeName(target).constData()) == 0;
    if (!placed) {
        QFile::remove(partPath);
        pruneEmptyDirectories(QFileInfo(partPath).absolutePath());
    }
    return placed;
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
        attachments->setAttachmentState(
            attachmentId, AttachmentState::ChecksumVerificationOnServerSideFailed);
        return ChecksumVerification::HashingFailed;
    }
    if (recordDigest) {
        attachments->updateAttachment(
            attachment.withAttachmentState(AttachmentState::ReadyForDownloadFromServerToClient)
                .withFileChecksum(digest)
                .withLastModifiedUtcMillis(QDateTime::currentMSecsSinceEpoch()));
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
