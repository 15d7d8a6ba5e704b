/*
 * Hashes an uploaded attachment's whole file with SHA-1 and passes the digest to the store, which
 * settles the attachment's state. start builds the file hash calculator on the attachment's path
 * and connects its progress and finished signals. Each progress report is forwarded as bytes
 * hashed to the connections of the attachment's room. On finish the store concludes the
 * verification and this object deletes itself, so start is called once per object.
 */
#include "impl/AttachmentChecksumCalculator.h"

#include "AttachmentEngine.h"
#include "AttachmentFileStorage.h"
#include "AttachmentUploadProgressEvent.h"
#include "Engine.h"
#include "HalvetServer.h"
#include "TcpConnectionSelector.h"
#include "file_hash_calculator/FileHashCalculator.h"

#include <QCryptographicHash>
#include <QDebug>

namespace attachment_file_storage_impl {

AttachmentChecksumCalculator::AttachmentChecksumCalculator(
    qint64 attachmentId, HalvetServer* server, QObject* parent)
    : QObject(parent)
    , m_attachmentId(attachmentId)
    , m_server(server)
{
}

AttachmentChecksumCalculator::~AttachmentChecksumCalculator() = default;

void AttachmentChecksumCalculator::start()
{
    const QString path = AttachmentFileStorage::instance(m_server)->attachmentFilePath(m_attachmentId);
    // The calculator is a child of this object, so it is deleted along with it.
    m_fileHashCalculator = new FileHashCalculator(QCryptographicHash::Sha1, path, 0, -1, this);
    connect(m_fileHashCalculator, &FileHashCalculator::progress, this,
        &AttachmentChecksumCalculator::onFileHashCalculatorProgress);
    connect(m_fileHashCalculator, &FileHashCalculator::finished, this,
        &AttachmentChecksumCalculator::onFileHashCalculatorFinished);
    m_fileHashCalculator->start();
}

void AttachmentChecksumCalculator::onFileHashCalculatorProgress(qint64 bytesDone, qint64 bytesTotal)
{
    Q_UNUSED(bytesTotal)
    const Attachment attachment
        = m_server->engine()->attachmentEngine()->attachmentByAttachmentId(m_attachmentId);
    // An attachment deleted while its file is hashed gets no event, but hashing goes on until it
    // finishes.
    if (attachment.isNull()) {
        qCritical() << "Attachment not found by attachmentId=" << m_attachmentId;
        return;
    }
    // The calculator already reports at most every 500 ms.
    TcpConnectionSelector(m_server)
        .tcpConnectionsByRoomId(attachment.roomId())
        .sendToAll(client_server_protocol::AttachmentUploadProgressEvent(m_attachmentId, bytesDone));
}

void AttachmentChecksumCalculator::onFileHashCalculatorFinished()
{
    // sender() is only the calculator when this slot runs from the signal; a direct call finds
    // nothing and returns.
    auto* calculator = qobject_cast<FileHashCalculator*>(sender());
    if (!calculator) {
        qCritical() << "FileHashCalculator expected";
        return;
    }
    handleFinished(calculator);
    // One verification per object: its work is done whatever the outcome.
    deleteLater();
}

void AttachmentChecksumCalculator::handleFinished(FileHashCalculator* calculator)
{
    // The client declared its checksum before the last chunk: no digest is
    // taken on trust here.
    const AttachmentFileStorage::ChecksumVerification outcome
        = AttachmentFileStorage::instance(m_server)->concludeChecksumVerification(
            m_attachmentId, calculator->error(), calculator->result(), false);
    // Only a missing attachment is logged here; the store itself sets the state and logs any
    // failed hash or mismatch.
    if (outcome == AttachmentFileStorage::ChecksumVerification::AttachmentNotFound)
        qCritical() << "Attachment not found by attachmentId=" << m_attachmentId;
}

} // namespace attachment_file_storage_impl
