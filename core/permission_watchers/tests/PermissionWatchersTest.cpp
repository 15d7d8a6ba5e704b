// Every watcher asked by each kind of user of one small organisation (see
// PermissionWorld.h), then the watcher's life: recomputation, `changed`,
// clones, and the rules that need the organisation changed.
#include "PermissionWatchers.h"
#include "PermissionWorld.h"
#include "UserIntercomSummaryPermissionFilter.h"

#include "LogCapture.h"
#include "RoomEngine.h"

#include <functional>
#include <vector>

using namespace permission_test;

namespace {

using MakeWatcher = std::function<PermissionWatcher*(qint64 requester, Engine* engine)>;

// Returns a factory that builds a watcher of kind Watcher from the fixed inputs, followed by the
// requester and the engine. For example, make<ClonePublicRoomPermissionWatcher>(qint64(10)) asked
// for Member calls new ClonePublicRoomPermissionWatcher(10, Member, engine). Each call makes a
// fresh heap object that the caller must delete; checkRows hands it to a unique_ptr.
template <typename Watcher, typename... Inputs> MakeWatcher make(Inputs... inputs)
{
    // The inputs are captured by value, so the factory stays usable after make returns. Their
    // types come from the arguments as written, which is why the tables cast ids to qint64 instead
    // of passing plain int literals.
    return [=](qint64 requester, Engine* engine) { return new Watcher(inputs..., requester, engine); };
}

// A watcher whose inputs depend on the requester (the requester as target).
template <typename Watcher, typename... Inputs> MakeWatcher makeForSelf(Inputs... inputs)
{
    // The requester is passed twice, once as the watcher's target and once as its requester. For
    // example, makeForSelf<CreatePrivateRoomPermissionWatcher>() asked for 4 builds new
    // CreatePrivateRoomPermissionWatcher(4, 4, engine), so the same row asks each actor about
    // himself.
    return [=](qint64 requester, Engine* engine) {
        return new Watcher(requester, inputs..., requester, engine);
    };
}

// One table row: a watcher kind with fixed inputs, and the five answers it must give, written in
// shortForm notation.
struct Row
{
    // Used only in trace and assertion messages, so a failure names the row it came from.
    const char* name;
    // Called once per actor, so each actor is asked by its own watcher and no state is shared
    // between the five.
    MakeWatcher makeWatcher;
    // For Admin, SuspendedAdmin, Moderator, Member and Outsider, in that order.
    QStringList expected;
};

// The order here must match the order of Row::expected, because checkRows pairs kActors[i] with
// expected.at(i). This gives Admin 1, SuspendedAdmin 2, Moderator 3, Member 4 and Outsider 5, as
// the noRelation ids in the tables show.
const qint64 kActors[] = { Admin, SuspendedAdmin, Moderator, Member, Outsider };

// Texts used in more than one table are kept at file scope, while texts used in one table are
// local to its function. A leading "-" marks a denial followed by its explanation.
const QString kActive = "-UserStatus must be active.";
const QString kNotOwner = "-Requester is not the owner of this text message";
const QString kNotAttachmentOwner = "-The requester user is not the owner of this attachment";
const QString kAdminRights = "-Admin rights required";

// Rows for rooms, membership and accounts. A row such as { "+", kActive, "+", "-", "+" } reads:
// Admin granted, SuspendedAdmin refused for his status, Moderator granted, Member denied with no
// text, Outsider granted.
std::vector<Row> roomAndUserRows()
{
    // Denial texts that occur only in this table, kept local so the rows stay short.
    const QString bySettings = "-Denied by permission settings.";
    const QString notModerator = "-Room moderator or Admin privilege required";
    const QString lastModerator = "-Cannot disable the last moderator in this room.";
    const QString noSelf = "-Private chat with yourself";
    const QString inRoom = "-User is already in Room";
    // Several rows give the same answer to every actor. This happens where a check on the inputs
    // (room type, self-target, missing room or user) decides before anything about the requester
    // is looked at.
    return {
        // 1 has a private room with 6 too: administrators are not held to one.
        { "CreatePrivateRoom with 6", make<CreatePrivateRoomPermissionWatcher>(qint64(Partner)),
            { "+", kActive, "+", "-", "+" } },
        { "CreatePrivateRoom with oneself", makeForSelf<CreatePrivateRoomPermissionWatcher>(),
            { noSelf, noSelf, noSelf, noSelf, noSelf } },
        { "CreatePrivateRoom with nobody yet", make<CreatePrivateRoomPermissionWatcher>(qint64(-1)),
            { "+", kActive, "+", "+", "+" } },
        { "CreatePublicRoom", make<CreatePublicRoomPermissionWatcher>(),
            { "+", "-User status must be active.", bySettings, "+", bySettings } },
        { "ClonePublicRoom 10", make<ClonePublicRoomPermissionWatcher>(qint64(10)),
            { "+", "-User status must be active.", bySettings, "+", noRelation(5, 10) } },
        { "ClonePublicRoom 20", make<ClonePublicRoomPermissionWatcher>(qint64(20)),
            { "-Only Public room can be cloned", "-Only Public room can be cloned",
                "-Only Public room can be cloned", "-Only Public room can be cloned",
                "-Only Public room can be cloned" } },
        { "ClonePublicRoom 99", make<ClonePublicRoomPermissionWatcher>(qint64(99)),
            { "?Room not found by roomId=99.", "?Room not found by roomId=99.",
                "?Room not found by roomId=99.", "?Room not found by roomId=99.",
                "?Room not found by roomId=99." } },
        { "SearchUser", make<SearchUserPermissionWatcher>(), { "+", kActive, "+", "+", "+" } },
        { "DeleteRoom 10", make<DeleteRoomPermissionWatcher>(qint64(10)),
            { "+", kActive, "+", "-Unhandled RoomType:Public", noRelation(5, 10) } },
        // Any member may delete a private room; an administrator any room.
        { "DeleteRoom 20", make<DeleteRoomPermissionWatcher>(qint64(20)),
            { "+", kActive, noRelation(3, 20), "+", noRelation(5, 20) } },
        { "DeleteRoom 99", make<DeleteRoomPermissionWatcher>(qint64(99)),
            { "?Room not found by roomId=99.", kActive, "?Room not found by roomId=99.",
                "?Room not found by roomId=99.", "?Room not found by roomId=99." } },
        { "ModeratePublicRoom 10", make<ModeratePublicRoomPermissionWatcher>(qint64(10)),
            { "+", kActive, "+", "-Moderator or admin rights required", noRelation(5, 10) } },
        // An administrator moderates only where he is a member.
        { "ModeratePublicRoom 11", make<ModeratePublicRoomPermissionWatcher>(qint64(11)),
            { noRelation(1, 11), kActive, "+", "-Moderator or admin rights required", noRelation(5, 11) } },
        { "ModeratePublicRoom 20", make<ModeratePublicRoomPermissionWatcher>(qint64(20)),
            { noRelation(1, 20), kActive, noRelation(3, 20), "-The meeting room type expected.",
                noRelation(5, 20) } },
        { "ReadRoomContent 10", make<ReadRoomContentPermissionWatcher>(qint64(10)),
            { "+", "+", "+", "+", noRelation(5, 10) } },
        { "SetPublicRoomModerator 10: 4 on",
            make<SetPublicRoomModeratorPermissionWatcher>(qint64(10), qint64(4), true),
            { "+", notModerator, "+", notModerator, noRelation(5, 10) } },
        { "SetPublicRoomModerator 10: 3 off",
            make<SetPublicRoomModeratorPermissionWatcher>(qint64(10), qint64(3), false),
            { lastModerator, notModerator, lastModerator, notModerator, noRelation(5, 10) } },
        { "SetPublicRoomModerator 10: 3 on",
            make<SetPublicRoomModeratorPermissionWatcher>(qint64(10), qint64(3), true),
            { "-The target user is already moderator", notModerator, "-The target user is already moderator",
                notModerator, noRelation(5, 10) } },
        { "SetPublicRoomModerator 10: 4 off",
            make<SetPublicRoomModeratorPermissionWatcher>(qint64(10), qint64(4), false),
            { "-The target user is already not moderator", notModerator,
                "-The target user is already not moderator", notModerator, noRelation(5, 10) } },
        { "SetPublicRoomModerator 10: 5 on",
            make<SetPublicRoomModeratorPermissionWatcher>(qint64(10), qint64(5), true),
            { noRelation(5, 10), notModerator, noRelation(5, 10), notModerator, noRelation(5, 10) } },
        { "SetPublicRoomModerator 21: 6 on",
            make<SetPublicRoomModeratorPermissionWatcher>(qint64(21), qint64(6), true),
            { "-Cannot set moderator for private room.", noRelation(2, 21), noRelation(3, 21),
                noRelation(4, 21), noRelation(5, 21) } },
        { "SetRoomPinnedOrArchivedOrMuted 10",
            make<SetRoomPinnedOrArchivedOrMutedPermissionWatcher>(qint64(10)), { "+", "+", "+", "+", "-" } },
        { "AddUserToPublicRoom 5 to 10", make<AddUserToPublicRoomPermissionWatcher>(qint64(5), qint64(10)),
            { "+", "-", "+", "-", "-" } },
        { "AddUserToPublicRoom 99 to 10", make<AddUserToPublicRoomPermissionWatcher>(qint64(99), qint64(10)),
            { "-User is not exists", "-", "-User is not exists", "-", "-" } },
        // Room 11 lets anybody join by himself...
        { "AddUserToPublicRoom oneself to 11", makeForSelf<AddUserToPublicRoomPermissionWatcher>(qint64(11)),
            { "+", "+", inRoom, inRoom, "+" } },
        // ... which is no right to bring someone else in.
        { "AddUserToPublicRoom 6 to 11", make<AddUserToPublicRoomPermissionWatcher>(qint64(6), qint64(11)),
            { "-", "-", "+", "-", "-" } },
        { "AddUserToPublicRoom 5 to 20", make<AddUserToPublicRoomPermissionWatcher>(qint64(5), qint64(20)),
            { "-", "-", "-", "-", "-" } },
        { "AddUserToPublicRooms 6 to none",
            make<AddUserToPublicRoomsPermissionWatcher>(qint64(6), QList<qint64>()),
            { "+", "+", "+", "+", "+" } },
        { "AddUserToPublicRooms 6 to 10, 11",
            make<AddUserToPublicRoomsPermissionWatcher>(qint64(6), QList<qint64> { 10, 11 }),
            { "-", "-", "+", "-", "-" } },
        { "AddUserToPublicRooms 4 to 11, 10",
            make<AddUserToPublicRoomsPermissionWatcher>(qint64(4), QList<qint64> { 11, 10 }),
            { "-", "-", inRoom, inRoom, "-" } },
        { "RemoveUserFromPublicRoom 4 from 10",
            make<RemoveUserFromPublicRoomPermissionWatcher>(qint64(4), qint64(10)),
            { "+", "-", "+", "+", "-" } },
        { "RemoveUserFromPublicRoom 3 from 10",
            make<RemoveUserFromPublicRoomPermissionWatcher>(qint64(3), qint64(10)),
            { "-Removing last Moderator from Public Room is forbidden", "-",
                "-Removing last Moderator from Public Room is forbidden", "-", "-" } },
        { "RemoveUserFromPublicRoom oneself from 11",
            makeForSelf<RemoveUserFromPublicRoomPermissionWatcher>(qint64(11)),
            { noRelation(1, 11), noRelation(2, 11), "-Removing last Moderator from Public Room is forbidden",
                "-", noRelation(5, 11) } },
        { "CanUserSelfAddToRoom 10", make<CanUserSelfAddToRoomPermissionWatcher>(qint64(10)),
            { "+", "-", "-", "-", "-" } },
        { "CanUserSelfAddToRoom 11", make<CanUserSelfAddToRoomPermissionWatcher>(qint64(11)),
            { "+", "+", "+", "+", "+" } },
        { "CanUserSelfAddToRoom 20", make<CanUserSelfAddToRoomPermissionWatcher>(qint64(20)),
            { "-Only RoomType::Public is allowed", "-Only RoomType::Public is allowed",
                "-Only RoomType::Public is allowed", "-Only RoomType::Public is allowed",
                "-Only RoomType::Public is allowed" } },
        { "CanUserSelfRemoveFromRoom 11", make<CanUserSelfRemoveFromRoomPermissionWatcher>(qint64(11)),
            { "+", "-", "+", "-", "-" } },
        { "CanUserSelfRemoveFromRoom 10", make<CanUserSelfRemoveFromRoomPermissionWatcher>(qint64(10)),
            { "+", "+", "+", "+", "+" } },
        // The crash simulation, the server settings and the accounts are
        // behind this one: active administrators only.
        { "AdminAction", make<AdminActionPermissionWatcher>(),
            { "+", kAdminRights, kAdminRights, kAdminRights, kAdminRights } },
        { "SetUserStatus of 4 to Suspended",
            make<SetUserStatusPermissionWatcher>(
                qint64(4), UserStatus::allValues(), UserStatus(UserStatus::Suspended)),
            { "+", "-", "-", "-", "-" } },
        { "SetUserAdminRole of 4 on", make<SetUserAdminRolePermissionWatcher>(qint64(4), true),
            { "+", "-", "-", "-", "-" } },
        { "SetUserPassword of 4", make<SetUserPasswordPermissionWatcher>(qint64(4)),
            { "+", "-", "-", "+", "-" } },
        { "UpdateUserProfile of 4", make<UpdateUserProfilePermissionWatcher>(qint64(4)),
            { "+", "-", "-", "+", "-" } },
        { "UpdateUserProfile of 7", make<UpdateUserProfilePermissionWatcher>(qint64(7)),
            { "-User deletion is in progress.", "-User deletion is in progress.",
                "-User deletion is in progress.", "-User deletion is in progress.",
                "-User deletion is in progress." } },
        { "UpdateUserProfile of 99", make<UpdateUserProfilePermissionWatcher>(qint64(99)),
            { "?User not found by userId=99.", "?User not found by userId=99.",
                "?User not found by userId=99.", "?User not found by userId=99.",
                "?User not found by userId=99." } },
        { "CanRenewWebApiAccessToken of 4", make<CanRenewWebApiAccessTokenPermissionWatcher>(qint64(4)),
            { "+", "-", "-", "+", "-" } },
        { "CanSeeOtherUsersPropertiesPersonalDetails",
            make<CanSeeOtherUsersPropertiesPersonalDetailsPermissionWatcher>(), { "+", "-", "-", "-", "-" } },
    };
}

// Rows for text messages and attachments. Messages 100 to 103 and attachments 200, 201 and 210 are
// records of the PermissionWorld fixture.
std::vector<Row> messageAndFileRows()
{
    // Both texts are expected from all five actors, because the message-type checks decide before
    // any right is weighed.
    const QString inDiscussion = "-Creating meetings in discussion is forbidden";
    const QString sameType = "-Text message is already has the same text message type";
    // Where Outsider expects noRelation(5, 10), the watcher reached room 10 through the message or
    // attachment and failed on his missing membership.
    return {
        { "CreateTextMessage in 10", make<CreateTextMessagePermissionWatcher>(qint64(10), false),
            { "+", "+", "+", "+", "-" } },
        // Room 10 forbids comments; its moderator answers to the server only.
        { "CreateTextMessage comment in 10", make<CreateTextMessagePermissionWatcher>(qint64(10), true),
            { "+", "-", "+", "-", "-" } },
        { "CreateTextMessage issue in 10",
            make<CreateTextMessagePermissionWatcher>(
                qint64(10), false, TextMessageType(TextMessageType::Issue)),
            { "+", "+", "+", "+", "-" } },
        { "CreateTextMessage meeting comment in 10",
            make<CreateTextMessagePermissionWatcher>(
                qint64(10), true, TextMessageType(TextMessageType::Meeting)),
            { inDiscussion, inDiscussion, inDiscussion, inDiscussion, inDiscussion } },
        { "UpdateTextMessage 100", make<UpdateTextMessagePermissionWatcher>(qint64(100)),
            { "+", kNotOwner, "+", "+", kNotOwner } },
        { "UpdateTextMessage 101", make<UpdateTextMessagePermissionWatcher>(qint64(101)),
            { "+", kNotOwner, "+", "-", kNotOwner } },
        { "UpdateTextMessage 999", make<UpdateTextMessagePermissionWatcher>(qint64(999)),
            { "?TextMessage not found by textMessageId=999.", "?TextMessage not found by textMessageId=999.",
                "?TextMessage not found by textMessageId=999.",
                "?TextMessage not found by textMessageId=999.",
                "?TextMessage not found by textMessageId=999." } },
        // The type test comes before any right, an administrator's too.
        { "UpdateTextMessage 100 to Regular",
            make<UpdateTextMessagePermissionWatcher>(qint64(100), TextMessageType(TextMessageType::Regular)),
            { sameType, sameType, sameType, sameType, sameType } },
        { "UpdateTextMessage 100 to Issue",
            make<UpdateTextMessagePermissionWatcher>(qint64(100), TextMessageType(TextMessageType::Issue)),
            { "+", kNotOwner, "+", "+", "-" } },
        { "UpdateTextMessage 101 to Meeting",
            make<UpdateTextMessagePermissionWatcher>(qint64(101), TextMessageType(TextMessageType::Meeting)),
            { inDiscussion, inDiscussion, inDiscussion, inDiscussion, inDiscussion } },
        { "DeleteTextMessage 100", make<DeleteTextMessagePermissionWatcher>(qint64(100)),
            { "+", kNotOwner, "+", "+", kNotOwner } },
        { "DeleteTextMessage 101", make<DeleteTextMessagePermissionWatcher>(qint64(101)),
            { "+", kNotOwner, "+", "-", kNotOwner } },
        { "SetIssueProperty 102 (assigned to 4)", make<SetIssuePropertyPermissionWatcher>(qint64(102)),
            { "+", "-", "+", "+", noRelation(5, 10) } },
        { "SetIssueProperty 103 (nobody's)", make<SetIssuePropertyPermissionWatcher>(qint64(103)),
            { "+", "-", "+", "-", noRelation(5, 10) } },
        { "SetIssueProperty 100 (no issue)", make<SetIssuePropertyPermissionWatcher>(qint64(100)),
            { "+", "-Issue expected", "+", "+", noRelation(5, 10) } },
        { "CreateAttachmentWithNewTextMessage in 10",
            make<CreateAttachmentWithNewTextMessagePermissionWatcher>(qint64(10), false),
            { "+", "+", "+", "+", noRelation(5, 10) } },
        { "CreateAttachmentWithNewTextMessage comment in 10",
            make<CreateAttachmentWithNewTextMessagePermissionWatcher>(qint64(10), true),
            { "+", "-", "+", "-", noRelation(5, 10) } },
        { "CreateAttachmentForExistingTextMessage 100",
            make<CreateAttachmentForExistingTextMessagePermissionWatcher>(qint64(100)),
            { "+", kNotOwner, "+", "+", noRelation(5, 10) } },
        { "CreateAttachmentForExistingTextMessage 101",
            make<CreateAttachmentForExistingTextMessagePermissionWatcher>(qint64(101)),
            { "+", kNotOwner, "+",
                "-Since there is no permission to update a text message, there is no permission to add an "
                "attachment to it.",
                noRelation(5, 10) } },
        // Only the author, the room's moderators and active administrators
        // write into a file, though 2 may send files in room 10.
        { "UploadAttachment 200 (of 4)", make<UploadAttachmentPermissionWatcher>(qint64(200)),
            { "+", kNotAttachmentOwner, "+", "+", "-" } },
        { "UploadAttachment 201 (of 3)", make<UploadAttachmentPermissionWatcher>(qint64(201)),
            { "+", kNotAttachmentOwner, "+", kNotAttachmentOwner, "-" } },
        { "UploadAttachment 999", make<UploadAttachmentPermissionWatcher>(qint64(999)),
            { "?Attachment not found by attachmentId=999.", "?Attachment not found by attachmentId=999.",
                "?Attachment not found by attachmentId=999.", "?Attachment not found by attachmentId=999.",
                "?Attachment not found by attachmentId=999." } },
        { "DownloadAttachment 200", make<DownloadAttachmentPermissionWatcher>(qint64(200)),
            { "+", "+", "+", "+", noRelation(5, 10) } },
        { "DownloadAttachment 200, 210",
            make<DownloadAttachmentPermissionWatcher>(QList<qint64> { 200, 210 }),
            { noRelation(1, 20), noRelation(2, 20), noRelation(3, 20), "+", noRelation(5, 10) } },
        { "DownloadAttachment none", make<DownloadAttachmentPermissionWatcher>(QList<qint64>()),
            { "+", "+", "+", "+", "+" } },
        { "DownloadAttachment 999", make<DownloadAttachmentPermissionWatcher>(qint64(999)),
            { "?Attachment not found by attachmentId=999.", "?Attachment not found by attachmentId=999.",
                "?Attachment not found by attachmentId=999.", "?Attachment not found by attachmentId=999.",
                "?Attachment not found by attachmentId=999." } },
        { "RenameOrDeleteAttachment 200", make<RenameOrDeleteAttachmentPermissionWatcher>(qint64(200)),
            { "+", kNotAttachmentOwner, "+", "+", kNotAttachmentOwner } },
        // 4 may take his file away but not put it into 3's message; the
        // refusal does not pass on why.
        { "MoveAttachment 200 to 102",
            make<MoveAttachmentToAnotherTextMessagePermissionWatcher>(qint64(200), qint64(102)),
            { "+", "-", "+", "-", "-" } },
        { "MoveAttachment 200 to 100",
            make<MoveAttachmentToAnotherTextMessagePermissionWatcher>(qint64(200), qint64(100)),
            { "+", "-", "+", "+", "-" } },
    };
}

// Rows for screen sharing, nudges, intercom and calls. Most refusals here are a bare "-" with no
// explanation.
std::vector<Row> callRows()
{
    // CanCall 99 gives "-" to everyone, with no not-found text, unlike the room watchers asked
    // about room 99.
    return {
        { "ShareScreen 10", make<ShareScreenPermissionWatcher>(qint64(10)), { "+", "-", "-", "-", "-" } },
        { "CanSendNudge 10", make<CanSendNudgePermissionWatcher>(qint64(10)), { "+", "-", "+", "+", "-" } },
        { "IntercomListen 10", make<IntercomListenPermissionWatcher>(qint64(10)),
            { "+", "+", "+", "+", "-" } },
        { "IntercomTalk 11", make<IntercomTalkPermissionWatcher>(qint64(11)), { "-", "-", "+", "+", "-" } },
        { "IntercomWatchVideo 20", make<IntercomWatchVideoPermissionWatcher>(qint64(20)),
            { "-", "-", "-", "+", "-" } },
        { "IntercomStreamVideo 21", make<IntercomStreamVideoPermissionWatcher>(qint64(21)),
            { "+", "-", "-", "-", "-" } },
        { "CanCall 10", make<CanCallPermissionWatcher>(qint64(10)), { "+", "+", "+", "+", "-" } },
        { "CanCall 20", make<CanCallPermissionWatcher>(qint64(20)), { "-", "-", "-", "+", "-" } },
        { "CanCall 99", make<CanCallPermissionWatcher>(qint64(99)), { "-", "-", "-", "-", "-" } },
    };
}

// Fixture that runs the row tables. It inherits the organisation and engine from PermissionWorld,
// so every test starts from the same records.
class PermissionWatchersTest : public PermissionWorld
{
protected:
    // Each row asked by each actor: the answer held after construction, and
    // that of a clone, which must be the same.
    void checkRows(const std::vector<Row>& rows)
    {
        // The moderator test logs every requester outside the room.
        LogCapture log;
        // Parent of every clone made in the loop. Its destruction at the end of checkRows also
        // destroys the clones, which is why they are kept as raw pointers.
        QObject owner;
        for (const Row& row : rows) {
            // ASSERT rather than EXPECT: a row with the wrong count would make the expected.at(i)
            // below read past its end, so the test stops on that row instead.
            ASSERT_EQ(row.expected.size(), 5) << row.name;
            for (int i = 0; i < 5; ++i) {
                SCOPED_TRACE(std::string(row.name) + " asked by " + std::to_string(kActors[i]));
                // Deleted at the end of each iteration, so a watcher never stays alive into the
                // next actor's check.
                std::unique_ptr<PermissionWatcher> watcher(row.makeWatcher(kActors[i], engine()));
                // permission() is the answer stored when the watcher was built; it is compared in
                // shortForm so the explanation text is checked too.
                EXPECT_EQ(shortForm(watcher->permission()), row.expected.at(i));
                // The stored answer must equal a fresh determinePermission(); otherwise the
                // watcher would report something a new computation no longer gives.
                EXPECT_EQ(watcher->permission(), watcher->determinePermission());
                // The family shows itself to the object model as the base.
                EXPECT_STREQ(watcher->metaObject()->className(), "PermissionWatcher");
                // The clone is made from a live watcher and must reproduce its requester and its
                // answer without being told them again.
                PermissionWatcher* clone = watcher->clone(&owner);
                // Checks that the clone takes the owner as its QObject parent, which is what frees
                // it when owner goes out of scope.
                EXPECT_EQ(clone->parent(), &owner);
                EXPECT_EQ(clone->requesterUserId(), kActors[i]);
                EXPECT_EQ(shortForm(clone->permission()), row.expected.at(i));
            }
        }
    }
};

// Each row of roomAndUserRows, asked by each of the five actors.
TEST_F(PermissionWatchersTest, RoomAndUserWatchersByActor)
{
    checkRows(roomAndUserRows());
}

// Each row of messageAndFileRows, asked by each of the five actors.
TEST_F(PermissionWatchersTest, MessageAndAttachmentWatchersByActor)
{
    checkRows(messageAndFileRows());
}

// Each row of callRows, asked by each of the five actors.
TEST_F(PermissionWatchersTest, CallAndIntercomWatchersByActor)
{
    checkRows(callRows());
}

// Explanation texts of the account watchers, all asked by the active administrator so that the
// target and status checks decide and not the requester's rights.
TEST_F(PermissionWatchersTest, AccountAdministrationTexts)
{
    // The full list of statuses, so that only the transition itself, and not the list of allowed
    // current statuses, can refuse.
    const QList<UserStatus> all = UserStatus::allValues();
    const struct
    {
        const char* name;
        MakeWatcher makeWatcher;
        QString expected;
    } cases[] = {
        { "status of oneself",
            make<SetUserStatusPermissionWatcher>(qint64(Admin), all, UserStatus(UserStatus::Suspended)),
            "-You can't set user status for yourself." },
        { "status of nobody",
            make<SetUserStatusPermissionWatcher>(qint64(99), all, UserStatus(UserStatus::Suspended)),
            "?User not found by userId=99." },
        { "status not among the allowed",
            make<SetUserStatusPermissionWatcher>(
                qint64(Member), QList<UserStatus> { UserStatus::Suspended }, UserStatus(UserStatus::Active)),
            "-Wrong current UserStatus: Active" },
        { "Active to Active",
            make<SetUserStatusPermissionWatcher>(qint64(Member), all, UserStatus(UserStatus::Active)),
            "-Wrong user status transition for user u4: from Active to Active" },
        { "being deleted to Active",
            make<SetUserStatusPermissionWatcher>(qint64(Leaving), all, UserStatus(UserStatus::Active)),
            "-Wrong user status transition for user u7: from DeletionInProgress to Active" },
        { "being deleted to Suspended",
            make<SetUserStatusPermissionWatcher>(qint64(Leaving), all, UserStatus(UserStatus::Suspended)),
            "+" },
        { "Suspended to Active",
            make<SetUserStatusPermissionWatcher>(qint64(SuspendedAdmin), all, UserStatus(UserStatus::Active)),
            "+" },
        { "admin role of oneself", make<SetUserAdminRolePermissionWatcher>(qint64(Admin), false),
            "-You can't enable or disable the admin role for yourself." },
        { "admin role of nobody", make<SetUserAdminRolePermissionWatcher>(qint64(99), true),
            "?User not found by userId=99." },
        { "admin who is one", make<SetUserAdminRolePermissionWatcher>(qint64(SuspendedAdmin), true),
            "-The user already is  admin" },
        { "no admin who is none", make<SetUserAdminRolePermissionWatcher>(qint64(Member), false),
            "-The user already is not admin" },
        { "admin role taken", make<SetUserAdminRolePermissionWatcher>(qint64(SuspendedAdmin), false), "+" },
    };
    // One requester (Admin) for every case, so the differences come from the inputs alone: the
    // target user, the allowed current statuses and the wanted status or role.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The factory is called with Admin as requester, and the watcher is freed at the end of
        // each case.
        std::unique_ptr<PermissionWatcher> watcher(c.makeWatcher(Admin, engine()));
        EXPECT_EQ(shortForm(watcher->permission()), c.expected);
    }
}

TEST_F(PermissionWatchersTest, OwnPasswordAndTokenFollowTheGlobalLayers)
{
    // 6's personal layer denies changing the password, and with it renewing
    // the Web API token, which every layer grants.
    EXPECT_EQ(shortForm(SetUserPasswordPermissionWatcher(Partner, Partner, engine()).permission()), "-");
    // The token follows the password permission, so 6's own token is refused too although every
    // layer grants renewing it.
    EXPECT_EQ(
        shortForm(CanRenewWebApiAccessTokenPermissionWatcher(Partner, Partner, engine()).permission()), "-");
    // Member asking about 6's token is refused as well.
    EXPECT_EQ(
        shortForm(CanRenewWebApiAccessTokenPermissionWatcher(Partner, Member, engine()).permission()), "-");

    // A user made to change his password may, whatever the settings say.
    User partner = engine()->userEngine()->userById(Partner);
    // The properties are copied, changed and then written back as a whole new User, since the
    // update call takes a complete record.
    UserProperties properties = partner.properties();
    properties.setIsUserForcedToChangeItsPassword(true);
    // Every field but the properties is copied unchanged from the stored user, so only the
    // forced-change flag differs.
    engine()->userEngine()->updateUser(User(Partner, partner.userName(), partner.passwordHash(),
        partner.status(), false, properties, partner.createdUtcMillis(), partner.lastModifiedUtcMillis()));
    // The forced flag outweighs 6's personal denial, but only when 6 asks for himself.
    EXPECT_EQ(shortForm(SetUserPasswordPermissionWatcher(Partner, Partner, engine()).permission()), "+");
    // Member asking to change 6's password stays refused although 6 is now forced to change it.
    EXPECT_EQ(shortForm(SetUserPasswordPermissionWatcher(Partner, Member, engine()).permission()), "-");
}

// Searching for users needs the right to create at least one kind of room, private or public.
TEST_F(PermissionWatchersTest, SearchNeedsOneRoomCreationRight)
{
    // With both creation rights denied by the server, only a personal grant or admin rights can
    // still allow the search.
    engine()->serverPropertyEngine()->setBasicGlobalPermissions(withStates(GlobalPermissions::allGranted(),
        { { CreatePrivateRoom, PermissionState::Denied }, { CreatePublicRoom, PermissionState::Denied } }));
    // Outsider has neither room creation right left, so the search is refused with the settings
    // text.
    EXPECT_EQ(shortForm(SearchUserPermissionWatcher(Outsider, engine()).permission()),
        "-Denied by permission settings.");
    // 4's personal layer grants public rooms.
    EXPECT_EQ(shortForm(SearchUserPermissionWatcher(Member, engine()).permission()), "+");
    // The active administrator may search although the server denies both creation rights.
    EXPECT_EQ(shortForm(SearchUserPermissionWatcher(Admin, engine()).permission()), "+");
    // Outsider is refused a private room with nobody yet, which matches the refused search above.
    EXPECT_EQ(shortForm(CreatePrivateRoomPermissionWatcher(-1, Outsider, engine()).permission()), "-");
}

// A requester id with no user record turns into a denial that names the missing user, not into a
// grant.
TEST_F(PermissionWatchersTest, AWatcherOfAMissingRequesterSaysSo)
{
    // Compared as a whole Permission, so this checks the flag and the plain explanation text
    // together.
    EXPECT_EQ(CreatePublicRoomPermissionWatcher(99, engine()).permission(),
        Permission(false, "User not found by userId=99."));
    EXPECT_EQ(ModeratePublicRoomPermissionWatcher(10, 99, engine()).permission(),
        Permission(false, "User not found by userId=99."));
    EXPECT_EQ(SetIssuePropertyPermissionWatcher(100, 99, engine()).permission(),
        Permission(false, "User not found by userId=99."));
    // The admin action check refuses a missing requester with its own admin rights text, not the
    // not-found text.
    EXPECT_EQ(
        AdminActionPermissionWatcher(99, engine()).permission(), Permission(false, "Admin rights required"));
}

// A watcher kind that forgot its rule refuses, and says so in the log.
TEST_F(PermissionWatchersTest, AWatcherWithoutARuleRefuses)
{
    // A subclass that overrides only clone and supplies no rule of its own, so the base class's
    // answer is the one tested.
    class Unfinished : public PermissionWatcher
    {
    public:
        // Admin is passed as requester, so a refusal here cannot come from a lack of rights.
        explicit Unfinished(Engine* engine)
            : PermissionWatcher(Admin, engine, nullptr)
        {
            // The answer is computed in the constructor, the same step the checks in checkRows
            // rely on when they read permission() straight after construction.
            updatePermission();
        }
        // Clone builds a fresh watcher and then reparents it, so it ends up with the parent the
        // caller asked for, as checkRows expects of every clone.
        PermissionWatcher* clone(QObject* parent) const override
        {
            auto* copy = new Unfinished(engine());
            copy->setParent(parent);
            return copy;
        }
    };
    // Log capture is started before construction, because the critical message is written while
    // the constructor runs.
    LogCapture log;
    const Unfinished watcher(engine());
    // With no rule, the answer is a denial with an empty explanation, equal to
    // Permission::denied().
    EXPECT_EQ(watcher.permission(), Permission::denied());
    // Exactly one critical message is expected, so a second log line from the base would also fail
    // the test.
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { "Implement me in subclass" });
}

// Asked about room 11 by Admin, the self-removal check logs the missing relation as critical and
// still grants.
TEST_F(PermissionWatchersTest, TheModeratorTestLogsARequesterOutsideTheRoom)
{
    LogCapture log;
    EXPECT_TRUE(CanUserSelfRemoveFromRoomPermissionWatcher(11, Admin, engine()).permission().isGranted());
    // The expected text keeps the quotation marks, because the logged value is a quoted string.
    EXPECT_EQ(log.texts(QtCriticalMsg),
        QStringList { "\"UserToRoomRelation not found by userId=1 and roomId=11.\"" });
    // Cleared so the Moderator case is judged only on what it logs itself.
    log.clear();
    EXPECT_TRUE(CanUserSelfRemoveFromRoomPermissionWatcher(11, Moderator, engine()).permission().isGranted());
    // Moderator has a relation to room 11, so not even a lower-level message is expected.
    EXPECT_TRUE(log.texts().isEmpty());
}

// changed must be emitted once for each change of the answer, and for no other event.
TEST_F(PermissionWatchersTest, ChangedFollowsEveryChangeOfTheAnswer)
{
    ModeratePublicRoomPermissionWatcher watcher(10, Member, engine());
    int changes = 0;
    // The lambda captures changes by reference, and changes outlives the watcher, so every
    // emission is counted in this scope.
    QObject::connect(&watcher, &PermissionWatcher::changed, [&] { ++changes; });
    EXPECT_EQ(shortForm(watcher.permission()), "-Moderator or admin rights required");

    // An event that leaves the answer as it is.
    setPinned(Member, 10, true);
    // Pinning updates Member's relation to room 10 without changing the answer, so nothing is
    // emitted.
    EXPECT_EQ(changes, 0);

    // Denied before and after, for another reason.
    setUserStatus(Member, UserStatus::Suspended);
    // Still a denial, but the explanation differs, so a change of text alone counts as a change of
    // the answer.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(shortForm(watcher.permission()), "-UserStatus must be active.");

    setUserStatus(Member, UserStatus::Active);
    // Reactivation brings back the moderator text, which is a change again: the count reaches 2.
    EXPECT_EQ(changes, 2);
    // The current relation is read first so that only the moderator flag changes when it is
    // written back.
    UserToRoomRelation relation = engine()->userToRoomRelationEngine()->userToRoomRelation(Member, 10);
    UserToRoomRelationProperties properties = relation.properties();
    properties.setIsModerator(true);
    engine()->userToRoomRelationEngine()->updateUserToRoomRelation(
        UserToRoomRelation(Member, 10, properties));
    // The watcher recomputes after a relation update, and the grant is the third change.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(shortForm(watcher.permission()), "+");
}

// A watcher kept alive must pick up a change of the server's public room settings without being
// rebuilt.
TEST_F(PermissionWatchersTest, AKeptWatcherFollowsTheSettings)
{
    // No sending in the main thread: no issues either, and the refusal is the
    // issue rule's, without a text.
    CreateTextMessagePermissionWatcher issue(10, false, TextMessageType::Issue, Member, engine());
    // The same question from the active administrator, which the changed settings must not affect.
    CreateTextMessagePermissionWatcher issueAsAdmin(10, false, TextMessageType::Issue, Admin, engine());
    int changes = 0;
    QObject::connect(&issue, &PermissionWatcher::changed, [&] { ++changes; });
    EXPECT_TRUE(issue.permission().isGranted());

    engine()->serverPropertyEngine()->setBasicPublicRoomPermissions(
        withStates(RoomPermissions::allGranted(), { { SendMain, PermissionState::Denied } }));
    // Exactly one emission for one settings change.
    EXPECT_EQ(changes, 1);
    // The refusal carries no explanation, since the issue rule refuses on its own without a text.
    EXPECT_EQ(issue.permission(), Permission::denied());
    // A freshly built issue creation watcher agrees with the kept one.
    EXPECT_EQ(CreateIssuesPermissionWatcher(10, Member, engine()).permission(), Permission::denied());
    // The administrator's kept watcher still grants after the server denies sending in the main
    // thread.
    EXPECT_TRUE(issueAsAdmin.permission().isGranted());
}

// This watcher recomputes only when a relation in its own room is updated. Until then it keeps an
// answer that may no longer hold.
TEST_F(PermissionWatchersTest, PinningWatcherRecomputesOnlyOnUpdatesOfItsRoom)
{
    SetRoomPinnedOrArchivedOrMutedPermissionWatcher watcher(10, Member, engine());
    int changes = 0;
    QObject::connect(&watcher, &PermissionWatcher::changed, [&] { ++changes; });
    EXPECT_TRUE(watcher.permission().isGranted());

    // Member's relation to room 10 is deleted, yet no recomputation follows from the deletion.
    engine()->userToRoomRelationEngine()->deleteUserToRoomRelation(Member, 10);
    setPinned(Member, 11, true); // another room's update
    // After an update in room 11 the stored answer is still the stale grant, showing that events
    // in other rooms are ignored.
    EXPECT_TRUE(watcher.permission().isGranted());
    EXPECT_EQ(changes, 0);

    // Started here so that only the log of the recomputation triggered by room 10 is captured.
    LogCapture log;
    // An update of Moderator's relation in room 10 makes the watcher look again at Member's
    // relation, which is now gone.
    setPinned(Moderator, 10, true); // anybody's update in room 10
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(watcher.permission(), Permission::denied());
    // The missing relation of requester 4 is logged once as critical, and the answer becomes the
    // bare denial.
    EXPECT_EQ(log.texts(QtCriticalMsg),
        QStringList { "\"UserToRoomRelation not found by userId=4 and roomId=10.\"" });
}

// A clone keeps following events after the watcher it came from is destroyed.
TEST_F(PermissionWatchersTest, AClonedWatcherLivesOnItsOwn)
{
    QObject owner;
    PermissionWatcher* clone = nullptr;
    {
        // The original lives only inside this block, so everything after the block works on the
        // clone alone.
        ModeratePublicRoomPermissionWatcher original(10, Member, engine());
        // Ownership goes to owner, which frees the clone when the test ends.
        clone = original.clone(&owner);
    }
    int changes = 0;
    QObject::connect(clone, &PermissionWatcher::changed, [&] { ++changes; });
    setUserStatus(Member, UserStatus::Suspended);
    // The clone received the status change on its own, one emission.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(shortForm(clone->permission()), "-UserStatus must be active.");
    // The owner holds the clone and nothing else, so cloning left no other object under it.
    EXPECT_EQ(owner.children(), QObjectList { clone });
}

// In a private room a call also needs the other member's right to talk; in a public room only the
// requester's rights count.
TEST_F(PermissionWatchersTest, PrivateCallsNeedTheOtherMemberToo)
{
    // Room 21 is Admin's private room with 6, and the call is granted at first.
    CanCallPermissionWatcher adminCall(21, Admin, engine());
    EXPECT_TRUE(adminCall.permission().isGranted());

    // 6 can no longer talk in private rooms; 1 still can, as an active
    // administrator, but cannot ring 6.
    engine()->serverPropertyEngine()->setBasicPrivateRoomPermissions(
        withStates(RoomPermissions::allGranted(), { { Talk, PermissionState::Denied } }));
    // The kept watcher follows the settings: Admin may still talk, but 6 may not, so the call is
    // denied.
    EXPECT_EQ(adminCall.permission(), Permission::denied());
    // Shows that Admin's own talk right is intact, so the call refusal above comes from the other
    // member.
    EXPECT_TRUE(IntercomTalkPermissionWatcher(21, Admin, engine()).permission().isGranted());
    // Member's call in private room 20 is denied in the same way.
    EXPECT_EQ(CanCallPermissionWatcher(20, Member, engine()).permission(), Permission::denied());

    // In a public room the others are not asked: 4 lacks talk in room 11,
    // 3 does not.
    RoomProperties open = engine()->roomEngine()->roomById(11).properties();
    open.setSpecificRoomPermissions(withStates(RoomPermissions(), { { Talk, PermissionState::Denied } }));
    // The room is written back under its own id and type, with the name "open".
    engine()->roomEngine()->updateRoom(Room(11, RoomType::Public, "open", open, 1, 1));
    // The room layer denies talk, so Member cannot call, while listening, which the room layer
    // leaves alone, stays granted.
    EXPECT_EQ(CanCallPermissionWatcher(11, Member, engine()).permission(), Permission::denied());
    EXPECT_TRUE(IntercomListenPermissionWatcher(11, Member, engine()).permission().isGranted());
    // The moderator takes the server's public set untouched by the room, so his call is granted.
    EXPECT_TRUE(CanCallPermissionWatcher(11, Moderator, engine()).permission().isGranted());
}

// A personal denial of the intercom denies each of its four uses and calling, but leaves the
// nudge.
TEST_F(PermissionWatchersTest, NoIntercomNoneOfItsUses)
{
    // Outsider joins room 11 with UseIntercom denied in his own layer, so any refusal below comes
    // from that one entry.
    addRelation(
        Outsider, 11, false, withStates(RoomPermissions(), { { UseIntercom, PermissionState::Denied } }));
    // Each watcher is built with new and deleted in the loop body, so none outlives its check.
    for (PermissionWatcher* watcher : std::initializer_list<PermissionWatcher*> {
             new IntercomListenPermissionWatcher(11, Outsider, engine()),
             new IntercomTalkPermissionWatcher(11, Outsider, engine()),
             new IntercomWatchVideoPermissionWatcher(11, Outsider, engine()),
             new IntercomStreamVideoPermissionWatcher(11, Outsider, engine()),
             new CanCallPermissionWatcher(11, Outsider, engine()) }) {
        EXPECT_EQ(watcher->permission(), Permission::denied());
        delete watcher;
    }
    // Nudging does not depend on the intercom, so it remains granted.
    EXPECT_TRUE(CanSendNudgePermissionWatcher(11, Outsider, engine()).permission().isGranted());
}

// The filter keeps in each set only the rooms the user may use for that purpose. The result is
// compared as sorted sets.
TEST_F(PermissionWatchersTest, IntercomSummaryKeepsTheAllowedRoomsInOrder)
{
    // 4 may not stream video in room 11; room 99 does not exist; 4 is no
    // member of room 21.
    addRelation(
        Member, 11, false, withStates(RoomPermissions(), { { StreamVideo, PermissionState::Denied } }));
    // The asked sets are given out of order, and include a missing room (99) and a room Member is
    // not in (21).
    const UserIntercomSummary asked(Member, FlatSet<qint64>({ 99, 20, 11, 10, 21 }), FlatSet<qint64>({ 11 }),
        FlatSet<qint64>(), FlatSet<qint64>({ 20, 11, 10 }));
    // Room 99 and room 21 drop out of the first set, leaving 10, 11 and 20. The last set loses 11,
    // where streaming video is denied, leaving 10 and 20.
    const UserIntercomSummary allowed = UserIntercomSummaryPermissionFilter::filter(engine(), asked);
    // On mismatch, the filtered summary is printed so the failing set can be seen.
    EXPECT_EQ(allowed,
        UserIntercomSummary(Member, FlatSet<qint64>({ 10, 11, 20 }), FlatSet<qint64>({ 11 }),
            FlatSet<qint64>(), FlatSet<qint64>({ 10, 20 })))
        << allowed.toString().toStdString();

    // An active administrator keeps every room he is a member of.
    const UserIntercomSummary admin(Admin, FlatSet<qint64>({ 21, 11, 10 }), FlatSet<qint64>({ 10 }),
        FlatSet<qint64>({ 21 }), FlatSet<qint64>({ 11 }));
    // Room 11 is dropped from the first set and the last set becomes empty, while rooms 10 and 21
    // stay where they were asked.
    EXPECT_EQ(UserIntercomSummaryPermissionFilter::filter(engine(), admin),
        UserIntercomSummary(Admin, FlatSet<qint64>({ 10, 21 }), FlatSet<qint64>({ 10 }),
            FlatSet<qint64>({ 21 }), FlatSet<qint64>()));

    // An empty summary passes through unchanged.
    EXPECT_EQ(
        UserIntercomSummaryPermissionFilter::filter(engine(), UserIntercomSummary()), UserIntercomSummary());
    // The filtered empty summary is also null, so the filter does not turn an empty input into a
    // non-null one.
    EXPECT_TRUE(UserIntercomSummaryPermissionFilter::filter(engine(), UserIntercomSummary()).isNull());
}

} // namespace
