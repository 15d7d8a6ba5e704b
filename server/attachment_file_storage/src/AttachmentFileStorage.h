#pragma once

#include "AppendAttachmentChunkError.h"
#include "file_hash_calculator/FileHashCalculatorError.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <functional>

class HalvetServer;
class QFile;

// The content of every attachment, and its thumbnail, as files under the
// server's attachments folder. The file of attachment N is named by the
// SHA-1 of N's eight little-endian bytes in hex, split 2/2/36 into two folder
// levels and a file name; its thumbnail is that path plus "_thumb.png".
// Uploads arrive as chunks appended in order and downloads read chunks at
// offsets, both through a bounded cache of open files; the last byte of an
// upload starts the server-side checksum verification. A whole uploaded
// file is put in place as a hard link, or copied on a thread of the
// store's own, never on the main thread. Deleting attachments
// in the domain deletes their files. One per server; main thread only.
class AttachmentFileStorage : public QObject
{
    Q_OBJECT

public:
    // The server's store: its direct child named
    // "attachment_file_storage_impl::AttachmentFileStorageImpl", made on the
    // first call together with its file cache and its deletion handler.
    static AttachmentFileStorage* instance(HalvetServer* server);

    // The path of the attachment's file (which may not exist).
    virtual QString attachmentFilePath(qint64 attachmentId) const = 0;
    // Removes the attachment's file and its thumbnail, then every folder
    // this leaves empty, up to the attachments folder itself. True when
    // nothing of them is left (also when there was nothing); false when a
    // removal failed.
    virtual bool deleteAttachmentFile(qint64 attachmentId) = 0;
    // Appends one chunk of an upload: Ok; WrongChunkOffsetError unless the
    // offset is the file's current size; ChunkDataTooLongError when the
    // chunk would pass fileSize (nothing is written); FileWriteError when
    // the folder or the file cannot be made, opened or written. The chunk
    // that reaches fileSize closes the file, sets the attachment to
    // ChecksumVerificationOnServerSideInProgress and starts the verification.
    virtual AppendAttachmentChunkError appendAttachmentChunk(
        qint64 attachmentId, qint64 chunkOffset, const QByteArray& chunkData, qint64 fileSize)
        = 0;
    // Reads up to length bytes at offset (fewer at the end of the file, none
    // past it) into *out. False, *out untouched, for a negative offset or
    // length, a file that cannot be opened, or a read error.
    virtual bool readAttachmentChunk(qint64 attachmentId, qint64 offset, int length, QByteArray* out) = 0;
    // Replaces the attachment's file with data as a whole.
    virtual bool writeAttachmentFile(qint64 attachmentId, const QByteArray& data) = 0;
    // Copies a file (left where it is) into place as the attachment's file.
    // False for no file, an empty one, or when the attachment has a file.
    virtual bool copyAttachmentFile(qint64 attachmentId, const QSharedPointer<QFile>& file) = 0;
    // Puts a file (left where it is) into place as the attachment's file
    // without reading its bytes on the calling thread, so that one upload
    // given to many attachments is stored once: a hard link to the file of
    // one of sameContentAttachmentIds (attachments known to hold the same
    // bytes; the last first), else to `file` itself; when none
    // can (another file system, one without hard links), a copy of `file`
    // made on the store's copy thread. done(true) once the attachment's file
    // is there, done(false) when it cannot be: no file, an empty one, the
    // attachment has a file, or the copy failed (logged). done runs on the
    // main thread, inside this call unless a copy is needed; never when
    // `receiver` is gone by then. Deleting the attachment meanwhile ends its
    // copy with false and leaves nothing behind.
    virtual void placeAttachmentFile(qint64 attachmentId, const QSharedPointer<QFile>& file,
        const QList<qint64>& sameContentAttachmentIds, QObject* receiver, std::function<void(bool)> done)
        = 0;
    // Replaces the thumbnail with data (empty data leaves an empty file).
    virtual bool writeAttachmentThumbnailFile(qint64 attachmentId, const QByteArray& data) = 0;
    // The whole thumbnail into *out; false when there is no thumbnail file.
    virtual bool readAttachmentThumbnailFile(qint64 attachmentId, QByteArray* out) = 0;

    // How the server-side verification of a stored upload ended.
    enum class ChecksumVerification
    {
        AttachmentNotFound,
        HashingFailed,
        Ready,
        Mismatch
    };
    // Ends the verification of the attachment's stored file, the same way
    // whichever route the upload came by. A hashing error sets
    // ChecksumVerificationOnServerSideFailed and logs one critical line
    // with the error's name: left in progress, the attachment could be
    // neither downloaded nor uploaded again. Otherwise, with recordDigest,
    // the digest becomes the attachment's checksum and it is ready;
    // without, the digest is compared with its checksum: equal is ready,
    // different is ChecksumVerificationOnServerSideMismatch with one
    // critical line naming the state, the file name and the path. A missing
    // attachment changes nothing and logs nothing (the caller knows how to
    // say it).
    virtual ChecksumVerification concludeChecksumVerification(
        qint64 attachmentId, FileHashCalculatorError error, const QByteArray& digest, bool recordDigest)
        = 0;

    // The thumbnail beside a file path.
    static QString thumbnailFilePath(const QString& attachmentFilePath)
    {
        return attachmentFilePath + QStringLiteral("_thumb.png");
    }

protected:
    explicit AttachmentFileStorage(QObject* parent)
        : QObject(parent)
    {
    }
};
