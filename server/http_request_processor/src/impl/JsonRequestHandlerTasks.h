#pragma once

#include "impl/AttachmentFilePart.h"
#include "impl/JsonResponse.h"

#include <QObject>

class Attachment;
class AttachmentEngine;
class AttachmentFileStorage;
class FileHashCalculator;
class HalvetServer;

namespace client_server_protocol {
class Request;
class Response;
} // namespace client_server_protocol

namespace http_request_processor_impl {

class JsonRequestHandler;

// One step of a Web API request that needs several client-protocol
// requests in a row. The task works under the user of its JSON request
// handler, which is also its parent, so a task never outlives its request.
//
// run's contract: 200 means started, and `finished` follows exactly once,
// possibly before run returns; anything else means not started, no
// `finished`, and the task has already scheduled its deletion. Callers
// connect `finished` before calling run.
class JsonRequestHandlerTask : public QObject
{
    Q_OBJECT

public:
    explicit JsonRequestHandlerTask(JsonRequestHandler* jsonRequestHandler);

    virtual JsonResponse run() = 0;

signals:
    void finished(const http_request_processor_impl::JsonResponse& result);

protected slots:
    // Takes the response over. Does nothing in the base.
    virtual void onResponseCreated(client_server_protocol::Response* response);

protected:
    // Hands the request to its handler under the handler's user (permission
    // first); false when refused or no handler serves it, with the reply for
    // the client in `refusal` (JsonRequestHandler::tryCreateRequestHandler).
    bool startRequest(const client_server_protocol::Request& request, JsonResponse* refusal);
    // Emits `finished` once and schedules the deletion; later calls do
    // nothing.
    void finish(const JsonResponse& result);
    // run's failure: the reason, with the deletion scheduled.
    JsonResponse failToStart(const JsonResponse& reason);
    bool isFinished() const { return m_isFinished; }

    JsonRequestHandler* jsonRequestHandler() const { return m_jsonRequestHandler; }
    HalvetServer* server() const;
    AttachmentEngine* attachmentEngine() const;
    AttachmentFileStorage* attachmentFileStorage() const;

private:
    JsonRequestHandler* m_jsonRequestHandler;
    bool m_isFinished = false;
};

// A main-thread text message in one room, then its files.
class CreateTextMessageTask : public JsonRequestHandlerTask
{
    Q_OBJECT

public:
    CreateTextMessageTask(qint64 roomId, const QString& text,
        const QList<AttachmentFilePart>& attachmentFileParts, JsonRequestHandler* jsonRequestHandler);
    JsonResponse run() override;

protected slots:
    void onResponseCreated(client_server_protocol::Response* response) override;

private:
    qint64 m_roomId;
    QString m_text;
    QList<AttachmentFilePart> m_attachmentFileParts;
};

// The files of one message, one after another; the first failure ends it
// and what was added before stays.
class AddAttachmentsTask : public JsonRequestHandlerTask
{
    Q_OBJECT

public:
    AddAttachmentsTask(qint64 roomId, qint64 textMessageId,
        const QList<AttachmentFilePart>& attachmentFileParts, JsonRequestHandler* jsonRequestHandler);
    JsonResponse run() override;

private:
    JsonResponse startAddAttachmentTask(const AttachmentFilePart& part);
    void onAddAttachmentTaskFinished(const JsonResponse& result);

    qint64 m_roomId;
    qint64 m_textMessageId;
    QList<AttachmentFilePart> m_attachmentFileParts;
    qint32 m_index = 0;
};

// One file: the attachment record, its stored data, then its checksum. The
// data is put in place by the file store without a copy on the main thread
// (a hard link to the upload, or to another attachment stored from it; a
// copy on the store's thread where links cannot be made); the attachment
// stays in UploadFromClientToServerInProgress until it is there, then
// goes to ChecksumVerificationOnServerSideInProgress, or to
// UploadFromClientToServerFailed when it cannot be stored. An upload whose
// digest is known (AttachmentFilePart::digest) is concluded with it at once,
// with one progress event of its whole size to the room; any other is
// hashed by a CalculateAttachmentHashTask, which records the digest for
// the upload's next attachment.
class AddAttachmentTask : public JsonRequestHandlerTask
{
    Q_OBJECT

public:
    AddAttachmentTask(qint64 roomId, qint64 textMessageId, const AttachmentFilePart& attachmentFilePart,
        JsonRequestHandler* jsonRequestHandler);
    JsonResponse run() override;

protected slots:
    void onResponseCreated(client_server_protocol::Response* response) override;

private:
    // Records the upload in the attachment and has its data put in place;
    // onAttachmentDataWritten follows, possibly before this returns.
    void storeAttachmentFile(const Attachment& attachment);
    void onAttachmentDataWritten(qint64 attachmentId, bool written);

    qint64 m_roomId;
    qint64 m_textMessageId;
    AttachmentFilePart m_attachmentFilePart;
};

// The SHA-1 of a stored upload on the hash worker thread, with progress
// events to the room's clients; then the verification ends as for an
// upload over the client protocol (the file store's
// concludeChecksumVerification): the client's checksum verified (a
// mismatch gives state 13 and still 200) or, when it sent none, the digest
// recorded (state 15); a hashing failure gives state 14 and 500. A
// digest that made the attachment ready is recorded in the upload's record
// (AttachmentFilePart::setDigest).
class CalculateAttachmentHashTask : public JsonRequestHandlerTask
{
    Q_OBJECT

public:
    CalculateAttachmentHashTask(
        qint64 attachmentId, const AttachmentFilePart& upload, JsonRequestHandler* jsonRequestHandler);
    JsonResponse run() override;

private:
    void onProgress(qint64 bytesProcessed);
    void onCalculatorFinished();

    qint64 m_attachmentId;
    AttachmentFilePart m_upload;
    FileHashCalculator* m_calculator = nullptr;
};

// The SHA-1 of each upload that came with a "Content-SHA1", hashed from the
// spooled part on the hash worker thread, one file after another, before
// anything is posted. A file whose digest differs ends the task with 400
// "Content-SHA1 does not match the file " and its name quoted, and the
// spooled files of all the uploads are removed: the request is refused as
// a whole. A spooled file that cannot be read ends it with 500. A digest
// that matches is recorded in the upload's record, so that the stored file
// is not hashed again. Uploads without a checksum are left to the server's
// digest later.
class VerifyUploadChecksumsTask : public JsonRequestHandlerTask
{
    Q_OBJECT

public:
    VerifyUploadChecksumsTask(
        const QList<AttachmentFilePart>& attachmentFileParts, JsonRequestHandler* jsonRequestHandler);
    JsonResponse run() override;

private:
    // Starts the calculator of the next file with a checksum; finishes with
    // success when there is none left.
    void verifyNext();
    void onCalculatorFinished();

    QList<AttachmentFilePart> m_attachmentFileParts;
    qsizetype m_index = 0;
    FileHashCalculator* m_calculator = nullptr;
};

} // namespace http_request_processor_impl

Q_DECLARE_METATYPE(http_request_processor_impl::JsonResponse)
