/*
 * Chains client-protocol requests and file work for Web API routes that need more than one step;
 * each step is a JsonRequestHandlerTask parented to the route's handler. A task's run either
 * returns a non-OK reply, after failToStart has marked it finished and scheduled its deletion, or
 * returns OK and later emits finished once through finish. CreateTextMessageTask creates the
 * message, then hands its id to AddAttachmentsTask, which runs one AddAttachmentTask per part,
 * strictly in turn. Each AddAttachmentTask creates the attachment record and places the upload. It
 * then concludes the checksum from a digest already set on the part, or through
 * CalculateAttachmentHashTask. VerifyUploadChecksumsTask hashes each part that carries a client
 * checksum and sets the digest on matching parts.
 */
#include "impl/JsonRequestHandlerTasks.h"

#include "AttachmentEngine.h"
#include "AttachmentFileStorage.h"
#include "AttachmentUploadProgressEvent.h"
#include "CreateAttachmentRequest.h"
#include "CreateAttachmentResponse.h"
#include "CreateTextMessageRequest.h"
#include "CreateTextMessageResponse.h"
#include "Engine.h"
#include "HalvetServer.h"
#include "RequestHandler.h"
#include "TcpConnectionSelector.h"
#include "file_hash_calculator/FileHashCalculator.h"
#include "impl/JsonRequestHandler.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>

#include <memory>

namespace http_request_processor_impl {

using namespace client_server_protocol;

namespace {

// So that a JsonResponse can travel by value in a queued signal.
const int jsonResponseMetaTypeId
    = qRegisterMetaType<JsonResponse>("http_request_processor_impl::JsonResponse");

// The reply for how the verification of a stored upload ended: a mismatch
// is the attachment's state, not the request's failure.
JsonResponse checksumVerificationReply(AttachmentFileStorage::ChecksumVerification outcome)
{
    // Only the two failures give an error reply. Ready and Mismatch fall through to the
    // default-constructed reply, which the tasks treat as OK.
    switch (outcome) {
    case AttachmentFileStorage::ChecksumVerification::AttachmentNotFound:
        return JsonResponse::serverError(QStringLiteral("Attachment not found by attachment ID"));
    case AttachmentFileStorage::ChecksumVerification::HashingFailed:
        return JsonResponse::serverError(QStringLiteral("Attachment hash calculation error"));
    case AttachmentFileStorage::ChecksumVerification::Ready:
    case AttachmentFileStorage::ChecksumVerification::Mismatch:
        break;
    }
    return JsonResponse();
}

// The room's clients learn how far the server is with the attachment's
// file; false when the attachment is gone.
bool sendUploadProgress(HalvetServer* server, qint64 attachmentId, qint64 bytesDone)
{
    // The attachment is looked up again, so the event goes to the connections of its room. A null
    // record stops the event and returns false.
    const Attachment attachment
        = server->engine()->attachmentEngine()->attachmentByAttachmentId(attachmentId);
    if (attachment.isNull()) {
        return false;
    }
    TcpConnectionSelector(server)
        .tcpConnectionsByRoomId(attachment.roomId())
        .sendToAll(AttachmentUploadProgressEvent(attachmentId, bytesDone));
    return true;
}

} // namespace

JsonRequestHandlerTask::JsonRequestHandlerTask(JsonRequestHandler* jsonRequestHandler)
    : QObject(jsonRequestHandler)
    , m_jsonRequestHandler(jsonRequestHandler)
{
    Q_UNUSED(jsonResponseMetaTypeId)
}

void JsonRequestHandlerTask::onResponseCreated(Response* response)
{
    // The base only frees the response. Subclasses override this to go on with their chain.
    delete response;
}

bool JsonRequestHandlerTask::startRequest(const Request& request, JsonResponse* refusal)
{
    // No session id is passed. The route's user id and the client's address come from the handler,
    // and the same permission check applies.
    RequestHandler* handler = m_jsonRequestHandler->tryCreateRequestHandler(request, QByteArray(), refusal);
    if (!handler) {
        return false;
    }
    connect(handler, &RequestHandler::responseCreated, this, &JsonRequestHandlerTask::onResponseCreated);
    handler->start();
    return true;
}

void JsonRequestHandlerTask::finish(const JsonResponse& result)
{
    // finished is emitted at most once, so a later result, such as one after a failure, is
    // ignored.
    if (m_isFinished) {
        return;
    }
    m_isFinished = true;
    deleteLater();
    // Deletion is scheduled first. The receiver still sees this object alive while it handles
    // finished, because deletion waits for the event loop.
    emit finished(result);
}

JsonResponse JsonRequestHandlerTask::failToStart(const JsonResponse& reason)
{
    // Emits nothing: the reason goes back as run's return value. A parent task must check it, as
    // CreateTextMessageTask and AddAttachmentsTask do.
    m_isFinished = true;
    deleteLater();
    return reason;
}

HalvetServer* JsonRequestHandlerTask::server() const
{
    return m_jsonRequestHandler->server();
}

AttachmentEngine* JsonRequestHandlerTask::attachmentEngine() const
{
    return server()->engine()->attachmentEngine();
}

AttachmentFileStorage* JsonRequestHandlerTask::attachmentFileStorage() const
{
    return AttachmentFileStorage::instance(server());
}

CreateTextMessageTask::CreateTextMessageTask(qint64 roomId, const QString& text,
    const QList<AttachmentFilePart>& attachmentFileParts, JsonRequestHandler* jsonRequestHandler)
    : JsonRequestHandlerTask(jsonRequestHandler)
    , m_roomId(roomId)
    , m_text(text)
    , m_attachmentFileParts(attachmentFileParts)
{
}

JsonResponse CreateTextMessageTask::run()
{
    const CreateTextMessageRequest request(
        0, m_roomId, 0, TextMessageType::Regular, TextMarkupType::TextPlain, m_text, QByteArray());
    JsonResponse refusal;
    if (!startRequest(request, &refusal)) {
        return failToStart(refusal);
    }
    // OK here means only that the request started; the outcome comes through finished.
    return JsonResponse();
}

void CreateTextMessageTask::onResponseCreated(Response* response)
{
    const std::unique_ptr<Response> owned(response);
    // A null response and a response of another type both end with the same 500.
    if (!response || response->type() != NetworkMessageType::CreateTextMessageResponse) {
        finish(JsonResponse::serverError(QStringLiteral("CreateTextMessageResponse is null")));
        return;
    }
    // Without attachments, the created message is the whole result.
    if (m_attachmentFileParts.isEmpty()) {
        finish(JsonResponse());
        return;
    }
    auto* task = new AddAttachmentsTask(m_roomId,
        static_cast<const CreateTextMessageResponse*>(response)->createdTextMessageId(),
        m_attachmentFileParts, jsonRequestHandler());
    // The attachments' outcome becomes this task's outcome through finish.
    connect(task, &JsonRequestHandlerTask::finished, this, &CreateTextMessageTask::finish);
    const JsonResponse result = task->run();
    // A task that failed to start emits nothing, so its reply is passed on here.
    if (!result.isOk()) {
        finish(result);
    }
}

AddAttachmentsTask::AddAttachmentsTask(qint64 roomId, qint64 textMessageId,
    const QList<AttachmentFilePart>& attachmentFileParts, JsonRequestHandler* jsonRequestHandler)
    : JsonRequestHandlerTask(jsonRequestHandler)
    , m_roomId(roomId)
    , m_textMessageId(textMessageId)
    , m_attachmentFileParts(attachmentFileParts)
{
}

JsonResponse AddAttachmentsTask::run()
{
    // An empty list is refused as a client error rather than treated as success.
    if (m_attachmentFileParts.isEmpty()) {
        return failToStart(JsonResponse::badRequest(QStringLiteral("At least one attachment required")));
    }
    // Only the first part starts now. Each later part starts from onAddAttachmentTaskFinished
    // after the previous one succeeds, so uploads are stored one after another.
    const JsonResponse result = startAddAttachmentTask(m_attachmentFileParts.at(m_index));
    if (!result.isOk()) {
        return failToStart(result);
    }
    return result;
}

JsonResponse AddAttachmentsTask::startAddAttachmentTask(const AttachmentFilePart& part)
{
    auto* task = new AddAttachmentTask(m_roomId, m_textMessageId, part, jsonRequestHandler());
    connect(task, &JsonRequestHandlerTask::finished, this, &AddAttachmentsTask::onAddAttachmentTaskFinished);
    return task->run();
}

void AddAttachmentsTask::onAddAttachmentTaskFinished(const JsonResponse& result)
{
    // The first failure ends the whole chain, and the parts after it are not started.
    if (!result.isOk()) {
        finish(result);
        return;
    }
    // With three parts, the index goes 0, 1, 2, and the third success reaches the final OK below.
    ++m_index;
    if (m_index < m_attachmentFileParts.size()) {
        const JsonResponse next = startAddAttachmentTask(m_attachmentFileParts.at(m_index));
        if (!next.isOk()) {
            finish(next);
        }
        return;
    }
    finish(JsonResponse());
}

AddAttachmentTask::AddAttachmentTask(qint64 roomId, qint64 textMessageId,
    const AttachmentFilePart& attachmentFilePart, JsonRequestHandler* jsonRequestHandler)
    : JsonRequestHandlerTask(jsonRequestHandler)
    , m_roomId(roomId)
    , m_textMessageId(textMessageId)
    , m_attachmentFilePart(attachmentFilePart)
{
}

JsonResponse AddAttachmentTask::run()
{
    // Without upload data there is no size to send in the request, so it is not sent.
    if (!m_attachmentFilePart.data()) {
        return failToStart(
            JsonResponse::serverError(QStringLiteral("Can't start CreateAttachmentRequest processing")));
    }
    const CreateAttachmentRequest request(
        0, m_roomId, m_textMessageId, m_attachmentFilePart.fileName(), m_attachmentFilePart.data()->size());
    JsonResponse refusal;
    if (!startRequest(request, &refusal)) {
        return failToStart(refusal);
    }
    return JsonResponse();
}

void AddAttachmentTask::onResponseCreated(Response* response)
{
    const std::unique_ptr<Response> owned(response);
    if (!response || response->type() != NetworkMessageType::CreateAttachmentResponse) {
        finish(JsonResponse::serverError(QStringLiteral("CreateAttachmentResponse is null")));
        return;
    }
    const Attachment attachment = static_cast<const CreateAttachmentResponse*>(response)->attachment();
    // Going on with the null attachment would store the upload as the file
    // of attachment 0, an orphan no record points to.
    if (attachment.isNull() || attachment.attachmentId() <= 0) {
        // The response's own error text is preferred; the fixed text covers a response without
        // one.
        const QString errorText = response->error().errorText();
        finish(JsonResponse::serverError(
            errorText.isEmpty() ? QStringLiteral("Cannot create Attachment.") : errorText));
        return;
    }
    storeAttachmentFile(attachment);
}

void AddAttachmentTask::storeAttachmentFile(const Attachment& attachment)
{
    // The record is updated with the uploading state, the client's checksum and the current time
    // before the file is placed.
    attachmentEngine()->updateAttachment(
        attachment.withAttachmentState(AttachmentState::UploadFromClientToServerInProgress)
            .withFileChecksum(m_attachmentFilePart.checksum())
            .withLastModifiedUtcMillis(QDateTime::currentMSecsSinceEpoch()));
    const qint64 attachmentId = attachment.attachmentId();
    attachmentFileStorage()->placeAttachmentFile(attachmentId, m_attachmentFilePart.data(),
        m_attachmentFilePart.storedAttachmentIds(), this,
        [this, attachmentId](bool written) { onAttachmentDataWritten(attachmentId, written); });
}

void AddAttachmentTask::onAttachmentDataWritten(qint64 attachmentId, bool written)
{
    // The state moves either way before the outcome is reported, so a failed write is recorded on
    // the attachment as well as answered with 500.
    attachmentEngine()->setAttachmentState(attachmentId,
        written ? AttachmentState::ChecksumVerificationOnServerSideInProgress
                : AttachmentState::UploadFromClientToServerFailed);
    if (!written) {
        finish(JsonResponse::serverError(QStringLiteral("Attachment data read error")));
        return;
    }
    // The next room's attachment of the same upload becomes a link to this
    // one, on the store's own file system.
    m_attachmentFilePart.addStoredAttachmentId(attachmentId);
    // An upload hashed already (verified against the client's checksum, or
    // stored for another room) is not read again: its digest is the stored
    // file's, whose bytes are the upload's.
    const QByteArray digest = m_attachmentFilePart.digest();
    // An empty digest means no earlier hash is known, so the stored file is hashed below.
    if (!digest.isEmpty()) {
        // Progress is reported complete at once, at the full upload size, since nothing more is
        // read.
        sendUploadProgress(server(), attachmentId, m_attachmentFilePart.data()->size());
        // The last argument is true when the client sent no checksum, as in
        // CalculateAttachmentHashTask.
        finish(checksumVerificationReply(attachmentFileStorage()->concludeChecksumVerification(attachmentId,
            FileHashCalculatorError::NoError, digest, m_attachmentFilePart.checksum().isEmpty())));
        return;
    }
    auto* task = new CalculateAttachmentHashTask(attachmentId, m_attachmentFilePart, jsonRequestHandler());
    connect(task, &JsonRequestHandlerTask::finished, this, &AddAttachmentTask::finish);
    const JsonResponse result = task->run();
    // A hash task that failed to start emits nothing, so its reply finishes this task here.
    if (!result.isOk()) {
        finish(result);
    }
}

CalculateAttachmentHashTask::CalculateAttachmentHashTask(
    qint64 attachmentId, const AttachmentFilePart& upload, JsonRequestHandler* jsonRequestHandler)
    : JsonRequestHandlerTask(jsonRequestHandler)
    , m_attachmentId(attachmentId)
    , m_upload(upload)
{
}

JsonResponse CalculateAttachmentHashTask::run()
{
    // Hashes the file as placed in storage with SHA-1, the same algorithm
    // VerifyUploadChecksumsTask uses for the uploads.
    m_calculator = new FileHashCalculator(
        QCryptographicHash::Sha1, attachmentFileStorage()->attachmentFilePath(m_attachmentId), 0, -1, this);
    // The calculator reports at most every 500 ms and once at the end, so
    // the room's clients get no more than that.
    connect(m_calculator, &FileHashCalculator::progress, this,
        [this](qint64 bytesProcessed, qint64) { onProgress(bytesProcessed); });
    connect(m_calculator, &FileHashCalculator::finished, this,
        &CalculateAttachmentHashTask::onCalculatorFinished);
    m_calculator->start();
    // Returns at once; the outcome arrives through onCalculatorFinished.
    return JsonResponse();
}

void CalculateAttachmentHashTask::onProgress(qint64 bytesProcessed)
{
    // Signals still queued when the task has finished reach no one.
    if (isFinished()) {
        return;
    }
    // A removed attachment ends the task with 500. The calculator's later finished signal is then
    // ignored by the isFinished check.
    if (!sendUploadProgress(server(), m_attachmentId, bytesProcessed)) {
        finish(JsonResponse::serverError(QStringLiteral("Attachment not found by attachment ID")));
    }
}

void CalculateAttachmentHashTask::onCalculatorFinished()
{
    if (isFinished()) {
        return;
    }
    // The uploader that sent no checksum leaves it to the server's digest.
    const AttachmentFileStorage::ChecksumVerification outcome
        = attachmentFileStorage()->concludeChecksumVerification(
            m_attachmentId, m_calculator->error(), m_calculator->result(), m_upload.checksum().isEmpty());
    // The same upload stored for another room needs no second reading.
    if (outcome == AttachmentFileStorage::ChecksumVerification::Ready) {
        // Only a Ready outcome stores the digest, so a mismatched or failed hash is never reused
        // for another room.
        m_upload.setDigest(m_calculator->result());
    }
    finish(checksumVerificationReply(outcome));
}

VerifyUploadChecksumsTask::VerifyUploadChecksumsTask(
    const QList<AttachmentFilePart>& attachmentFileParts, JsonRequestHandler* jsonRequestHandler)
    : JsonRequestHandlerTask(jsonRequestHandler)
    , m_attachmentFileParts(attachmentFileParts)
{
}

JsonResponse VerifyUploadChecksumsTask::run()
{
    verifyNext();
    return JsonResponse();
}

void VerifyUploadChecksumsTask::verifyNext()
{
    // Parts without a client checksum need no verification and are skipped. With checksums on
    // parts 1 and 3 of three, only those two are hashed.
    while (m_index < m_attachmentFileParts.size() && m_attachmentFileParts.at(m_index).checksum().isEmpty()) {
        ++m_index;
    }
    // Reached when every part has been checked, or when no part carried a checksum.
    if (m_index == m_attachmentFileParts.size()) {
        finish(JsonResponse());
        return;
    }
    const AttachmentFilePart& part = m_attachmentFileParts.at(m_index);
    if (!part.data()) {
        finish(JsonResponse::serverError(QStringLiteral("Attachment data read error")));
        return;
    }
    // The previous part's calculator is freed before the next one is made.
    delete m_calculator;
    m_calculator = new FileHashCalculator(QCryptographicHash::Sha1, part.data()->fileName(), 0, -1, this);
    connect(
        m_calculator, &FileHashCalculator::finished, this, &VerifyUploadChecksumsTask::onCalculatorFinished);
    m_calculator->start();
}

void VerifyUploadChecksumsTask::onCalculatorFinished()
{
    if (isFinished()) {
        return;
    }
    // m_index still points at the part being hashed; it advances only after a match.
    const AttachmentFilePart& part = m_attachmentFileParts.at(m_index);
    if (m_calculator->error() != FileHashCalculatorError::NoError) {
        qWarning() << "Cannot hash the upload" << part.fileName() << m_calculator->error().name();
        finish(JsonResponse::serverError(QStringLiteral("Attachment data read error")));
        return;
    }
    if (m_calculator->result() != part.checksum()) {
        qWarning() << "Upload refused, its Content-SHA1 does not match:" << part.fileName();
        // Nothing of a refused request is kept: not the file that failed,
        // nor the others that came with it.
        for (const AttachmentFilePart& upload : std::as_const(m_attachmentFileParts)) {
            // Every upload's data is removed, the parts already verified included.
            if (upload.data()) {
                upload.data()->remove();
            }
        }
        finish(JsonResponse::badRequest(
            QStringLiteral("Content-SHA1 does not match the file \"") + part.fileName() + QLatin1Char('"')));
        return;
    }
    // The stored attachments take this digest instead of hashing again.
    part.setDigest(m_calculator->result());
    ++m_index;
    verifyNext();
}

} // namespace http_request_processor_impl
