/*
 * Appends one attachment's upload chunks strictly in order at the end of its file and serves reads
 * from the same file, keeping one QFile open between calls. Each append or read restarts a
 * single-shot idle timer. When it fires, or when an append ends the upload, the object asks its
 * pool to drop it. The chunk that completes the file closes it, marks the attachment as under
 * verification and starts a checksum calculator.
 */
#include "impl/AttachmentFile.h"

#include "AttachmentEngine.h"
#include "AttachmentFileStorage.h"
#include "Engine.h"
#include "HalvetServer.h"
#include "green_timer/GreenTimer.h"
#include "impl/AttachmentChecksumCalculator.h"
#include "impl/AttachmentUploadProgressEventSender.h"

namespace attachment_file_storage_impl {

AttachmentFile::AttachmentFile(
    qint64 attachmentId, const QString& filePath, HalvetServer* server, QObject* parent)
    : QObject(parent)
    , m_attachmentId(attachmentId)
    , m_server(server)
    , m_file(filePath)
    , m_idleTimer(new GreenTimer(this))
{
    m_idleTimer->setSingleShot(true);
    m_idleTimer->setInterval(IdleCloseMillis);
    connect(m_idleTimer, &GreenTimer::timeout, this, &AttachmentFile::onIdleTimeout);
    // Started here, so an entry that is never used is still dropped after IdleCloseMillis.
    m_idleTimer->start();
}

AttachmentFile::~AttachmentFile() = default;

void AttachmentFile::close()
{
    // Stopped first, so a file the pool has already closed cannot ask to be dropped a second time.
    m_idleTimer->stop();
    m_file.close();
}

void AttachmentFile::onIdleTimeout()
{
    // This object only signals; the pool closes it and schedules its deletion.
    emit deleteFromAttachmentFilePoolRequested(this);
}

AppendAttachmentChunkError AttachmentFile::endUpload(AppendAttachmentChunkError result)
{
    m_file.close();
    emit deleteFromAttachmentFilePoolRequested(this);
    return result;
}

AppendAttachmentChunkError AttachmentFile::appendChunk(
    qint64 chunkOffset, const QByteArray& chunkData, qint64 fileSize)
{
    m_idleTimer->start();
    // A download may have opened the file read-only meanwhile; writing
    // through that handle would fail every further chunk.
    if (m_file.isOpen() && !m_file.isWritable())
        m_file.close();
    // Unbuffered: the size the next chunk's offset is checked against is the
    // size on disk.
    if (!m_file.isOpen() && !m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return AppendAttachmentChunkError::FileWriteError;

    const qint64 currentSize = m_file.size();
    // Example: with 1000 bytes on disk, a chunk must come at offset 1000. A chunk at offset 900 is
    // refused and nothing is written.
    if (chunkOffset != currentSize)
        return AppendAttachmentChunkError::WrongChunkOffsetError;
    // Example: 500 bytes at offset 1000 with fileSize 2000 fits, because 1500 is not more than
    // 2000.
    if (fileSize < currentSize + chunkData.size())
        return AppendAttachmentChunkError::ChunkDataTooLongError;
    // A position that differs from the offset after the seek counts as a write error, as does a
    // short write or a failed flush.
    if (!m_file.seek(chunkOffset) || m_file.pos() != chunkOffset
        || m_file.write(chunkData) != chunkData.size() || !m_file.flush())
        return AppendAttachmentChunkError::FileWriteError;

    const qint64 newSize = currentSize + chunkData.size();
    AttachmentUploadProgressEventSender::instance(m_server)->onAttachmentChunkAppended(
        m_attachmentId, newSize);
    if (fileSize < newSize)
        return endUpload(AppendAttachmentChunkError::ChunkDataTooLongError);
    // Example: the last 500 bytes at offset 1500 bring the file to exactly 2000 bytes. That chunk
    // ends the upload and starts the verification.
    if (fileSize == newSize) {
        m_file.close();
        m_server->engine()->attachmentEngine()->setAttachmentState(
            m_attachmentId, AttachmentState::ChecksumVerificationOnServerSideInProgress);
        // Owned by the store, so a server deleted during the verification
        // takes it (and its hashing) along.
        auto* calculator = new AttachmentChecksumCalculator(
            m_attachmentId, m_server, AttachmentFileStorage::instance(m_server));
        calculator->start();
        return endUpload(AppendAttachmentChunkError::Ok);
    }
    // The upload is not complete yet: the file stays open and cached for the next chunk.
    return AppendAttachmentChunkError::Ok;
}

bool AttachmentFile::readChunk(qint64 offset, qint64 length, QByteArray* out)
{
    m_idleTimer->start();
    if (offset < 0 || length < 0)
        return false;
    if (!m_file.isOpen() && !m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    if (!m_file.seek(offset) || m_file.pos() != offset)
        return false;
    // Never more than the file holds: the length is the client's.
    const qint64 wanted = qBound<qint64>(0, m_file.size() - offset, length);
    QByteArray buffer(wanted, Qt::Uninitialized);
    qint64 done = 0;
    // A read may return fewer bytes than asked, so it loops. A zero return means the file ended
    // early, and the buffer is cut to what was read.
    while (done < wanted) {
        const qint64 n = m_file.read(buffer.data() + done, wanted - done);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        done += n;
    }
    buffer.truncate(done);
    *out = buffer;
    return true;
}

} // namespace attachment_file_storage_impl
