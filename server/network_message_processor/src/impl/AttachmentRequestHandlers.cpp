/*
 * Implements the attachment handlers as synchronous handle() overrides, each returning one new
 * response for the caller to own. The metadata handlers read the stored attachment through the
 * engine, check its state or the user's permission, and write changes back as a new Attachment
 * built by changedAttachment with a fresh modification time. The record handlers create, rename,
 * delete or move attachments and mark the owning message as modified. The content handlers read
 * and write chunks and thumbnails through the file storage instance obtained for the server on
 * each call.
 */
#include "AttachmentRequestHandlers.h"

#include "AppendAttachmentChunkResponse.h"
#include "AttachmentChunkResponse.h"
#include "AttachmentEngine.h"
#include "AttachmentFileInfoResponse.h"
#include "AttachmentFileStorage.h"
#include "AttachmentIdToLastModifiedResponse.h"
#include "AttachmentPagesResponse.h"
#include "AttachmentSummaryChecksumsResponse.h"
#include "AttachmentThumbnailResponse.h"
#include "AttachmentsResponse.h"
#include "CreateAttachmentResponse.h"
#include "DeleteTextMessageRequest.h"
#include "Engine.h"
#include "HalvetServer.h"
#include "PermissionChecker.h"
#include "PermissionWatchers.h"
#include "TextMessageEngine.h"
#include "UserToRoomRelationEngine.h"
#include "impl/SyncMessageForms.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>

namespace network_message_processor_impl {

using namespace client_server_protocol;

namespace {

// Shared by the state and checksum handlers, so clients see the same wording from both.
const QString kAttachmentNotFoundText = QStringLiteral("Attachment not found by attachmentId.");
const QString kFinalStateText = QStringLiteral("AttachmentState is in it's final state.");

// The same attachment with another state, checksum or name, modified now.
Attachment changedAttachment(const Attachment& stored, AttachmentState state, const QByteArray& checksum,
    const QString& fileName, const AttachmentProperties& properties)
{
    // Keeps the id, message, room, size and creation time, and replaces state, name, checksum and
    // properties; last-modified becomes now, so maps and pages built from modification times see
    // the change.
    return Attachment(stored.attachmentId(), stored.textMessageId(), stored.roomId(), state, fileName,
        stored.fileSize(), checksum, properties, stored.createdUtcMillis(),
        QDateTime::currentMSecsSinceEpoch());
}

// The states a client reaches by its own work on a file; the later ones
// follow from what the server received and verified.
bool isSettableByClient(AttachmentState state)
{
    // Any state not listed, including ReadyForDownloadFromServerToClient, falls to the default and
    // is refused.
    switch (state.value()) {
    case AttachmentState::Initial:
    case AttachmentState::ChecksumCalculationOnClientSideInProgress:
    case AttachmentState::ChecksumCalculationOnClientSideFailed:
    case AttachmentState::UploadFromClientToServerInProgress:
    case AttachmentState::UploadFromClientToServerFailed:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------- metadata

Response* AttachmentFileInfoRequestHandler::handle()
{
    // A null attachment is answered with exists false and size 0, after a critical log line.
    const qint64 attachmentId = m_request.attachmentId();
    const Attachment attachment
        = server()->engine()->attachmentEngine()->attachmentByAttachmentId(attachmentId);
    if (attachment.isNull()) {
        qCritical() << "Attachment not fount by attachmentId=" << attachmentId;
        return new AttachmentFileInfoResponse(m_request.requestId(), attachmentId, false, 0);
    }
    // Another room's file sizes are nobody else's business; the answer still
    // comes, as for a file not begun.
    if (!DownloadAttachmentPermissionWatcher(attachmentId, userId(), server()->engine())
             .permission()
             .isGranted())
        return new AttachmentFileInfoResponse(m_request.requestId(), attachmentId, false, 0);
    // isFile is false both for a missing path and for a directory, and the size is reported only
    // when it is true.
    const QFileInfo file(AttachmentFileStorage::instance(server())->attachmentFilePath(attachmentId));
    const bool exists = file.isFile();
    return new AttachmentFileInfoResponse(
        m_request.requestId(), attachmentId, exists, exists ? file.size() : 0);
}

// Produces a text such as "AttachmentState <name> cannot be set by a client." from the state's own
// name.
QString UpdateAttachmentStateRequestHandler::stateNotSettableText(AttachmentState state)
{
    return QStringLiteral("AttachmentState ") + state.name() + QStringLiteral(" cannot be set by a client.");
}

Response* UpdateAttachmentStateRequestHandler::handle()
{
    AttachmentEngine* attachments = server()->engine()->attachmentEngine();
    const Attachment stored = attachments->attachmentByAttachmentId(m_request.attachmentId());
    // The order of checks matters: not found, then final state, then whether the client may set
    // the requested state. A verified file therefore reports its final state even when the
    // requested state would have been allowed.
    if (stored.isNull())
        return new UpdateAttachmentStateResponse(
            m_request.requestId(), ResponseError(kAttachmentNotFoundText));
    if (stored.attachmentState() == AttachmentState::ReadyForDownloadFromServerToClient)
        return new UpdateAttachmentStateResponse(m_request.requestId(), ResponseError(kFinalStateText));
    // A client marking its own half-sent file verified would hand the other
    // members a file that is not there.
    if (!isSettableByClient(m_request.attachmentState()))
        return new UpdateAttachmentStateResponse(
            m_request.requestId(), ResponseError(stateNotSettableText(m_request.attachmentState())));
    // Only the state changes; the checksum, name and properties are carried over unchanged.
    attachments->updateAttachment(changedAttachment(
        stored, m_request.attachmentState(), stored.fileChecksum(), stored.fileName(), stored.properties()));
    return new UpdateAttachmentStateResponse(m_request.requestId(), ResponseError());
}

Response* SetAttachmentFileChecksumRequestHandler::handle()
{
    AttachmentEngine* attachments = server()->engine()->attachmentEngine();
    const Attachment stored = attachments->attachmentByAttachmentId(m_request.attachmentId());
    if (stored.isNull())
        return new SetAttachmentFileChecksumResponse(
            m_request.requestId(), ResponseError(kAttachmentNotFoundText));
    // Setting the checksum reopens the upload: never for a verified file.
    if (stored.attachmentState() == AttachmentState::ReadyForDownloadFromServerToClient)
        return new SetAttachmentFileChecksumResponse(m_request.requestId(), ResponseError(kFinalStateText));
    // A checksum is set only once; a second request is refused, even when it carries the same
    // value.
    if (!stored.fileChecksum().isEmpty())
        return new SetAttachmentFileChecksumResponse(
            m_request.requestId(), ResponseError(QStringLiteral("Attachment already has checksum")));
    // The state is forced to UploadFromClientToServerInProgress, the only state
    // AppendAttachmentChunk accepts, so setting the checksum is what opens the upload.
    attachments->updateAttachment(
        changedAttachment(stored, AttachmentState::UploadFromClientToServerInProgress,
            m_request.attachmentFileChecksum(), stored.fileName(), stored.properties()));
    return new SetAttachmentFileChecksumResponse(m_request.requestId(), ResponseError());
}

// ---------------------------------------------------------------- records

Response* CreateAttachmentRequestHandler::handle()
{
    Engine* engine = server()->engine();
    TextMessageEngine* textMessages = engine->textMessageEngine();
    // A message id of -1 means the user's latest message in the requested room, for a client that
    // does not yet know the new message's id.
    TextMessage textMessage = m_request.textMessageId() == -1
        ? textMessages->latestTextMessageOfUserInRoom(userId(), m_request.roomId())
        : textMessages->textMessageByTextMessageId(m_request.textMessageId());
    if (textMessage.isNull()) {
        qCritical() << "Attempt to create attachments for non-existent TextMessage.";
        return new CreateAttachmentResponse(m_request.requestId(), Attachment());
    }
    // A failed creation answers with a null attachment, as a missing message does, so the client
    // cannot tell the two apart.
    const Attachment attachment = engine->attachmentEngine()->createAttachment(
        textMessage.textMessageId(), m_request.fileName(), m_request.fileSize());
    if (attachment.isNull()) {
        qCritical() << "Cannot create Attachment.";
        return new CreateAttachmentResponse(m_request.requestId(), Attachment());
    }
    // The owning message is marked as modified by this user, so its modification time reflects the
    // new attachment.
    textMessage.markAsModifiedBy(userId());
    textMessages->updateTextMessage(textMessage);
    return new CreateAttachmentResponse(m_request.requestId(), attachment);
}

Response* RenameAttachmentRequestHandler::handle()
{
    AttachmentEngine* attachments = server()->engine()->attachmentEngine();
    const Attachment stored = attachments->attachmentByAttachmentId(m_request.attachmentId());
    if (stored.isNull())
        return new RenameAttachmentResponse(
            m_request.requestId(), ResponseError(Engine::attachmentNotFoundText(m_request.attachmentId())));
    // Surrounding whitespace is dropped, so "  a.txt " is stored as "a.txt" and a name of only
    // spaces is refused.
    const QString name = m_request.attachmentFileName().trimmed();
    if (name.isEmpty())
        return new RenameAttachmentResponse(
            m_request.requestId(), ResponseError(QStringLiteral("Attachment filename cannot be empty")));
    attachments->updateAttachment(changedAttachment(
        stored, stored.attachmentState(), stored.fileChecksum(), name, stored.properties()));
    return new RenameAttachmentResponse(m_request.requestId(), ResponseError());
}

Response* DeleteAttachmentRequestHandler::handle()
{
    Engine* engine = server()->engine();
    AttachmentEngine* attachments = engine->attachmentEngine();
    TextMessageEngine* textMessages = engine->textMessageEngine();
    const Attachment stored = attachments->attachmentByAttachmentId(m_request.attachmentId());
    if (stored.isNull())
        return new DeleteAttachmentResponse(
            m_request.requestId(), ResponseError(Engine::attachmentNotFoundText(m_request.attachmentId())));
    // The message is fetched before the attachment is deleted; it may be null, and that is checked
    // below.
    TextMessage textMessage = textMessages->textMessageByTextMessageId(stored.textMessageId());
    attachments->deleteAttachment(stored.attachmentId());
    // Asks whether this user could delete the message by building a delete request with request id
    // 0 purely for the check; it is never sent.
    const Permission mayDeleteMessage
        = PermissionChecker(userId(), engine)
              .checkPermission(DeleteTextMessageRequest(0, textMessage.textMessageId()));
    // Counted after the delete, so the removed attachment no longer counts: the message's last
    // file leaves the list empty.
    const bool hasAttachmentsLeft
        = !attachments->attachmentsByTextMessageId(textMessage.textMessageId()).isEmpty();
    // With no message left there is nothing to mark, and the answer is still no error.
    if (!textMessage.isNull()) {
        if (textMessage.text().isEmpty() && !hasAttachmentsLeft && mayDeleteMessage.isGranted()) {
            // A message that only carried files goes with its last one.
            textMessages->deleteTextMessage(textMessage.textMessageId());
        } else {
            textMessage.markAsModifiedBy(userId());
            textMessages->updateTextMessage(textMessage);
        }
    }
    return new DeleteAttachmentResponse(m_request.requestId(), ResponseError());
}

Response* MoveAttachmentToAnotherTextMessageRequestHandler::handle()
{
    // No existence or permission check happens here, and the answer always carries no error.
    server()->engine()->attachmentEngine()->moveAttachmentToAnotherTextMessage(
        m_request.attachmentIdToBeMoved(), m_request.textMessageIdToMoveInto());
    return new MoveAttachmentToAnotherTextMessageResponse(m_request.requestId(), ResponseError());
}

Response* AttachmentsRequestHandler::handle()
{
    // Returns whatever the engine finds for the given ids.
    return new AttachmentsResponse(m_request.requestId(),
        server()->engine()->attachmentEngine()->attachmentsByAttachmentIds(m_request.attachmentIds()));
}

Response* AttachmentIdToLastModifiedRequestHandler::handle()
{
    Engine* engine = server()->engine();
    // Ids and times of a room the requester cannot read tell what happens
    // there; he gets the map of a room without attachments.
    const bool mayRead
        = ReadRoomContentPermissionWatcher(m_request.roomId(), userId(), engine).permission().isGranted();
    // A refused reader gets an empty map together with the room and range he asked for.
    const EntityIdToLastModifiedMap map = mayRead
        ? engine->attachmentEngine()->attachmentIdToLastModifiedMapInRange(
            m_request.roomId(), m_request.attachmentIdRange())
        : EntityIdToLastModifiedMap();
    return new AttachmentIdToLastModifiedResponse(
        m_request.requestId(), m_request.roomId(), m_request.attachmentIdRange(), map);
}

Response* AttachmentPagesRequestHandler::handle()
{
    // Cut as the summary checksums are, so both compare like with like.
    const qint32 pageSize
        = client_server_protocol_impl::SyncMessageForms::boundedPageSize(m_request.attachmentsPerPage());
    return new AttachmentPagesResponse(m_request.requestId(), m_request.roomId(),
        server()->engine()->attachmentEngine()->attachmentPages(m_request.roomId(), pageSize));
}

Response* AttachmentSummaryChecksumsRequestHandler::handle()
{
    Engine* engine = server()->engine();
    const qint32 pageSize
        = client_server_protocol_impl::SyncMessageForms::boundedPageSize(m_request.attachmentsPerPage());
    QMap<qint64, QByteArray> checksums;
    // One checksum for each room the user belongs to, keyed by room id.
    for (const qint64 roomId : engine->userToRoomRelationEngine()->roomIdsOfUser(userId()))
        checksums.insert(roomId, engine->attachmentEngine()->attachmentSummaryChecksum(roomId, pageSize));
    return new AttachmentSummaryChecksumsResponse(m_request.requestId(), checksums);
}

// ---------------------------------------------------------------- content

Response* AppendAttachmentChunkRequestHandler::handle()
{
    const qint64 attachmentId = m_request.attachmentId();
    const Attachment attachment
        = server()->engine()->attachmentEngine()->attachmentByAttachmentId(attachmentId);
    // The checks run in order: missing attachment, then a wrong state, then the storage's own
    // result for the write.
    AppendAttachmentChunkError error = AppendAttachmentChunkError::Ok;
    if (attachment.isNull()) {
        error = AppendAttachmentChunkError::AttachmentNotFoundByAttachmentIdError;
    } else if (attachment.attachmentState() != AttachmentState::UploadFromClientToServerInProgress) {
        error = AppendAttachmentChunkError::WrongAttachmentStateError;
    } else {
        // The declared file size goes along with the offset and data, and the storage's error code
        // becomes the answer as it is.
        error = AttachmentFileStorage::instance(server())->appendAttachmentChunk(
            attachmentId, m_request.chunkOffset(), m_request.chunkData(), attachment.fileSize());
    }
    return new AppendAttachmentChunkResponse(m_request.requestId(), attachmentId, error);
}

Response* AttachmentChunkRequestHandler::handle()
{
    const qint64 offset = m_request.dataChunkOffset();
    const qint32 length = m_request.dataChunkLength();
    QByteArray data;
    // The store reads no more than the file holds; the frame bound is ours.
    if (offset < 0 || length < 0
        || !AttachmentFileStorage::instance(server())->readAttachmentChunk(
            m_request.attachmentId(), offset, qMin(length, MaxDataChunkLength), &data))
        return new AttachmentChunkResponse(m_request.requestId(),
            ResponseError(QStringLiteral("Cannot read attachment chunk")), m_request.attachmentId(), offset,
            QByteArray());
    return new AttachmentChunkResponse(
        m_request.requestId(), ResponseError(), m_request.attachmentId(), offset, data);
}

Response* AttachmentThumbnailRequestHandler::handle()
{
    QByteArray thumbnail;
    // A failed read answers with an error and empty data for the same attachment id.
    if (!AttachmentFileStorage::instance(server())->readAttachmentThumbnailFile(
            m_request.attachmentId(), &thumbnail))
        return new AttachmentThumbnailResponse(m_request.requestId(),
            ResponseError(QStringLiteral("Cannot read attachment thumbnail")), m_request.attachmentId(),
            QByteArray());
    return new AttachmentThumbnailResponse(
        m_request.requestId(), ResponseError(), m_request.attachmentId(), thumbnail);
}

Response* SetAttachmentThumbnailRequestHandler::handle()
{
    AttachmentEngine* attachments = server()->engine()->attachmentEngine();
    const Attachment stored = attachments->attachmentByAttachmentId(m_request.attachmentId());
    // A missing attachment is only logged; the response carries no error.
    if (stored.isNull()) {
        qCritical().noquote() << Engine::attachmentNotFoundText(m_request.attachmentId());
        return new SetAttachmentThumbnailResponse(m_request.requestId(), ResponseError());
    }
    // The file is written before the record changes, so a failed write leaves hasThumbnail as it
    // was.
    if (!AttachmentFileStorage::instance(server())->writeAttachmentThumbnailFile(
            m_request.attachmentId(), m_request.thumbnailImageData())) {
        const QString text = QStringLiteral("Cannot set attachment thumbnail");
        qCritical().noquote() << text;
        // A client told it worked would show a thumbnail nobody can read.
        return new SetAttachmentThumbnailResponse(m_request.requestId(), ResponseError(text));
    }
    // Only the thumbnail flag changes; the state, checksum and name are carried over.
    AttachmentProperties properties = stored.properties();
    properties.setHasThumbnail(true);
    attachments->updateAttachment(changedAttachment(
        stored, stored.attachmentState(), stored.fileChecksum(), stored.fileName(), properties));
    return new SetAttachmentThumbnailResponse(m_request.requestId(), ResponseError());
}

} // namespace network_message_processor_impl
