#pragma once

#include "AppendAttachmentChunkError.h"

#include <QFile>
#include <QObject>

class GreenTimer;
class HalvetServer;

namespace attachment_file_storage_impl {

// One attachment's file kept open between the chunks of an upload or a
// download. Every append and read restarts its idle timer; when the timer
// fires, or an append ends the upload, it asks its pool to drop it. Owned by
// the pool (its parent); main thread only.
class AttachmentFile : public QObject
{
    Q_OBJECT

public:
    // Without appends or reads for this long the file is closed.
    static constexpr qint64 IdleCloseMillis = 5000;

    // Names the file and starts the idle timer; opens nothing yet.
    AttachmentFile(qint64 attachmentId, const QString& filePath, HalvetServer* server, QObject* parent);
    ~AttachmentFile() override;

    qint64 attachmentId() const { return m_attachmentId; }
    bool isOpen() const { return m_file.isOpen(); }
    // Closes the file now (the object stays until its deletion).
    void close();

    // See AttachmentFileStorage::appendAttachmentChunk. Opens the file for
    // reading and writing when it is closed or open for reading only.
    AppendAttachmentChunkError appendChunk(qint64 chunkOffset, const QByteArray& chunkData, qint64 fileSize);
    // Reads min(length, bytes left after offset) bytes into a buffer of that
    // size. Opens the file read-only when it is closed. False for a negative
    // offset or length, or when it cannot open, seek or read.
    bool readChunk(qint64 offset, qint64 length, QByteArray* out);

    // Pool bookkeeping: the tick of the last use, for closing the least
    // recently used file first.
    quint64 lastUse() const { return m_lastUse; }
    void setLastUse(quint64 tick) { m_lastUse = tick; }

signals:
    void deleteFromAttachmentFilePoolRequested(attachment_file_storage_impl::AttachmentFile* sender);

private:
    // Closes the file, drops it from the pool; the upload's outcome.
    AppendAttachmentChunkError endUpload(AppendAttachmentChunkError result);
    void onIdleTimeout();

    const qint64 m_attachmentId;
    HalvetServer* m_server;
    QFile m_file;
    GreenTimer* m_idleTimer;
    quint64 m_lastUse = 0;
};

} // namespace attachment_file_storage_impl
