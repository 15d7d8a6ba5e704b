// Who may send what: every message type whose answer depends on who sends it
// and on what it names, sent with real ids by each of the seven people of the
// actor world (ActorWorld.h) and judged by the permission checker.
//
// Adding a row: one line per message and the ids it names,
//     row(SomeRequest(1, PublicRoom, ...), Admin | Moderator),
// listing the people who are granted; everyone else must be refused. A type
// that names a room, a text or a file gets a line for each of them that its
// group below uses (the public and the private side), so that the lines
// change whenever the checker names a watcher with another rule. Types whose
// answer does not depend on the sender are listed in AdmissionTableTest.cpp.
#include "ActorWorld.h"
#include "LogCapture.h"
#include "PermissionWatchers.h"
#include "impl/NetworkMessageClasses.h"
#include "impl/PermissionChecker.h"

#include <QSet>

#include <functional>
#include <map>
#include <memory>

using namespace client_server_protocol;
using namespace actor_world;
using network_message_processor_impl::PermissionChecker;

namespace {

struct Row
{
    std::shared_ptr<const NetworkMessage> message;
    Actors granted;
};

template <typename Message> Row row(Message message, Actors granted)
{
    return Row { std::make_shared<const Message>(std::move(message)), granted };
}

const QString Text = QStringLiteral("text");
const QString Name = QStringLiteral("name");
const TextMarkupType PlainMarkup = TextMarkupType::TextPlain;
const TextMessageType Regular = TextMessageType::Regular;
const TextMessageType Issue = TextMessageType::Issue;
const TextMessagePriority High = TextMessagePriority::High;
const DateTimeDuration When(2000, 60000);
constexpr Actors PublicMembers = Admin | SuspendedAdmin | Moderator | Plain;
constexpr Actors PrivateMembers = PrivateA | PrivateB;

// clang-format off
std::vector<Row> rows()
{
    return {
        // Members of the room.
        row(AttachmentPagesRequest(1, PublicRoom, 10), PublicMembers),
        row(AttachmentPagesRequest(1, PrivateRoom, 10), PrivateMembers),
        row(LatestTextMessagesInRoomRequest(1, PublicRoom, 0, 10), PublicMembers),
        row(LatestTextMessagesInRoomRequest(1, PrivateRoom, 0, 10), PrivateMembers),
        row(TextMessagesInRoomRequest(1, PublicRoom, 0, 0, 10, 0), PublicMembers),
        row(TextMessagesInRoomRequest(1, PrivateRoom, 0, 0, 10, 0), PrivateMembers),
        row(SetRoomArchivedRequest(1, PublicRoom, true), PublicMembers),
        row(SetRoomArchivedRequest(1, PrivateRoom, true), PrivateMembers),
        row(SetRoomPinnedRequest(1, PublicRoom, true), PublicMembers),
        row(SetRoomPinnedRequest(1, PrivateRoom, true), PrivateMembers),
        row(SetRoomNotificationsMutedRequest(1, PublicRoom, true), PublicMembers),
        row(SetRoomNotificationsMutedRequest(1, PrivateRoom, true), PrivateMembers),
        row(NotifyScreenSharingFinishedCommand(PublicRoom), PublicMembers),
        row(NotifyScreenSharingFinishedCommand(PrivateRoom), PrivateMembers),
        row(KeyFrameForScreenSharingRequiredRequest(1, PublicRoom, 0), PublicMembers),
        row(KeyFrameForScreenSharingRequiredRequest(1, PrivateRoom, 0), PrivateMembers),
        row(AttachmentChecksumCalculationProgressBroadcast(PlainsFile, 5), PublicMembers),
        row(AttachmentChecksumCalculationProgressBroadcast(PrivateAsFile, 5), PrivateMembers),
        // Reaches nobody: nothing to refuse.
        row(AttachmentChecksumCalculationProgressBroadcast(Unknown, 5), Everyone),

        // Deleting a room: active administrators anywhere, moderators of a
        // public room, any member of a private one.
        row(DeleteRoomRequest(1, PublicRoom), Admin | Moderator),
        row(DeleteRoomRequest(1, PrivateRoom), Admin | PrivateMembers),
        row(ClearChatHistoryRequest(1, PublicRoom, qint64(60000)), Admin | Moderator),
        row(ClearChatHistoryRequest(1, PrivateRoom, qint64(60000)), Admin | PrivateMembers),

        // Moderating a public room: its moderators and the active
        // administrators among its members.
        row(RenamePublicRoomRequest(1, PublicRoom, Name), Admin | Moderator),
        row(RenamePublicRoomRequest(1, PrivateRoom, Name), Nobody),
        row(SetSpecificRoomPermissionsRequest(1, PublicRoom, RoomPermissions()), Admin | Moderator),
        row(SetSpecificRoomPermissionsRequest(1, PrivateRoom, RoomPermissions()), Nobody),
        row(SetPersonalRoomPermissionsRequest(1, Plain, PublicRoom, RoomPermissions()), Admin | Moderator),
        row(SetPersonalRoomPermissionsRequest(1, PrivateA, PrivateRoom, RoomPermissions()), Nobody),
        row(SetAutoAddNewUsersToRoomRequest(1, PublicRoom, true), Admin | Moderator),
        row(SetAutoAddNewUsersToRoomRequest(1, PrivateRoom, true), Nobody),
        row(SetCanUsersSelfAddToRoomRequest(1, PublicRoom, true), Admin | Moderator),
        row(SetCanUsersSelfAddToRoomRequest(1, PrivateRoom, true), Nobody),
        row(SetCanUsersSelfRemoveFromRoomRequest(1, PublicRoom, false), Admin | Moderator),
        row(SetCanUsersSelfRemoveFromRoomRequest(1, PrivateRoom, false), Nobody),

        // Membership and moderators.
        row(AddUserToPublicRoomRequest(1, Outsider, PublicRoom), Admin | Moderator),
        row(AddUserToPublicRoomRequest(1, Plain, PublicRoom), Nobody),
        row(AddUserToPublicRoomRequest(1, Outsider, PrivateRoom), Nobody),
        row(AddUserToPublicRoomsRequest(1, Outsider, { PublicRoom }), Admin | Moderator),
        row(AddUserToPublicRoomsRequest(1, Outsider, { PublicRoom, PrivateRoom }), Nobody),
        row(AddUserToPublicRoomsRequest(1, Outsider, {}), Everyone),
        row(RemoveUserFromPublicRoomRequest(1, Plain, PublicRoom), Admin | Moderator | Plain),
        row(RemoveUserFromPublicRoomRequest(1, Moderator, PublicRoom), Nobody),
        row(SetPublicRoomModeratorRequest(1, PublicRoom, Plain, true), Admin | Moderator),
        row(SetPublicRoomModeratorRequest(1, PublicRoom, Moderator, false), Nobody),
        row(SetPublicRoomModeratorRequest(1, PrivateRoom, PrivateB, true), Nobody),

        // Creating rooms and finding people.
        row(CreatePublicRoomRequest(1, Name), Admin | Plain),
        row(ClonePublicRoomRequest(1, PublicRoom, Name), Admin | Plain),
        row(ClonePublicRoomRequest(1, PrivateRoom, Name), Nobody),
        row(CreatePrivateRoomRequest(1, Plain), Admin | Moderator | PrivateMembers),
        row(CreatePrivateRoomRequest(1, Moderator), Admin | Plain | PrivateMembers),
        row(CreatePrivateRoomRequest(1, PrivateB), Admin | Moderator | Plain),
        row(SearchUserRequest(1, Name), Admin | Moderator | Plain | PrivateMembers),

        // Calls, nudges and screens, by the room permissions of the sender
        // (and, in a private room, of the other member).
        row(StartCallRequest(1, QByteArray("call"), PublicRoom, 0), Admin | SuspendedAdmin | Moderator),
        row(StartCallRequest(1, QByteArray("call"), PrivateRoom, 0), PrivateMembers),
        row(SendNudgeRequest(1, PublicRoom, {}), Admin),
        row(SendNudgeRequest(1, PrivateRoom, {}), Nobody),
        row(SendScreenVideoFrameRequest(1, PublicRoom, QByteArray("frame")), Admin),
        row(SendScreenVideoFrameRequest(1, PrivateRoom, QByteArray("frame")), PrivateMembers),

        // Writing: the room permissions of the thread and of the type.
        row(CreateTextMessageRequest(1, PublicRoom, 0, Regular, PlainMarkup, Text, {}), Admin | Moderator | Plain),
        row(CreateTextMessageRequest(1, PrivateRoom, 0, Regular, PlainMarkup, Text, {}), PrivateMembers),
        row(CreateTextMessageRequest(1, PublicRoom, PlainsText, Regular, PlainMarkup, Text, {}), Admin | Moderator),
        row(CreateTextMessageRequest(1, PublicRoom, 0, Issue, PlainMarkup, Text, {}), Admin | Moderator),
        // Without text it carries files, which the private room refuses.
        row(CreateTextMessageRequest(1, PrivateRoom, 0, Regular, PlainMarkup, QString(), {}), Nobody),
        row(TypingStateBroadcast(Plain, PublicRoom, true), Plain),
        row(TypingStateBroadcast(SuspendedAdmin, PublicRoom, true), Nobody),
        row(TypingStateBroadcast(PrivateA, PrivateRoom, true), PrivateA),

        // Changing and deleting texts: active administrators, moderators of
        // the room, and the author as the room lets him.
        row(UpdateTextMessageRequest(1, PlainsText, Regular, PlainMarkup, Text, {}), Admin | Moderator | Plain),
        row(UpdateTextMessageRequest(1, ModeratorsIssue, Issue, PlainMarkup, Text, {}), Admin | Moderator),
        row(UpdateTextMessageRequest(1, PrivateAsText, Regular, PlainMarkup, Text, {}), Admin | PrivateA),
        row(UpdateTextMessageRequest(1, PlainsText, Issue, PlainMarkup, Text, {}), Admin | Moderator),
        row(UpdateTextMessageRequest(1, Unknown, Regular, PlainMarkup, Text, {}), Nobody),
        row(DeleteTextMessageRequest(1, PlainsText), Admin | Moderator | Plain),
        row(DeleteTextMessageRequest(1, ModeratorsIssue), Admin | Moderator),
        row(DeleteTextMessageRequest(1, PrivateAsText), Admin | PrivateA),
        row(SetMeetingDateTimeDurationRequest(1, PlainsText, When), Admin | Moderator | Plain),
        row(SetMeetingDateTimeDurationRequest(1, ModeratorsIssue, When), Admin | Moderator),
        row(SetMeetingDateTimeDurationRequest(1, PrivateAsText, When), Admin | PrivateA),
        row(SetTextMessageTypeRequest(1, PlainsText, Issue), Admin | Moderator),
        row(SetTextMessageTypeRequest(1, ModeratorsIssue, Issue), Nobody),
        row(SetTextMessageTypeRequest(1, PrivateAsText, Issue), PrivateA),

        // Issue properties: who may change the text, the author and the
        // assignees of an issue, and members the room lets change others'.
        row(SetIssueAssigneesRequest(1, PlainsText, { Plain }), Admin | Moderator | Plain),
        row(SetIssueAssigneesRequest(1, ModeratorsIssue, { Plain }), Admin | Moderator | Plain),
        row(SetIssueAssigneesRequest(1, PrivateAsText, { Plain }), PrivateA),
        row(SetTextMessagePriorityRequest(1, PlainsText, High), Admin | Moderator | Plain),
        row(SetTextMessagePriorityRequest(1, ModeratorsIssue, High), Admin | Moderator | Plain),
        row(SetTextMessagePriorityRequest(1, PrivateAsText, High), PrivateA),
        row(SetIssueTypeRequest(1, PlainsText, IssueType::Bug), Admin | Moderator | Plain),
        row(SetIssueTypeRequest(1, ModeratorsIssue, IssueType::Bug), Admin | Moderator | Plain),
        row(SetIssueTypeRequest(1, PrivateAsText, IssueType::Bug), PrivateA),
        row(SetIssueStatusRequest(1, PlainsText, IssueStatus::Done), Admin | Moderator | Plain),
        row(SetIssueStatusRequest(1, ModeratorsIssue, IssueStatus::Done), Admin | Moderator | Plain),
        row(SetIssueStatusRequest(1, PrivateAsText, IssueStatus::Done), PrivateA),

        // Reactions: active members of the message's room, in the main
        // thread and in discussions alike here; not an administrator who is
        // no member.
        row(SetTextMessageUserReactionRequest(1, PlainsText, Text), Admin | Moderator | Plain),
        row(SetTextMessageUserReactionRequest(1, PlainsComment, Text), Admin | Moderator | Plain),
        row(SetTextMessageUserReactionRequest(1, PrivateAsText, Text), PrivateMembers),
        row(SetTextMessageUserReactionRequest(1, Unknown, Text), Nobody),

        // Creating attachments: with a text still empty, as new files in the
        // room; with an older text, as an addition to that text.
        row(CreateAttachmentRequest(1, PublicRoom, PlainsEmptyText, Name, 10), Admin | Moderator | Plain),
        row(CreateAttachmentRequest(1, PublicRoom, PlainsText, Name, 10), Admin | Moderator),
        row(CreateAttachmentRequest(1, PublicRoom, ModeratorsIssue, Name, 10), Admin | Moderator),
        row(CreateAttachmentRequest(1, PrivateRoom, PrivateAsText, Name, 10), PrivateA),
        // The sender's own latest text in the room: only Plain's is empty.
        row(CreateAttachmentRequest(1, PublicRoom, -1, Name, 10), Plain),

        // Uploading: the author of the text, moderators and active
        // administrators, if they may attach or send files in that thread.
        row(AppendAttachmentChunkRequest(1, PlainsFile, 0, QByteArray("x")), Admin | Moderator | Plain),
        row(AppendAttachmentChunkRequest(1, PrivateAsFile, 0, QByteArray("x")), PrivateA),
        row(UpdateAttachmentStateRequest(1, PlainsFile, AttachmentState::Initial), Admin | Moderator | Plain),
        row(UpdateAttachmentStateRequest(1, PrivateAsFile, AttachmentState::Initial), PrivateA),
        row(SetAttachmentFileChecksumRequest(1, PlainsFile, QByteArray("sum")), Admin | Moderator | Plain),
        row(SetAttachmentFileChecksumRequest(1, PrivateAsFile, QByteArray("sum")), PrivateA),

        // Downloading: members of the file's room.
        row(AttachmentChunkRequest(1, PlainsFile, 0, 10), PublicMembers),
        row(AttachmentChunkRequest(1, PrivateAsFile, 0, 10), PrivateMembers),
        row(AttachmentThumbnailRequest(1, PlainsFile), PublicMembers),
        row(AttachmentThumbnailRequest(1, PrivateAsFile), PrivateMembers),
        row(AttachmentsRequest(1, { PlainsFile }), PublicMembers),
        row(AttachmentsRequest(1, { PrivateAsFile }), PrivateMembers),
        row(AttachmentsRequest(1, { PlainsFile, PrivateAsFile }), Nobody),

        // Renaming, deleting and moving files and setting their thumbnails:
        // active administrators, moderators, and the author of the text as
        // the room lets him.
        row(RenameAttachmentRequest(1, PlainsFile, Name), Admin | Moderator),
        row(RenameAttachmentRequest(1, PrivateAsFile, Name), Admin | PrivateA),
        row(SetAttachmentThumbnailRequest(1, PlainsFile, QByteArray("png")), Admin | Moderator),
        row(SetAttachmentThumbnailRequest(1, PrivateAsFile, QByteArray("png")), Admin | PrivateA),
        row(DeleteAttachmentRequest(1, PlainsFile), Admin | Moderator),
        row(DeleteAttachmentRequest(1, PrivateAsFile), Admin | PrivateA),
        row(MoveAttachmentToAnotherTextMessageRequest(1, PlainsFile, ModeratorsIssue), Admin | Moderator),
        row(MoveAttachmentToAnotherTextMessageRequest(1, PrivateAsFile, PrivateAsText), PrivateA),

        // Accounts.
        row(SetUserPasswordRequest(1, Plain, QStringLiteral("old"), Name), Admin | Plain),
        row(SetUserPasswordRequest(1, Moderator, QStringLiteral("old"), Name), Admin),
        row(SetUserPasswordRequest(1, PrivateA, QStringLiteral("old"), Name), Admin | PrivateA),
        row(SetUserProfileFieldsRequest(1, Plain, UserProperties()), Admin | Plain),
        row(SetUserProfileFieldsRequest(1, Moderator, UserProperties()), Admin | Moderator),
        row(SetUserProfileFieldsRequest(1, PrivateA, UserProperties()), Admin | PrivateA),
        row(SetUserPictureRequest(1, Plain, QByteArray("png"), {}), Admin | Plain),
        row(SetUserPictureRequest(1, Moderator, QByteArray("png"), {}), Admin | Moderator),
        row(SetUserPictureRequest(1, PrivateA, QByteArray("png"), {}), Admin | PrivateA),
        row(RenewWebApiAccessTokenRequest(1, Plain, 0), Admin),
        row(RenewWebApiAccessTokenRequest(1, Moderator, 0), Admin),
        row(RenewWebApiAccessTokenRequest(1, PrivateA, 0), Admin | PrivateA),
        row(SetUserAdminRoleRequest(1, Plain, true), Admin),
        row(SetUserAdminRoleRequest(1, SuspendedAdmin, false), Admin),
        row(SetUserAdminRoleRequest(1, SuspendedAdmin, true), Nobody),
        row(SetUserAdminRoleRequest(1, Admin, false), Nobody),
        row(SetUserStatusRequest(1, Plain, UserStatus::Suspended), Admin),
        row(SetUserStatusRequest(1, Plain, UserStatus::Active), Nobody),
        row(SetUserStatusRequest(1, Admin, UserStatus::Suspended), Nobody),
        // Administrators by their flag alone.
        row(UserSessionInfosRequest(1, Plain), Admin | SuspendedAdmin | Plain),
        row(UserSessionInfosRequest(1, PrivateA), Admin | SuspendedAdmin | PrivateA),

        // Answered by the media channel only.
        row(UdpPingRequest(1), Nobody),

        // Administrator actions: active administrators only.
        row(CreateUserRequest(), Admin),
        row(SetUserNameRequest(), Admin),
        row(ServerHealthRequest(), Admin),
        row(SimulateServerCrashRequest(), Admin),
        row(SetBasicGlobalPermissionsRequest(), Admin),
        row(ServerCrashReportsRequest(), Admin),
        row(DeleteServerCrashReportsRequest(), Admin),
        row(SetBasicPublicRoomPermissionsRequest(), Admin),
        row(SetPersonalGlobalPermissionsRequest(), Admin),
        row(ForceUserToChangeItsPasswordRequest(), Admin),
        row(SetBasicPrivateRoomPermissionsRequest(), Admin),
        row(DirectoryServerOptionsRequest(), Admin),
        row(SetDirectoryServerOptionsRequest(), Admin),
        row(ServerSslOptionsRequest(), Admin),
        row(SetServerSslOptionsRequest(), Admin),
        row(PushNotificationOptionsRequest(), Admin),
        row(SetPushNotificationOptionsRequest(), Admin),
        row(TestPushNotificationRequest(), Admin),
        row(SmtpServerOptionsRequest(), Admin),
        row(SetSmtpServerOptionsRequest(), Admin),
        row(SendTestEmailRequest(), Admin),
        row(UserSelfRegistrationOptionsRequest(), Admin),
        row(SetUserSelfRegistrationOptionsRequest(), Admin),
        row(BroadcastTextMessageRequest(), Admin),
        row(ImportUsersRequest(), Admin),
    };
}
// clang-format on

// The people the checker grants the message to, and what it told the others.
Actors grantedBy(Engine* engine, const NetworkMessage& message, std::map<Actor, QString>* answers = nullptr)
{
    Actors granted = Nobody;
    for (const Actor actor : AllActors) {
        const Permission permission = PermissionChecker(actor, engine).checkPermission(message);
        if (permission.isGranted())
            granted |= actor;
        if (answers)
            (*answers)[actor] = permission.toString();
    }
    return granted;
}

class PermissionRowTable : public ActorWorld
{
};

TEST_F(PermissionRowTable, EachRowGrantsExactlyItsPeople)
{
    // The watchers' critical lines about people outside a room are no news.
    LogCapture log;
    for (const Row& r : rows()) {
        std::map<Actor, QString> answers;
        const Actors granted = grantedBy(engine(), *r.message, &answers);
        if (granted == r.granted)
            continue;
        std::string detail;
        for (const auto& [actor, text] : answers) {
            if (bool(granted & actor) != bool(r.granted & actor))
                detail += std::string("\n  ") + nameOf(actor) + ": " + text.toStdString();
        }
        ADD_FAILURE() << r.message->toString().toStdString() << "\n  expected " << namesOf(r.granted)
                      << "\n  granted  " << namesOf(granted) << detail;
    }
}

// A type the checker decides by who sends it and without a line here would
// let its row name any watcher unnoticed.
TEST_F(PermissionRowTable, EveryTypeDecidedBySenderHasALine)
{
    QSet<qint16> inTable;
    for (const Row& r : rows())
        inTable.insert(r.message->type().toInt());
    LogCapture log;
    for (const auto& message : processor_test::everyMessageType()) {
        const Permission permission = PermissionChecker(Outsider, engine()).checkPermission(*message);
        // Granted to someone in no room, whatever it names.
        if (permission.isGranted())
            continue;
        // Not a message a logged-in client sends.
        if (permission.explanation().startsWith(QStringLiteral("PermissionManager: ")))
            continue;
        EXPECT_TRUE(inTable.contains(message->type().toInt()))
            << message->type().name().toStdString()
            << " needs a line in the table of PermissionRowTableTest.cpp";
    }
}

// The table can only tell a wrong watcher from the right one where this
// world gives the two different answers. For each kind of id a watcher takes,
// every watcher the checker names is run over the ids the table uses; no two
// may answer alike, except those whose rules are the same.
TEST_F(PermissionRowTable, TheWorldTellsTheWatchersApart)
{
    using Decide = std::function<Permission(qint64 id, qint64 requester)>;
    struct Kind
    {
        const char* name;
        QList<qint64> ids;
        std::vector<std::pair<const char*, Decide>> watchers;
        // Watchers with one rule, which need not differ.
        QSet<QString> alike;
    };
    Engine* e = engine();
    // Watchers that take no id answer the same for every id; a row that
    // named one of them by mistake must still stand out.
    const std::vector<std::pair<const char*, Decide>> idless = {
        { "AdminAction", [e](qint64, qint64 r) { return AdminActionPermissionWatcher(r, e).permission(); } },
        { "CreatePublicRoom",
            [e](qint64, qint64 r) { return CreatePublicRoomPermissionWatcher(r, e).permission(); } },
        { "SearchUser", [e](qint64, qint64 r) { return SearchUserPermissionWatcher(r, e).permission(); } },
    };
    std::vector<Kind> kinds = {
        { "room", { PublicRoom, PrivateRoom },
            {
                { "ReadRoomContent",
                    [e](qint64 id, qint64 r) {
                        return ReadRoomContentPermissionWatcher(id, r, e).permission();
                    } },
                { "SetRoomPinnedOrArchivedOrMuted",
                    [e](qint64 id, qint64 r) {
                        return SetRoomPinnedOrArchivedOrMutedPermissionWatcher(id, r, e).permission();
                    } },
                { "DeleteRoom",
                    [e](qint64 id, qint64 r) { return DeleteRoomPermissionWatcher(id, r, e).permission(); } },
                { "ModeratePublicRoom",
                    [e](qint64 id, qint64 r) {
                        return ModeratePublicRoomPermissionWatcher(id, r, e).permission();
                    } },
                { "ClonePublicRoom",
                    [e](qint64 id, qint64 r) {
                        return ClonePublicRoomPermissionWatcher(id, r, e).permission();
                    } },
                { "CanCall",
                    [e](qint64 id, qint64 r) { return CanCallPermissionWatcher(id, r, e).permission(); } },
                { "CanSendNudge",
                    [e](qint64 id, qint64 r) {
                        return CanSendNudgePermissionWatcher(id, r, e).permission();
                    } },
                { "ShareScreen",
                    [e](qint64 id, qint64 r) {
                        return ShareScreenPermissionWatcher(id, r, e).permission();
                    } },
                { "CreateTextMessage",
                    [e](qint64 id, qint64 r) {
                        return CreateTextMessagePermissionWatcher(id, false, r, e).permission();
                    } },
                { "CreateTextMessage in discussion",
                    [e](qint64 id, qint64 r) {
                        return CreateTextMessagePermissionWatcher(id, true, r, e).permission();
                    } },
                { "CreateAttachmentWithNewTextMessage",
                    [e](qint64 id, qint64 r) {
                        return CreateAttachmentWithNewTextMessagePermissionWatcher(id, false, r, e)
                            .permission();
                    } },
            },
            { "ReadRoomContent", "SetRoomPinnedOrArchivedOrMuted" } },
        { "text", { PlainsText, ModeratorsIssue, PrivateAsText },
            {
                { "UpdateTextMessage",
                    [e](qint64 id, qint64 r) {
                        return UpdateTextMessagePermissionWatcher(id, r, e).permission();
                    } },
                { "DeleteTextMessage",
                    [e](qint64 id, qint64 r) {
                        return DeleteTextMessagePermissionWatcher(id, r, e).permission();
                    } },
                { "UpdateTextMessage to an issue",
                    [e](qint64 id, qint64 r) {
                        return UpdateTextMessagePermissionWatcher(id, TextMessageType::Issue, r, e)
                            .permission();
                    } },
                { "SetIssueProperty",
                    [e](qint64 id, qint64 r) {
                        return SetIssuePropertyPermissionWatcher(id, r, e).permission();
                    } },
                { "CreateAttachmentForExistingTextMessage",
                    [e](qint64 id, qint64 r) {
                        return CreateAttachmentForExistingTextMessagePermissionWatcher(id, r, e).permission();
                    } },
                { "ReactToTextMessage",
                    [e](qint64 id, qint64 r) {
                        return ReactToTextMessagePermissionWatcher(id, r, e).permission();
                    } },
            },
            { "UpdateTextMessage", "DeleteTextMessage" } },
        { "file", { PlainsFile, PrivateAsFile },
            {
                { "UploadAttachment",
                    [e](qint64 id, qint64 r) {
                        return UploadAttachmentPermissionWatcher(id, r, e).permission();
                    } },
                { "DownloadAttachment",
                    [e](qint64 id, qint64 r) {
                        return DownloadAttachmentPermissionWatcher(id, r, e).permission();
                    } },
                { "RenameOrDeleteAttachment",
                    [e](qint64 id, qint64 r) {
                        return RenameOrDeleteAttachmentPermissionWatcher(id, r, e).permission();
                    } },
            },
            {} },
        { "user", { Plain, Moderator, PrivateA },
            {
                { "SetUserPassword",
                    [e](qint64 id, qint64 r) {
                        return SetUserPasswordPermissionWatcher(id, r, e).permission();
                    } },
                { "UpdateUserProfile",
                    [e](qint64 id, qint64 r) {
                        return UpdateUserProfilePermissionWatcher(id, r, e).permission();
                    } },
                { "CanRenewWebApiAccessToken",
                    [e](qint64 id, qint64 r) {
                        return CanRenewWebApiAccessTokenPermissionWatcher(id, r, e).permission();
                    } },
                { "CreatePrivateRoom",
                    [e](qint64 id, qint64 r) {
                        return CreatePrivateRoomPermissionWatcher(id, r, e).permission();
                    } },
            },
            {} },
    };
    LogCapture log;
    for (Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        kind.watchers.insert(kind.watchers.end(), idless.begin(), idless.end());
        std::map<QList<Actors>, QString> seen;
        for (const auto& [name, decide] : kind.watchers) {
            QList<Actors> answers;
            for (const qint64 id : kind.ids) {
                Actors granted = Nobody;
                for (const Actor actor : AllActors) {
                    if (decide(id, actor).isGranted())
                        granted |= actor;
                }
                answers.append(granted);
            }
            const QString watcher = QString::fromLatin1(name);
            const auto [it, isNew] = seen.emplace(answers, watcher);
            if (!isNew && !(kind.alike.contains(it->second) && kind.alike.contains(watcher))) {
                std::string shown;
                for (const Actors a : answers)
                    shown += " [" + namesOf(a) + "]";
                ADD_FAILURE() << name << " answers as " << it->second.toStdString() << ":" << shown;
            }
        }
    }
}

} // namespace
