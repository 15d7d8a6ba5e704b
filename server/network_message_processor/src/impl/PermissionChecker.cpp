/*
 * Decides, per incoming message, whether the logged-in requester may send it, and returns a
 * Permission that is always set. checkPermission switches on the message type and sorts each type
 * into one of these outcomes: granted outright, judged by room membership, judged by
 * AdminActionPermissionWatcher, judged by one engine watcher fed with ids taken from the message,
 * or judged by a helper that reads stored messages, users or attachments first. The only state is
 * the requester id and the engine pointer, both fixed at construction. Every lookup goes to the
 * engine at call time, so two calls on the same message can disagree if the domain changed between
 * them.
 */
#include "PermissionChecker.h"

#include "AttachmentChecksumCalculationProgressBroadcast.h"
#include "AttachmentEngine.h"
#include "Engine.h"
#include "KeyFrameForScreenSharingRequiredRequest.h"
#include "NotifyScreenSharingFinishedCommand.h"
#include "PermissionWatchers.h"
#include "TextMessageEngine.h"
#include "TypingStateBroadcast.h"
#include "UserEngine.h"
#include "UserToRoomRelationEngine.h"
#include "impl/NetworkMessageClasses.h"

#include <QDateTime>
#include <QDebug>

namespace network_message_processor_impl {

using namespace client_server_protocol;

namespace {

// Below this age a text message with text still takes attachments as a new
// message does: the client posts the text first and its files right after.
constexpr qint64 kNewTextMessageAgeMillis = 15000;

// Downcasts without a runtime check, so a caller must only use it inside the case that matched the
// message's type; pairing a case with the wrong request class reads the wrong object.
template <typename MessageClass> const MessageClass& as(const NetworkMessage& message)
{
    return static_cast<const MessageClass&>(message);
}

} // namespace

// Both values are stored as given; the engine is dereferenced on most checks, so it must outlive
// the checker.
PermissionChecker::PermissionChecker(qint64 requesterUserId, Engine* engine)
    : m_requesterUserId(requesterUserId)
    , m_engine(engine)
{
}

// Builds a temporary watcher whose constructor gets the message's inputs first, then the requester
// id, the engine and a null last argument, and returns its permission once. The watcher is
// destroyed on return, so nothing keeps watching after the decision. Each Watcher type must have a
// constructor with exactly this argument order.
template <typename Watcher, typename... Inputs>
Permission PermissionChecker::watcherPermission(const Inputs&... inputs) const
{
    const Watcher watcher(inputs..., m_requesterUserId, m_engine, nullptr);
    return watcher.permission();
}

Permission PermissionChecker::checkPermission(const NetworkMessage& message) const
{
    // Every type must appear in one of the groups below; a type added to the protocol but not
    // listed here falls to the default and is refused, so adding a message means adding its case.
    switch (message.type().value()) {
    // Always granted.
    case NetworkMessageType::SetUserSessionSettingsRequest:
    case NetworkMessageType::PresenceStatusesRequest:
    case NetworkMessageType::UserPicturesChecksumRequest:
    case NetworkMessageType::UserPictureRequest:
    case NetworkMessageType::CameraSnapshotBroadcast:
    case NetworkMessageType::TextMessageSummaryChecksumsRequest:
    case NetworkMessageType::TextMessagePagesRequest:
    case NetworkMessageType::TextMessageIdToLastModifiedRequest:
    case NetworkMessageType::AttachmentSummaryChecksumsRequest:
    // These two always get their answer; their handlers answer a requester
    // who may not read the room or the attachment as if there were nothing.
    case NetworkMessageType::AttachmentIdToLastModifiedRequest:
    case NetworkMessageType::AttachmentFileInfoRequest:
    case NetworkMessageType::UsersToRoomsChartRequest:
    case NetworkMessageType::RoomsByRoomIdsRequest:
    case NetworkMessageType::UsersByUserIdsRequest:
    case NetworkMessageType::TextMessagesRequest:
    case NetworkMessageType::UserIntercomSummariesRequest:
    case NetworkMessageType::PingScoresRequest:
    case NetworkMessageType::PingTimesRequest:
    case NetworkMessageType::LogoutRequest:
    case NetworkMessageType::TransmitSvcVideoFrameRequest:
    case NetworkMessageType::SvcVideoFrameEventConfirmationCommand:
    case NetworkMessageType::RemoteUserInputEvent:
    case NetworkMessageType::UserThumbnailsRequest:
    case NetworkMessageType::IsUserNameAvailableRequest:
    case NetworkMessageType::EndCallRequest:
    case NetworkMessageType::AcceptCallRequest:
    case NetworkMessageType::SetVoIPDeviceTokenRequest:
    case NetworkMessageType::SetTextMessagesReadTimestampsRequest:
    case NetworkMessageType::SetPushNotificationEncryptionKeyRequest:
    case NetworkMessageType::BasicGlobalPermissionsRequest:
    case NetworkMessageType::SendInviteRequest:
    case NetworkMessageType::AcceptInviteRequest:
    case NetworkMessageType::DeclineInviteRequest:
    case NetworkMessageType::SetRemoteControlEnabledRequest:
    case NetworkMessageType::SetIdleStateRequest:
    case NetworkMessageType::SetPresenceStatusRequest:
    case NetworkMessageType::SetUserIntercomSummaryRequest:
    case NetworkMessageType::DeleteUserSessionRequest:
    case NetworkMessageType::BasicPublicRoomPermissionsRequest:
    case NetworkMessageType::BasicPrivateRoomPermissionsRequest:
    case NetworkMessageType::TransmitVideoFrameRequest:
        // Returned without any engine lookup, so these types are allowed for any logged-in
        // requester whatever the room or user ids they carry.
        return Permission::granted();

    // The relays that reach a room: members only.
    case NetworkMessageType::AttachmentChecksumCalculationProgressBroadcast:
        return checksumProgressPermission(message);
    case NetworkMessageType::TypingStateBroadcast:
        return typingStatePermission(message);
    case NetworkMessageType::NotifyScreenSharingFinishedCommand:
        return screenSharingFinishedPermission(message);
    // Asks a publisher for key frames of a room's sharing: only a member
    // watches it, so only a member may make him send them.
    case NetworkMessageType::KeyFrameForScreenSharingRequiredRequest:
        // Only the existence of the requester's relation to the named room is checked, not any
        // permission inside the room.
        return roomMembershipPermission(as<KeyFrameForScreenSharingRequiredRequest>(message).roomId());

    // Administrator actions.
    case NetworkMessageType::CreateUserRequest:
    case NetworkMessageType::SetUserNameRequest:
    case NetworkMessageType::ServerHealthRequest:
    case NetworkMessageType::SimulateServerCrashRequest:
    case NetworkMessageType::SetBasicGlobalPermissionsRequest:
    case NetworkMessageType::ServerCrashReportsRequest:
    case NetworkMessageType::DeleteServerCrashReportsRequest:
    case NetworkMessageType::SetBasicPublicRoomPermissionsRequest:
    case NetworkMessageType::SetPersonalGlobalPermissionsRequest:
    case NetworkMessageType::ForceUserToChangeItsPasswordRequest:
    case NetworkMessageType::SetBasicPrivateRoomPermissionsRequest:
    case NetworkMessageType::DirectoryServerOptionsRequest:
    case NetworkMessageType::SetDirectoryServerOptionsRequest:
    case NetworkMessageType::ServerSslOptionsRequest:
    case NetworkMessageType::SetServerSslOptionsRequest:
    case NetworkMessageType::PushNotificationOptionsRequest:
    case NetworkMessageType::SetPushNotificationOptionsRequest:
    case NetworkMessageType::TestPushNotificationRequest:
    case NetworkMessageType::SmtpServerOptionsRequest:
    case NetworkMessageType::SetSmtpServerOptionsRequest:
    case NetworkMessageType::SendTestEmailRequest:
    case NetworkMessageType::UserSelfRegistrationOptionsRequest:
    case NetworkMessageType::SetUserSelfRegistrationOptionsRequest:
    case NetworkMessageType::BroadcastTextMessageRequest:
    case NetworkMessageType::ImportUsersRequest:
        // No inputs are passed, so the watcher can judge these actions only by who the requester
        // is, never by the ids inside the message.
        return watcherPermission<AdminActionPermissionWatcher>();

    // One watcher over the ids the message names.
    case NetworkMessageType::AppendAttachmentChunkRequest:
        return watcherPermission<UploadAttachmentPermissionWatcher>(
            as<AppendAttachmentChunkRequest>(message).attachmentId());
    case NetworkMessageType::AttachmentChunkRequest:
        // The download watcher takes a list of ids, so single-attachment requests wrap their one
        // id in a list, while AttachmentsRequest passes its whole list; a list request is decided
        // as one permission for all of its ids.
        return watcherPermission<DownloadAttachmentPermissionWatcher>(
            QList<qint64> { as<AttachmentChunkRequest>(message).attachmentId() });
    case NetworkMessageType::AttachmentPagesRequest:
        return watcherPermission<ReadRoomContentPermissionWatcher>(
            as<AttachmentPagesRequest>(message).roomId());
    case NetworkMessageType::UpdateAttachmentStateRequest:
        return watcherPermission<UploadAttachmentPermissionWatcher>(
            as<UpdateAttachmentStateRequest>(message).attachmentId());
    case NetworkMessageType::SetUserPasswordRequest:
        return watcherPermission<SetUserPasswordPermissionWatcher>(
            as<SetUserPasswordRequest>(message).userId());
    case NetworkMessageType::AttachmentThumbnailRequest:
        return watcherPermission<DownloadAttachmentPermissionWatcher>(
            QList<qint64> { as<AttachmentThumbnailRequest>(message).attachmentId() });
    case NetworkMessageType::AttachmentsRequest:
        return watcherPermission<DownloadAttachmentPermissionWatcher>(
            as<AttachmentsRequest>(message).attachmentIds());
    case NetworkMessageType::LatestTextMessagesInRoomRequest:
        return watcherPermission<ReadRoomContentPermissionWatcher>(
            as<LatestTextMessagesInRoomRequest>(message).roomId());
    case NetworkMessageType::SetUserProfileFieldsRequest:
        return watcherPermission<UpdateUserProfilePermissionWatcher>(
            as<SetUserProfileFieldsRequest>(message).userId());
    case NetworkMessageType::SetUserAdminRoleRequest: {
        const auto& request = as<SetUserAdminRoleRequest>(message);
        // The requested admin flag is passed along with the target user, so the watcher sees the
        // direction of the change as well as its target.
        return watcherPermission<SetUserAdminRolePermissionWatcher>(request.userId(), request.isAdmin());
    }
    case NetworkMessageType::SetUserPictureRequest:
        return watcherPermission<UpdateUserProfilePermissionWatcher>(
            as<SetUserPictureRequest>(message).userId());
    case NetworkMessageType::SetUserStatusRequest: {
        const auto& request = as<SetUserStatusRequest>(message);
        // The watcher gets the full set of UserStatus values together with the requested one, in
        // that order before the requester id.
        return watcherPermission<SetUserStatusPermissionWatcher>(
            request.userId(), UserStatus::allValues(), request.userStatus());
    }
    case NetworkMessageType::CreatePublicRoomRequest:
        return watcherPermission<CreatePublicRoomPermissionWatcher>();
    case NetworkMessageType::DeleteRoomRequest:
        // DeleteRoomRequest and ClearChatHistoryRequest share this watcher, so anyone who may
        // delete a room may also clear its history.
        return watcherPermission<DeleteRoomPermissionWatcher>(as<DeleteRoomRequest>(message).roomId());
    case NetworkMessageType::RenamePublicRoomRequest:
        return watcherPermission<ModeratePublicRoomPermissionWatcher>(
            as<RenamePublicRoomRequest>(message).roomId());
    case NetworkMessageType::CreatePrivateRoomRequest:
        return watcherPermission<CreatePrivateRoomPermissionWatcher>(
            as<CreatePrivateRoomRequest>(message).userId());
    case NetworkMessageType::SetRoomArchivedRequest:
        // Archiving, pinning and muting a room share one watcher, so changing it affects all three
        // requests.
        return watcherPermission<SetRoomPinnedOrArchivedOrMutedPermissionWatcher>(
            as<SetRoomArchivedRequest>(message).roomId());
    case NetworkMessageType::RenameAttachmentRequest:
        return watcherPermission<RenameOrDeleteAttachmentPermissionWatcher>(
            as<RenameAttachmentRequest>(message).attachmentId());
    case NetworkMessageType::DeleteAttachmentRequest:
        return watcherPermission<RenameOrDeleteAttachmentPermissionWatcher>(
            as<DeleteAttachmentRequest>(message).attachmentId());
    // A thumbnail is the attachment's face: changed by whoever may rename it.
    case NetworkMessageType::SetAttachmentThumbnailRequest:
        // Renaming, deleting and setting the thumbnail share one watcher; tightening it for one
        // tightens all three.
        return watcherPermission<RenameOrDeleteAttachmentPermissionWatcher>(
            as<SetAttachmentThumbnailRequest>(message).attachmentId());
    case NetworkMessageType::SetPublicRoomModeratorRequest: {
        const auto& request = as<SetPublicRoomModeratorRequest>(message);
        return watcherPermission<SetPublicRoomModeratorPermissionWatcher>(
            request.roomId(), request.targetUserId(), request.isModerator());
    }
    case NetworkMessageType::DeleteTextMessageRequest:
        return watcherPermission<DeleteTextMessagePermissionWatcher>(
            as<DeleteTextMessageRequest>(message).textMessageId());
    case NetworkMessageType::SearchUserRequest:
        return watcherPermission<SearchUserPermissionWatcher>();
    case NetworkMessageType::SetRoomPinnedRequest:
        return watcherPermission<SetRoomPinnedOrArchivedOrMutedPermissionWatcher>(
            as<SetRoomPinnedRequest>(message).roomId());
    case NetworkMessageType::StartCallRequest:
        // Judged by the room alone; the call's other participants play no part in this decision.
        return watcherPermission<CanCallPermissionWatcher>(as<StartCallRequest>(message).roomId());
    case NetworkMessageType::AddUserToPublicRoomRequest: {
        const auto& request = as<AddUserToPublicRoomRequest>(message);
        return watcherPermission<AddUserToPublicRoomPermissionWatcher>(request.userId(), request.roomId());
    }
    case NetworkMessageType::RemoveUserFromPublicRoomRequest: {
        const auto& request = as<RemoveUserFromPublicRoomRequest>(message);
        return watcherPermission<RemoveUserFromPublicRoomPermissionWatcher>(
            request.userId(), request.roomId());
    }
    case NetworkMessageType::SendNudgeRequest:
        return watcherPermission<CanSendNudgePermissionWatcher>(as<SendNudgeRequest>(message).roomId());
    case NetworkMessageType::SetRoomNotificationsMutedRequest:
        return watcherPermission<SetRoomPinnedOrArchivedOrMutedPermissionWatcher>(
            as<SetRoomNotificationsMutedRequest>(message).roomId());
    case NetworkMessageType::RenewWebApiAccessTokenRequest:
        return watcherPermission<CanRenewWebApiAccessTokenPermissionWatcher>(
            as<RenewWebApiAccessTokenRequest>(message).targetUserId());
    case NetworkMessageType::SendScreenVideoFrameRequest:
        return watcherPermission<ShareScreenPermissionWatcher>(
            as<SendScreenVideoFrameRequest>(message).roomId());
    case NetworkMessageType::SetIssueAssigneesRequest:
        // Assignees, priority, issue type and issue status all go through this one watcher with
        // only the message id, so their values never reach the decision.
        return watcherPermission<SetIssuePropertyPermissionWatcher>(
            as<SetIssueAssigneesRequest>(message).textMessageId());
    case NetworkMessageType::SetAttachmentFileChecksumRequest:
        return watcherPermission<UploadAttachmentPermissionWatcher>(
            as<SetAttachmentFileChecksumRequest>(message).attachmentId());
    case NetworkMessageType::SetTextMessageTypeRequest: {
        const auto& request = as<SetTextMessageTypeRequest>(message);
        // The requested type is passed, unlike SetMeetingDateTimeDurationRequest below, which uses
        // the one-argument form that judges only the message.
        return watcherPermission<UpdateTextMessagePermissionWatcher>(
            request.textMessageId(), request.textMessageType());
    }
    case NetworkMessageType::SetTextMessagePriorityRequest:
        return watcherPermission<SetIssuePropertyPermissionWatcher>(
            as<SetTextMessagePriorityRequest>(message).textMessageId());
    case NetworkMessageType::SetIssueTypeRequest:
        return watcherPermission<SetIssuePropertyPermissionWatcher>(
            as<SetIssueTypeRequest>(message).textMessageId());
    case NetworkMessageType::SetIssueStatusRequest:
        return watcherPermission<SetIssuePropertyPermissionWatcher>(
            as<SetIssueStatusRequest>(message).textMessageId());
    case NetworkMessageType::SetTextMessageUserReactionRequest:
        // Reacting changes the message for the whole room: members only, by
        // the room's permission to react.
        return watcherPermission<ReactToTextMessagePermissionWatcher>(
            as<SetTextMessageUserReactionRequest>(message).textMessageId());
    case NetworkMessageType::SetMeetingDateTimeDurationRequest:
        return watcherPermission<UpdateTextMessagePermissionWatcher>(
            as<SetMeetingDateTimeDurationRequest>(message).textMessageId());
    case NetworkMessageType::SetSpecificRoomPermissionsRequest:
        // Room-level and member-level permission layers, renaming and the three membership
        // settings all fall under the moderate-public-room watcher for the named room.
        return watcherPermission<ModeratePublicRoomPermissionWatcher>(
            as<SetSpecificRoomPermissionsRequest>(message).roomId());
    case NetworkMessageType::SetPersonalRoomPermissionsRequest:
        return watcherPermission<ModeratePublicRoomPermissionWatcher>(
            as<SetPersonalRoomPermissionsRequest>(message).roomId());
    case NetworkMessageType::ClearChatHistoryRequest:
        return watcherPermission<DeleteRoomPermissionWatcher>(as<ClearChatHistoryRequest>(message).roomId());
    case NetworkMessageType::SetAutoAddNewUsersToRoomRequest:
        return watcherPermission<ModeratePublicRoomPermissionWatcher>(
            as<SetAutoAddNewUsersToRoomRequest>(message).roomId());
    case NetworkMessageType::SetCanUsersSelfAddToRoomRequest:
        return watcherPermission<ModeratePublicRoomPermissionWatcher>(
            as<SetCanUsersSelfAddToRoomRequest>(message).roomId());
    case NetworkMessageType::SetCanUsersSelfRemoveFromRoomRequest:
        return watcherPermission<ModeratePublicRoomPermissionWatcher>(
            as<SetCanUsersSelfRemoveFromRoomRequest>(message).roomId());
    case NetworkMessageType::ClonePublicRoomRequest:
        return watcherPermission<ClonePublicRoomPermissionWatcher>(
            as<ClonePublicRoomRequest>(message).roomIdToBeCloned());
    case NetworkMessageType::AddUserToPublicRoomsRequest: {
        const auto& request = as<AddUserToPublicRoomsRequest>(message);
        // The whole room id list goes to one watcher, so the request is granted or refused as a
        // whole.
        return watcherPermission<AddUserToPublicRoomsPermissionWatcher>(request.userId(), request.roomIds());
    }
    case NetworkMessageType::MoveAttachmentToAnotherTextMessageRequest: {
        const auto& request = as<MoveAttachmentToAnotherTextMessageRequest>(message);
        return watcherPermission<MoveAttachmentToAnotherTextMessagePermissionWatcher>(
            request.attachmentIdToBeMoved(), request.textMessageIdToMoveInto());
    }
    case NetworkMessageType::TextMessagesInRoomRequest:
        return watcherPermission<ReadRoomContentPermissionWatcher>(
            as<TextMessagesInRoomRequest>(message).roomId());

    // Decided in more than one step.
    case NetworkMessageType::CreateAttachmentRequest:
        return createAttachmentPermission(message);
    case NetworkMessageType::CreateTextMessageRequest:
        return createTextMessagePermission(message);
    case NetworkMessageType::UpdateTextMessageRequest:
        return updateTextMessagePermission(message);
    case NetworkMessageType::UserSessionInfosRequest:
        return userSessionInfosPermission(message);
    case NetworkMessageType::UdpPingRequest:
        // Answered by the UDP media channel only.
        return Permission::denied(QStringLiteral("Unsupported Protocol"));
    default:
        break;
    }
    // The log text and the denial both carry the message's log string, so the refusal can be
    // matched to the warning.
    const QString text = QStringLiteral("Unexpected NetworkMessage: ") + message.toLogString();
    qWarning().noquote() << text;
    return Permission::denied(QStringLiteral("PermissionManager: ") + text);
}

// A textMessageId of -1 means the requester's latest message in the request's room. If no message
// is found, the answer is notFound, with a text built from the requested id (possibly -1). A
// message counts as recent when its creation time is not in the future and less than 15000 ms old:
// with now = 100000, created = 90000 gives 90000 > 85000, so recent; created = 80000 is not, and
// created = 100500 is not either, being ahead of now. An empty-text or recent message is judged as
// a new post in its own room and discussion; any other is judged by the existing-message watcher
// for the requested id.
Permission PermissionChecker::createAttachmentPermission(const NetworkMessage& message) const
{
    const auto& request = as<CreateAttachmentRequest>(message);
    TextMessageEngine* textMessages = m_engine->textMessageEngine();
    const TextMessage textMessage = request.textMessageId() == -1
        ? textMessages->latestTextMessageOfUserInRoom(m_requesterUserId, request.roomId())
        : textMessages->textMessageByTextMessageId(request.textMessageId());
    if (textMessage.isNull())
        return Permission::notFound(Engine::textMessageNotFoundText(request.textMessageId()));

    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 created = textMessage.createdUtcMillis();
    const bool isRecent = created <= now && created > now - kNewTextMessageAgeMillis;
    if (textMessage.text().isEmpty() || isRecent) {
        return watcherPermission<CreateAttachmentWithNewTextMessagePermissionWatcher>(
            textMessage.roomId(), textMessage.isInDiscussion());
    }
    return watcherPermission<CreateAttachmentForExistingTextMessagePermissionWatcher>(
        request.textMessageId());
}

// A positive parent id makes the post a comment; zero or negative means a top-level message. A
// message with no text must first pass the attachment watcher, and that denial is returned
// unchanged, so the requester sees why attachments are refused. Only then is the text-posting
// watcher asked, with the requested message type; both checks must grant for an empty-text
// message.
Permission PermissionChecker::createTextMessagePermission(const NetworkMessage& message) const
{
    const auto& request = as<CreateTextMessageRequest>(message);
    const bool isComment = request.parentTextMessageId() > 0;
    if (request.text().isEmpty()) {
        // A message without text is posted to carry attachments.
        const Permission attachments = watcherPermission<CreateAttachmentWithNewTextMessagePermissionWatcher>(
            request.roomId(), isComment);
        if (!attachments.isGranted())
            return attachments;
    }
    return watcherPermission<CreateTextMessagePermissionWatcher>(
        request.roomId(), isComment, request.textMessageType());
}

// The stored message must exist, otherwise notFound names the requested id. When the requested
// type equals the stored one, the one-argument watcher judges an edit only; when it differs, say
// from a plain message to an issue, the new type is passed so the watcher also judges the type
// change.
Permission PermissionChecker::updateTextMessagePermission(const NetworkMessage& message) const
{
    const auto& request = as<UpdateTextMessageRequest>(message);
    const TextMessage stored
        = m_engine->textMessageEngine()->textMessageByTextMessageId(request.textMessageId());
    if (stored.isNull())
        return Permission::notFound(Engine::textMessageNotFoundText(request.textMessageId()));
    if (request.textMessageType() == stored.textMessageType())
        return watcherPermission<UpdateTextMessagePermissionWatcher>(request.textMessageId());
    return watcherPermission<UpdateTextMessagePermissionWatcher>(
        request.textMessageId(), request.textMessageType());
}

// A requester always sees his own sessions. For another user's sessions he must exist in the user
// engine and be an administrator; a requester missing from the engine is refused like a
// non-administrator, with no text.
Permission PermissionChecker::userSessionInfosPermission(const NetworkMessage& message) const
{
    const auto& request = as<UserSessionInfosRequest>(message);
    if (request.userId() == m_requesterUserId)
        return Permission::granted();
    const User requester = m_engine->userEngine()->userById(m_requesterUserId);
    if (!requester.isNull() && requester.isAdmin())
        return Permission::granted();
    return Permission::denied();
}

// Membership is judged in the attachment's room, looked up from the attachment itself, since the
// broadcast names no room.
Permission PermissionChecker::checksumProgressPermission(const NetworkMessage& message) const
{
    const auto& broadcast = as<AttachmentChecksumCalculationProgressBroadcast>(message);
    const Attachment attachment
        = m_engine->attachmentEngine()->attachmentByAttachmentId(broadcast.attachmentId());
    // An unknown attachment reaches nobody; the relay logs it.
    if (attachment.isNull())
        return Permission::granted();
    return roomMembershipPermission(attachment.roomId());
}

// The user named in the broadcast must be the sender. Typing is then allowed exactly where the
// sender may post a top-level message in the room, since isComment is passed as false.
Permission PermissionChecker::typingStatePermission(const NetworkMessage& message) const
{
    const auto& broadcast = as<TypingStateBroadcast>(message);
    // Nobody types in another user's name.
    if (broadcast.userId() != m_requesterUserId)
        return Permission::denied(QStringLiteral("The typing state names another user"));
    return watcherPermission<CreateTextMessagePermissionWatcher>(broadcast.roomId(), false);
}

Permission PermissionChecker::screenSharingFinishedPermission(const NetworkMessage& message) const
{
    // Like the key-frame request, only membership in the named room is checked, not who shared the
    // screen.
    return roomMembershipPermission(as<NotifyScreenSharingFinishedCommand>(message).roomId());
}

// Denied with the not-found text for this requester and room when no relation exists; any existing
// relation grants, whatever flags it holds.
Permission PermissionChecker::roomMembershipPermission(qint64 roomId) const
{
    if (m_engine->userToRoomRelationEngine()->userToRoomRelation(m_requesterUserId, roomId).isNull())
        return Permission::denied(Engine::userToRoomRelationNotFoundText(m_requesterUserId, roomId));
    return Permission::granted();
}

} // namespace network_message_processor_impl
