/*
 * Decides whether the requester may create, upload, read, rename, delete or move attachments,
 * reading attachments, messages and memberships through the engine at each evaluation. Each
 * constructor stores its inputs and then calls updatePermission, and clone builds an equal watcher
 * under a new parent. A missing attachment or message named by the request gives notFound; missing
 * membership or ownership gives a denial. Otherwise the answer comes from effective room
 * permissions, or from other watchers' verdicts through permissionOf. The move watcher only
 * combines two of the other answers.
 */
#include "AttachmentPermissionWatchers.h"

#include "AttachmentEngine.h"
#include "EffectivePermissions.h"
#include "TextMessageEngine.h"
#include "TextMessagePermissionWatchers.h"
#include "UserToRoomRelationEngine.h"
#include "WatcherRules.h"
#include "attachment/Attachment.h"
#include "text_message/TextMessage.h"

using namespace permission_watchers_impl;

namespace {

// Shared refusal text for upload and rename-or-delete when the requester neither wrote the message
// nor is an active admin or moderator; it is converted from Latin-1 at each use.
const char* const kNotTheOwnerOfThisAttachment = "The requester user is not the owner of this attachment";

} // namespace

// ---- CreateAttachmentWithNewTextMessagePermissionWatcher

CreateAttachmentWithNewTextMessagePermissionWatcher::CreateAttachmentWithNewTextMessagePermissionWatcher(
    qint64 roomId, bool isInDiscussion, qint64 requesterUserId, Engine* engine, QObject* parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_roomId(roomId)
    , m_isInDiscussion(isInDiscussion)
{
    // Runs in the final class's constructor, after m_roomId and m_isInDiscussion are set, so the
    // evaluation sees this class's own inputs.
    updatePermission();
}

// The clone gets the same inputs, requester and engine under a new parent, and computes its own
// permission in its constructor.
PermissionWatcher* CreateAttachmentWithNewTextMessagePermissionWatcher::clone(QObject* parent) const
{
    return new CreateAttachmentWithNewTextMessagePermissionWatcher(
        m_roomId, m_isInDiscussion, requesterUserId(), engine(), parent);
}

Permission CreateAttachmentWithNewTextMessagePermissionWatcher::determinePermission() const
{
    // Membership is tested first so that a non-member's refusal names the missing relation, rather
    // than coming from the all-denied effective set.
    if (engine()->userToRoomRelationEngine()->userToRoomRelation(requesterUserId(), m_roomId).isNull()) {
        return Permission::denied(Engine::userToRoomRelationNotFoundText(requesterUserId(), m_roomId));
    }
    // isInDiscussion picks which of the two file permissions counts. An active admin who is a
    // member gets an all-granted set from effectiveRoomPermissions, so no separate admin test is
    // needed.
    return decidedBy(effectiveRoomPermissions(requesterUserId(), m_roomId, engine())
                         .canSendFilesIntoRoom(m_isInDiscussion));
}

// ---- CreateAttachmentForExistingTextMessagePermissionWatcher

CreateAttachmentForExistingTextMessagePermissionWatcher::
    CreateAttachmentForExistingTextMessagePermissionWatcher(
        qint64 textMessageId, qint64 requesterUserId, Engine* engine, QObject* parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_textMessageId(textMessageId)
{
    updatePermission();
}

PermissionWatcher* CreateAttachmentForExistingTextMessagePermissionWatcher::clone(QObject* parent) const
{
    return new CreateAttachmentForExistingTextMessagePermissionWatcher(
        m_textMessageId, requesterUserId(), engine(), parent);
}

// The order of checks matters. The message must exist, or the answer is notFound, and the
// requester must belong to its room. Admins and moderators then pass. Only the author goes
// further, and he needs both the update right on the message and the own-messages file permission
// of its thread kind.
Permission CreateAttachmentForExistingTextMessagePermissionWatcher::determinePermission() const
{
    const TextMessage message = engine()->textMessageEngine()->textMessageByTextMessageId(m_textMessageId);
    if (message.isNull()) {
        return Permission::notFound(Engine::textMessageNotFoundText(m_textMessageId));
    }
    if (engine()
            ->userToRoomRelationEngine()
            ->userToRoomRelation(requesterUserId(), message.roomId())
            .isNull()) {
        return Permission::denied(
            Engine::userToRoomRelationNotFoundText(requesterUserId(), message.roomId()));
    }
    if (isActiveAdmin() || isRoomModerator(message.roomId())) {
        return Permission::granted();
    }
    if (message.userId() != requesterUserId()) {
        return Permission::denied(QStringLiteral("Requester is not the owner of this text message"));
    }
    // This reuses the update watcher's full verdict for the same message, so any rule that blocks
    // editing also blocks adding a file; that watcher's explanation is replaced by this one.
    if (!permissionOf<UpdateTextMessagePermissionWatcher>(m_textMessageId).isGranted()) {
        return Permission::denied(QStringLiteral("Since there is no permission to update a text message, "
                                                 "there is no permission to add an attachment to it."));
    }
    return decidedBy(effectiveRoomPermissions(requesterUserId(), message.roomId(), engine())
                         .canAttachOrDeleteFilesInOwnTextMessages(message.isInDiscussion()));
}

// ---- UploadAttachmentPermissionWatcher

UploadAttachmentPermissionWatcher::UploadAttachmentPermissionWatcher(
    qint64 attachmentId, qint64 requesterUserId, Engine* engine, QObject* parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_attachmentId(attachmentId)
{
    updatePermission();
}

PermissionWatcher* UploadAttachmentPermissionWatcher::clone(QObject* parent) const
{
    return new UploadAttachmentPermissionWatcher(m_attachmentId, requesterUserId(), engine(), parent);
}

// Unlike rename or delete, the room's file permissions are tested before the admin and moderator
// shortcut, so a moderator whose effective set grants neither file permission is refused. Example:
// an author with canSendFilesIntoRoom Granted but the own-files permission Denied passes the first
// test and is granted as owner.
Permission UploadAttachmentPermissionWatcher::determinePermission() const
{
    const Attachment attachment = engine()->attachmentEngine()->attachmentByAttachmentId(m_attachmentId);
    if (attachment.isNull()) {
        return Permission::notFound(Engine::attachmentNotFoundText(m_attachmentId));
    }
    const TextMessage message
        = engine()->textMessageEngine()->textMessageByTextMessageId(attachment.textMessageId());
    if (message.isNull()) {
        return Permission::notFound(Engine::textMessageNotFoundText(attachment.textMessageId()));
    }
    const RoomPermissions effective
        = effectiveRoomPermissions(requesterUserId(), attachment.roomId(), engine());
    const bool isInDiscussion = message.isInDiscussion();
    // Either file permission is enough. A non-member has an all-denied set and stops here with a
    // refusal that carries no explanation.
    if (effective.canAttachOrDeleteFilesInOwnTextMessages(isInDiscussion) != PermissionState::Granted
        && effective.canSendFilesIntoRoom(isInDiscussion) != PermissionState::Granted) {
        return Permission::denied();
    }
    // The file belongs to the message's author: a file permission in the
    // room is no right to write into someone else's upload.
    if (message.userId() == requesterUserId() || isActiveAdmin() || isRoomModerator(message.roomId())) {
        return Permission::granted();
    }
    return Permission::denied(QString::fromLatin1(kNotTheOwnerOfThisAttachment));
}

// ---- DownloadAttachmentPermissionWatcher

DownloadAttachmentPermissionWatcher::DownloadAttachmentPermissionWatcher(
    const QList<qint64>& attachmentIds, qint64 requesterUserId, Engine* engine, QObject* parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_attachmentIds(attachmentIds)
{
    updatePermission();
}

// The single-id form delegates to the list form with a one-element list, so both cases follow one
// rule.
DownloadAttachmentPermissionWatcher::DownloadAttachmentPermissionWatcher(
    qint64 attachmentId, qint64 requesterUserId, Engine* engine, QObject* parent)
    : DownloadAttachmentPermissionWatcher(QList<qint64> { attachmentId }, requesterUserId, engine, parent)
{
}

PermissionWatcher* DownloadAttachmentPermissionWatcher::clone(QObject* parent) const
{
    return new DownloadAttachmentPermissionWatcher(m_attachmentIds, requesterUserId(), engine(), parent);
}

// Attachments are checked in list order, stopping at the first failure. Example: for ids {5, 9},
// where 5 is in a room the requester joined and 9 does not exist, the answer is notFound for 9.
// Only membership is required; ownership and file permissions play no part.
Permission DownloadAttachmentPermissionWatcher::determinePermission() const
{
    for (const qint64 attachmentId : m_attachmentIds) {
        const Attachment attachment = engine()->attachmentEngine()->attachmentByAttachmentId(attachmentId);
        if (attachment.isNull()) {
            return Permission::notFound(Engine::attachmentNotFoundText(attachmentId));
        }
        if (engine()
                ->userToRoomRelationEngine()
                ->userToRoomRelation(requesterUserId(), attachment.roomId())
                .isNull()) {
            return Permission::denied(
                Engine::userToRoomRelationNotFoundText(requesterUserId(), attachment.roomId()));
        }
    }
    return Permission::granted();
}

// ---- RenameOrDeleteAttachmentPermissionWatcher

RenameOrDeleteAttachmentPermissionWatcher::RenameOrDeleteAttachmentPermissionWatcher(
    qint64 attachmentId, qint64 requesterUserId, Engine* engine, QObject* parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_attachmentId(attachmentId)
{
    updatePermission();
}

PermissionWatcher* RenameOrDeleteAttachmentPermissionWatcher::clone(QObject* parent) const
{
    return new RenameOrDeleteAttachmentPermissionWatcher(m_attachmentId, requesterUserId(), engine(), parent);
}

// Admins and moderators are granted before any room permission is read. The author is bound by the
// own-messages file permission of his message's thread kind, and an author who is no longer a
// member reads the all-denied set. Anyone else is refused.
Permission RenameOrDeleteAttachmentPermissionWatcher::determinePermission() const
{
    const Attachment attachment = engine()->attachmentEngine()->attachmentByAttachmentId(m_attachmentId);
    if (attachment.isNull()) {
        return Permission::notFound(Engine::attachmentNotFoundText(m_attachmentId));
    }
    const TextMessage message
        = engine()->textMessageEngine()->textMessageByTextMessageId(attachment.textMessageId());
    if (message.isNull()) {
        return Permission::notFound(Engine::textMessageNotFoundText(attachment.textMessageId()));
    }
    if (isActiveAdmin() || isRoomModerator(message.roomId())) {
        return Permission::granted();
    }
    if (message.userId() == requesterUserId()) {
        return decidedBy(effectiveRoomPermissions(requesterUserId(), attachment.roomId(), engine())
                             .canAttachOrDeleteFilesInOwnTextMessages(message.isInDiscussion()));
    }
    return Permission::denied(QString::fromLatin1(kNotTheOwnerOfThisAttachment));
}

// ---- MoveAttachmentToAnotherTextMessagePermissionWatcher

MoveAttachmentToAnotherTextMessagePermissionWatcher::MoveAttachmentToAnotherTextMessagePermissionWatcher(
    qint64 attachmentId, qint64 targetTextMessageId, qint64 requesterUserId, Engine* engine, QObject* parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_attachmentId(attachmentId)
    , m_targetTextMessageId(targetTextMessageId)
{
    updatePermission();
}

PermissionWatcher* MoveAttachmentToAnotherTextMessagePermissionWatcher::clone(QObject* parent) const
{
    return new MoveAttachmentToAnotherTextMessagePermissionWatcher(
        m_attachmentId, m_targetTextMessageId, requesterUserId(), engine(), parent);
}

// Rename-or-delete on the attachment stands for taking it off its message, and create-for-existing
// on the target stands for adding it there. && skips the target check when the first is refused,
// and any refusal, notFound included, becomes a bare denial.
Permission MoveAttachmentToAnotherTextMessagePermissionWatcher::determinePermission() const
{
    if (permissionOf<RenameOrDeleteAttachmentPermissionWatcher>(m_attachmentId).isGranted()
        && permissionOf<CreateAttachmentForExistingTextMessagePermissionWatcher>(m_targetTextMessageId)
               .isGranted()) {
        return Permission::granted();
    }
    return Permission::denied();
}
