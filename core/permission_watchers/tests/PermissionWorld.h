#pragma once

// One small organisation that every permission test reads, written straight
// into storage before the first watcher is built:
//
//   users  1 active admin, 2 suspended admin, 3 moderator of rooms 10 and 11,
//          4 member, 5 outsider (in no room), 6 partner of 4 and of 1 in
//          private rooms, 7 an account being deleted
//   rooms  10 public "team": 1, 2, 3 (moderator), 4
//          11 public "open", anybody may join, nobody may leave: 3
//             (moderator), 4
//          20 private: 4 and 6;  21 private: 1 and 6
//   layers basic global: canCreatePublicRoom and
//          canSeeOtherUsersPropertiesPersonalDetails Denied; personal global
//          of 4: canCreatePublicRoom Granted; of 6: canChangePassword Denied
//          basic public rooms: canShareScreen and
//          canChangePropertiesOfUnrelatedIssues Denied
//          room 10's own layer: canSendNudge, the main-thread emoji
//          reactions, the sidebar and sending comments Denied;
//          canChangePropertiesOfUnrelatedIssues Granted (a room cannot grant)
//          4's personal layer in room 10: canSendNudge and canShareScreen
//          Granted (the first undoes the room's denial, the second cannot
//          undo the server's)
//          room 20's own layer all Denied (ignored: the room is private)
//   texts  100 by 4 in room 10; 101 by 4, a comment under 100; 102 an issue
//          by 3 assigned to 4; 103 an issue by 1 assigned to nobody; 110 by 6
//          in room 20
//   files  200 on 100, 201 on 102, 210 on 110
#include "EffectivePermissions.h"
#include "EngineTestSupport.h"
#include "Permission.h"
#include "PermissionWatcher.h"
#include "ServerPropertyEngine.h"
#include "UserEngine.h"
#include "UserToRoomRelationEngine.h"

#include "AttachmentDao.h"
#include "TextMessageDao.h"

#include <initializer_list>
#include <memory>
#include <utility>

namespace permission_test {

// RoomPermissions members by key, for building layers.
enum RoomKey
{
    SendMain = 1,
    SendDiscussion,
    EditOwnMain,
    EditOwnDiscussion,
    AttachOwnMain,
    AttachOwnDiscussion,
    SendFilesMain,
    SendFilesDiscussion,
    ReactMain,
    ReactDiscussion,
    UnrelatedIssues,
    RecordMeetings,
    UseIntercom,
    Listen,
    Talk,
    WatchVideo,
    StreamVideo,
    ShareScreen,
    Nudge,
    WhoReadMain,
    WhoReadDiscussion,
    Sidebar,
    CreateIssues,
    CreateMeetings
};

// GlobalPermissions members by key.
enum GlobalKey
{
    CreatePrivateRoom = 1,
    CreatePublicRoom,
    SeeOtherUsersDetails,
    ChangePassword,
    SeeTaskBoard,
    SeeMeetingBoard,
    RenewWebApiAccessToken
};

using States = std::initializer_list<std::pair<int, PermissionState>>;

// `base` with the listed members changed.
template <typename Set> Set withStates(Set base, States states)
{
    for (const auto& [key, state] : states) {
        base.setStateOfKey(key, state);
    }
    return base;
}

// "+" for a grant, "-" and the explanation for a refusal, "?" and the
// explanation for a refusal because something named does not exist
// (Permission::notFound): the form the tables below write their
// expectations in.
inline QString shortForm(const Permission& permission)
{
    if (permission.isGranted()) {
        return QStringLiteral("+");
    }
    return (permission.namesMissing() ? QStringLiteral("?") : QStringLiteral("-")) + permission.explanation();
}

// The not-found texts, in the same short form.
inline QString noRelation(qint64 userId, qint64 roomId)
{
    return "-" + Engine::userToRoomRelationNotFoundText(userId, roomId);
}

enum Actor : qint64
{
    Admin = 1,
    SuspendedAdmin = 2,
    Moderator = 3,
    Member = 4,
    Outsider = 5,
    Partner = 6,
    Leaving = 7
};

class PermissionWorld : public engine_test::EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        addUser(Admin, UserStatus::Active, true);
        addUser(SuspendedAdmin, UserStatus::Suspended, true);
        addUser(Moderator);
        addUser(Member, UserStatus::Active, false,
            withStates(GlobalPermissions(), { { CreatePublicRoom, PermissionState::Granted } }));
        addUser(Outsider);
        addUser(Partner, UserStatus::Active, false,
            withStates(GlobalPermissions(), { { ChangePassword, PermissionState::Denied } }));
        addUser(Leaving, UserStatus::DeletionInProgress);

        ServerPropertyEngine* settings = engine()->serverPropertyEngine();
        settings->setBasicGlobalPermissions(withStates(GlobalPermissions::allGranted(),
            { { CreatePublicRoom, PermissionState::Denied },
                { SeeOtherUsersDetails, PermissionState::Denied } }));
        settings->setBasicPublicRoomPermissions(withStates(RoomPermissions::allGranted(),
            { { ShareScreen, PermissionState::Denied }, { UnrelatedIssues, PermissionState::Denied } }));

        RoomProperties team;
        team.setSpecificRoomPermissions(withStates(RoomPermissions(),
            { { Nudge, PermissionState::Denied }, { ReactMain, PermissionState::Denied },
                { Sidebar, PermissionState::Denied }, { SendDiscussion, PermissionState::Denied },
                { UnrelatedIssues, PermissionState::Granted } }));
        addRoom(10, RoomType::Public, "team", team);
        RoomProperties open;
        open.setCanUserSelfAddToThisRoom(true);
        open.setCanUserSelfRemoveFromThisRoom(false);
        addRoom(11, RoomType::Public, "open", open);
        RoomProperties lockedPrivate;
        lockedPrivate.setSpecificRoomPermissions(RoomPermissions::allDenied());
        addRoom(20, RoomType::Private, "", lockedPrivate);
        addRoom(21, RoomType::Private, "", RoomProperties());

        for (const qint64 userId : { Admin, SuspendedAdmin }) {
            addRelation(userId, 10);
        }
        addRelation(Moderator, 10, true);
        addRelation(Member, 10, false,
            withStates(RoomPermissions(),
                { { Nudge, PermissionState::Granted }, { ShareScreen, PermissionState::Granted } }));
        addRelation(Moderator, 11, true);
        addRelation(Member, 11);
        addRelation(Member, 20);
        addRelation(Partner, 20);
        addRelation(Admin, 21);
        addRelation(Partner, 21);

        addMessage(100, Member, 10);
        addMessage(101, Member, 10, 100);
        addMessage(102, Moderator, 10, 0, TextMessageType::Issue, { Member });
        addMessage(103, Admin, 10, 0, TextMessageType::Issue);
        addMessage(110, Partner, 20);
        addAttachment(200, 100, 10);
        addAttachment(201, 102, 10);
        addAttachment(210, 110, 20);
    }

    void addUser(qint64 userId, UserStatus status = UserStatus::Active, bool isAdmin = false,
        const GlobalPermissions& personal = GlobalPermissions())
    {
        UserProperties properties;
        properties.setPersonalGlobalPermissions(personal);
        storage()->userDao()->insertOrReplaceUser(User(userId, QStringLiteral("u%1").arg(userId),
            QStringLiteral("h"), status, isAdmin, properties, 1, 1));
    }
    void addRoom(qint64 roomId, RoomType type, const QString& name, const RoomProperties& properties)
    {
        storage()->roomDao()->insertOrReplaceRoom(Room(roomId, type, name, properties, 1, 1));
    }
    void addRelation(qint64 userId, qint64 roomId, bool isModerator = false,
        const RoomPermissions& personal = RoomPermissions())
    {
        UserToRoomRelationProperties properties;
        properties.setIsModerator(isModerator);
        properties.setPersonalRoomPermissions(personal);
        storage()->userToRoomRelationDao()->insertOrReplaceUserToRoomRelation(
            UserToRoomRelation(userId, roomId, properties));
    }
    void addMessage(qint64 textMessageId, qint64 userId, qint64 roomId, qint64 parentTextMessageId = 0,
        TextMessageType type = TextMessageType::Regular, const QList<qint64>& assignees = {})
    {
        TextMessageProperties properties;
        properties.setIssueAssignees(assignees);
        storage()->textMessageDao()->insertTextMessage(
            TextMessage(textMessageId, userId, roomId, parentTextMessageId, type, TextMarkupType::TextPlain,
                QStringLiteral("text"), properties, 1000, 1000));
    }
    void addAttachment(qint64 attachmentId, qint64 textMessageId, qint64 roomId)
    {
        storage()->attachmentDao()->insertAttachment(Attachment(attachmentId, textMessageId, roomId,
            AttachmentState::ReadyForDownloadFromServerToClient, QStringLiteral("f.bin"), 10,
            QByteArray("sum"), AttachmentProperties(), 1000, 1000));
    }

    // Changes through the engine, which announces them to the watchers.
    void setUserStatus(qint64 userId, UserStatus status)
    {
        const User user = engine()->userEngine()->userById(userId);
        engine()->userEngine()->updateUser(User(user.userId(), user.userName(), user.passwordHash(), status,
            user.isAdmin(), user.properties(), user.createdUtcMillis(), user.lastModifiedUtcMillis()));
    }
    void setPinned(qint64 userId, qint64 roomId, bool pinned)
    {
        UserToRoomRelation relation
            = engine()->userToRoomRelationEngine()->userToRoomRelation(userId, roomId);
        UserToRoomRelationProperties properties = relation.properties();
        properties.setIsPinned(pinned);
        engine()->userToRoomRelationEngine()->updateUserToRoomRelation(
            UserToRoomRelation(userId, roomId, properties));
    }
};

} // namespace permission_test
