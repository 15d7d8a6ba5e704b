/*
 * Decides the text message rules: sending, creating issues and meetings, changing, deleting,
 * setting issue properties and reacting. Most answers come from effectiveRoomPermissions for the
 * requester and room, picked by thread kind, after existence and membership checks. Sending an
 * issue or meeting, and changing a message's type, first build temporary CreateIssues or
 * CreateMeetings watchers through permissionOf and return their refusal unchanged. Changing and
 * deleting share editOrDeletePermission, and the issue-property rule reuses the whole change rule.
 */
#include "TextMessagePermissionWatchers.h"

#include "EffectivePermissions.h"
#include "TextMessageEngine.h"
#include "UserToRoomRelationEngine.h"
#include "WatcherRules.h"
#include "text_message/TextMessage.h"

using namespace permission_watchers_impl;

namespace {

// The one rule of changing and deleting an existing message, after the
// checks that come before it: an active administrator or a moderator of the
// message's room may; its author by canEditOrDeleteOwnTextMessages of the
// message's thread kind; nobody else.
Permission editOrDeletePermission(
    const PermissionWatcher& watcher, bool isModerator, const TextMessage& message)
{
    // The flag covers active administrators as well as room moderators, since both callers pass
    // either one.
    if (isModerator) {
        return Permission::granted();
    }
    // The author's right depends on the thread kind of the stored message itself, not on any
    // request input.
    if (message.userId() == watcher.requesterUserId()) {
        return decidedBy(
            effectiveRoomPermissions(watcher.requesterUserId(), message.roomId(), watcher.engine())
                .canEditOrDeleteOwnTextMessages(message.isInDiscussion()));
    }
    return Permission::denied(QStringLiteral("Requester is not the owner of this text message"));
}

} // namespace

// ---- CreateTextMessagePermissionWatcher

CreateTextMessagePermissionWatcher::CreateTextMessagePermissionWatcher(
    qint64 roomId, bool isInDiscussion, qint64 requesterUserId, Engine* engine, QObject* parent)
    : CreateTextMessagePermissionWatcher(
        roomId, isInDiscussion, TextMessageType::Regular, requesterUserId, engine, parent)
{
}

// This is the main constructor; the other one delegates here with the Regular type, so only this
// one computes.
CreateTextMessagePermissionWatcher::CreateTextMessagePermissionWatcher(qint64 roomId, bool isInDiscussion,
    TextMessageType textMessageType, qint64 requesterUserId, Engine* engine, QObject* parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_roomId(roomId)
    , m_isInDiscussion(isInDiscussion)
    , m_textMessageType(textMessageType)
{
    updatePermission();
}

PermissionWatcher* CreateTextMessagePermissionWatcher::clone(QObject* parent) const
{
    return new CreateTextMessagePermissionWatcher(
        m_roomId, m_isInDiscussion, m_textMessageType, requesterUserId(), engine(), parent);
}

Permission CreateTextMessagePermissionWatcher::determinePermission() const
{
    // An issue or meeting needs its creation right first, and that sub-answer's refusal is
    // returned with its own explanation. The sending right is still required afterwards; Regular
    // messages need only the sending right.
    if (m_textMessageType == TextMessageType::Issue) {
        const Permission permission = permissionOf<CreateIssuesPermissionWatcher>(m_roomId);
        if (!permission.isGranted()) {
            return permission;
        }
    } else if (m_textMessageType == TextMessageType::Meeting) {
        const Permission permission
            = permissionOf<CreateMeetingsPermissionWatcher>(m_roomId, m_isInDiscussion);
        if (!permission.isGranted()) {
            return permission;
        }
    }
    // The sending right is looked up for the given thread kind, main thread or discussion.
    return decidedBy(effectiveRoomPermissions(requesterUserId(), m_roomId, engine())
                         .canSendTextMessages(m_isInDiscussion));
}

// ---- CreateIssuesPermissionWatcher

CreateIssuesPermissionWatcher::CreateIssuesPermissionWatcher(
    qint64 roomId, qint64 requesterUserId, Engine* engine, QObject* parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_roomId(roomId)
{
    updatePermission();
}

PermissionWatcher* CreateIssuesPermissionWatcher::clone(QObject* parent) const
{
    return new CreateIssuesPermissionWatcher(m_roomId, requesterUserId(), engine(), parent);
}

Permission CreateIssuesPermissionWatcher::determinePermission() const
{
    return decidedBy(effectiveRoomPermissions(requesterUserId(), m_roomId, engine()).canCreateIssues());
}

// ---- CreateMeetingsPermissionWatcher

CreateMeetingsPermissionWatcher::CreateMeetingsPermissionWatcher(
    qint64 roomId, bool isInDiscussion, qint64 requesterUserId, Engine* engine, QObject* parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_roomId(roomId)
    , m_isInDiscussion(isInDiscussion)
{
    updatePermission();
}

PermissionWatcher* CreateMeetingsPermissionWatcher::clone(QObject* parent) const
{
    return new CreateMeetingsPermissionWatcher(
        m_roomId, m_isInDiscussion, requesterUserId(), engine(), parent);
}

Permission CreateMeetingsPermissionWatcher::determinePermission() const
{
    // Discussion threads refuse meetings before any permission is read.
    if (m_isInDiscussion) {
        return Permission::denied(QStringLiteral("Creating meetings in discussion is forbidden"));
    }
    return decidedBy(effectiveRoomPermissions(requesterUserId(), m_roomId, engine()).canCreateMeetings());
}

// ---- UpdateTextMessagePermissionWatcher

UpdateTextMessagePermissionWatcher::UpdateTextMessagePermissionWatcher(
    qint64 textMessageId, qint64 requesterUserId, Engine* engine, QObject* parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_textMessageId(textMessageId)
{
    updatePermission();
}

// This builds the type-change variant: m_newTextMessageType is set only here, and the other
// constructor leaves it empty.
UpdateTextMessagePermissionWatcher::UpdateTextMessagePermissionWatcher(qint64 textMessageId,
    TextMessageType newTextMessageType, qint64 requesterUserId, Engine* engine, QObject* parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_textMessageId(textMessageId)
    , m_newTextMessageType(newTextMessageType)
{
    updatePermission();
}

PermissionWatcher* UpdateTextMessagePermissionWatcher::clone(QObject* parent) const
{
    // The clone keeps whether a new type was given, so a plain edit watcher stays a plain edit.
    if (m_newTextMessageType) {
        return new UpdateTextMessagePermissionWatcher(
            m_textMessageId, *m_newTextMessageType, requesterUserId(), engine(), parent);
    }
    return new UpdateTextMessagePermissionWatcher(m_textMessageId, requesterUserId(), engine(), parent);
}

Permission UpdateTextMessagePermissionWatcher::determinePermission() const
{
    const TextMessage message = engine()->textMessageEngine()->textMessageByTextMessageId(m_textMessageId);
    if (message.isNull()) {
        return Permission::notFound(Engine::textMessageNotFoundText(m_textMessageId));
    }
    // A type change adds checks before the edit rule. The same type is refused, and an issue or
    // meeting target needs its creation right in the message's own room and thread; any other
    // target type adds no check.
    if (m_newTextMessageType) {
        const TextMessageType newType = *m_newTextMessageType;
        if (newType == message.textMessageType()) {
            return Permission::denied(
                QStringLiteral("Text message is already has the same text message type"));
        }
        if (newType == TextMessageType::Issue) {
            const Permission permission = permissionOf<CreateIssuesPermissionWatcher>(message.roomId());
            if (!permission.isGranted()) {
                return permission;
            }
        } else if (newType == TextMessageType::Meeting) {
            const Permission permission
                = permissionOf<CreateMeetingsPermissionWatcher>(message.roomId(), message.isInDiscussion());
            if (!permission.isGranted()) {
                return permission;
            }
        }
    }
    // isActiveAdmin runs first, so for an active administrator the short-circuit skips
    // isRoomModerator and its critical log for a non-member room.
    return editOrDeletePermission(*this, isActiveAdmin() || isRoomModerator(message.roomId()), message);
}

// ---- DeleteTextMessagePermissionWatcher

DeleteTextMessagePermissionWatcher::DeleteTextMessagePermissionWatcher(
    qint64 textMessageId, qint64 requesterUserId, Engine* engine, QObject* parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_textMessageId(textMessageId)
{
    updatePermission();
}

PermissionWatcher* DeleteTextMessagePermissionWatcher::clone(QObject* parent) const
{
    return new DeleteTextMessagePermissionWatcher(m_textMessageId, requesterUserId(), engine(), parent);
}

Permission DeleteTextMessagePermissionWatcher::determinePermission() const
{
    const TextMessage message = engine()->textMessageEngine()->textMessageByTextMessageId(m_textMessageId);
    if (message.isNull()) {
        return Permission::notFound(Engine::textMessageNotFoundText(m_textMessageId));
    }
    // Deleting uses the same rule as a plain edit, with no type checks.
    return editOrDeletePermission(*this, isActiveAdmin() || isRoomModerator(message.roomId()), message);
}

// ---- SetIssuePropertyPermissionWatcher

SetIssuePropertyPermissionWatcher::SetIssuePropertyPermissionWatcher(
    qint64 textMessageId, qint64 requesterUserId, Engine* engine, QObject* parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_textMessageId(textMessageId)
{
    updatePermission();
}

PermissionWatcher* SetIssuePropertyPermissionWatcher::clone(QObject* parent) const
{
    return new SetIssuePropertyPermissionWatcher(m_textMessageId, requesterUserId(), engine(), parent);
}

Permission SetIssuePropertyPermissionWatcher::determinePermission() const
{
    const TextMessage message = engine()->textMessageEngine()->textMessageByTextMessageId(m_textMessageId);
    if (message.isNull()) {
        return Permission::notFound(Engine::textMessageNotFoundText(m_textMessageId));
    }
    // An unknown requester is refused with the engine's user lookup text; inactivity is not
    // checked here.
    if (requester().isNull()) {
        return Permission::denied(Engine::userNotFoundText(requesterUserId()));
    }
    if (engine()
            ->userToRoomRelationEngine()
            ->userToRoomRelation(requesterUserId(), message.roomId())
            .isNull()) {
        return Permission::denied(
            Engine::userToRoomRelationNotFoundText(requesterUserId(), message.roomId()));
    }
    // Anyone allowed to edit the message may set its properties, issue or not. The watcher is
    // built without a new type, so this is the plain edit rule.
    if (permissionOf<UpdateTextMessagePermissionWatcher>(m_textMessageId).isGranted()) {
        return Permission::granted();
    }
    // Past this point only issues go on, for requesters who may not edit the message.
    if (message.textMessageType() != TextMessageType::Issue) {
        return Permission::denied(QStringLiteral("Issue expected"));
    }
    // A plain search: stored lists are ascending, but one that is not must
    // not hide an assignee.
    if (message.userId() == requesterUserId()
        || message.properties().issueAssignees().contains(requesterUserId())) {
        return Permission::granted();
    }
    // Neither author nor assignee: the room's canChangePropertiesOfUnrelatedIssues setting
    // decides.
    return decidedBy(effectiveRoomPermissions(requesterUserId(), message.roomId(), engine())
                         .canChangePropertiesOfUnrelatedIssues());
}

// ---- ReactToTextMessagePermissionWatcher

ReactToTextMessagePermissionWatcher::ReactToTextMessagePermissionWatcher(
    qint64 textMessageId, qint64 requesterUserId, Engine* engine, QObject* parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_textMessageId(textMessageId)
{
    updatePermission();
}

PermissionWatcher* ReactToTextMessagePermissionWatcher::clone(QObject* parent) const
{
    return new ReactToTextMessagePermissionWatcher(m_textMessageId, requesterUserId(), engine(), parent);
}

Permission ReactToTextMessagePermissionWatcher::determinePermission() const
{
    const TextMessage message = engine()->textMessageEngine()->textMessageByTextMessageId(m_textMessageId);
    if (message.isNull()) {
        return Permission::notFound(Engine::textMessageNotFoundText(m_textMessageId));
    }
    // Unlike the issue-property rule, reacting also refuses inactive requesters.
    if (const std::optional<Permission> refusal = refuseMissingOrInactive(requester(), requesterUserId())) {
        return *refusal;
    }
    if (engine()
            ->userToRoomRelationEngine()
            ->userToRoomRelation(requesterUserId(), message.roomId())
            .isNull()) {
        return Permission::denied(
            Engine::userToRoomRelationNotFoundText(requesterUserId(), message.roomId()));
    }
    const RoomPermissions permissions
        = effectiveRoomPermissions(requesterUserId(), message.roomId(), engine());
    // One lookup serves both thread kinds; the message's own thread picks which right applies.
    return decidedBy(message.isInDiscussion() ? permissions.canReactToTextMessagesWithEmojiInDiscussion()
                                              : permissions.canReactToTextMessagesWithEmojiInMainThread());
}
