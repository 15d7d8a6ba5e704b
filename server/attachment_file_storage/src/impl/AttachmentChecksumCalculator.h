#pragma once

#include <QObject>

class FileHashCalculator;
class HalvetServer;

namespace attachment_file_storage_impl {

// Verifies a completed upload: the SHA-1 of the whole file, computed on the
// file-hash worker thread, against the checksum the client declared. While
// it runs, the members of the attachment's room see the bytes hashed; at
// the end the attachment becomes ReadyForDownloadFromServerToClient,
// ChecksumVerificationOnServerSideMismatch, or, when the file cannot be
// hashed, ChecksumVerificationOnServerSideFailed. It deletes itself (and its
// calculator) once the outcome is handled. Main thread only.
class AttachmentChecksumCalculator : public QObject
{
    Q_OBJECT

public:
    // The parent, if any, ends a verification still running when it goes.
    AttachmentChecksumCalculator(qint64 attachmentId, HalvetServer* server, QObject* parent = nullptr);
    ~AttachmentChecksumCalculator() override;

    void start();

private slots:
    void onFileHashCalculatorProgress(qint64 bytesDone, qint64 bytesTotal);
    void onFileHashCalculatorFinished();

private:
    void handleFinished(FileHashCalculator* calculator);

    const qint64 m_attachmentId;
    HalvetServer* m_server;
    FileHashCalculator* m_fileHashCalculator = nullptr;
};

} // namespace attachment_file_storage_impl
