#pragma once

// A small organisation in which every permission decision is tried by seven
// people who stand in different places, so that two rules that differ give
// different answers here. Each person's user id is a bit of its own, which
// lets a set of people be written as Admin | Moderator and lets the same name
// stand for the user id inside a request.
//
//   people   Admin: active administrator, member of the public room
//            SuspendedAdmin: administrator whose account is suspended, member
//              of the public room (an ordinary member there)
//            Moderator and Plain: moderator and plain member of the public room
//            PrivateA, PrivateB: the two members of the private room
//            Outsider: in no room
//   rooms    PublicRoom: self-add off, self-remove on
//            PrivateRoom
//   texts    PlainsText (main thread), PlainsComment (under it),
//            ModeratorsIssue (assigned to Plain) and PlainsEmptyText, all in
//            the public room; PrivateAsText in the private room
//   files    PlainsFile on PlainsText, PrivateAsFile on PrivateAsText
//   layers   basic global: creating public rooms denied; Plain may create
//              them, but not renew a Web API token; Moderator may not change
//              his password; Outsider may not create private rooms
//            basic public rooms: screen sharing, nudges and changing unrelated
//              issues denied
//            the public room's own layer: talking on the intercom, writing in
//              discussions and creating issues denied (moderators keep them)
//            Plain's layer there: no attaching to his own messages;
//            SuspendedAdmin's: no writing in the main thread, but talking on
//              the intercom
//            basic private rooms: sending files into the main thread and
//              nudges denied
//
// Every record is old (created at 1000 ms and later), so that no message
// counts as just written.
#include "AttachmentEngine.h"
#include "ProcessorTestSupport.h"
#include "RoomEngine.h"
#include "ServerPropertyEngine.h"
#include "TextMessageEngine.h"
#include "UserEngine.h"
#include "UserToRoomRelationEngine.h"

#include <QStringList>

#include <initializer_list>
#include <map>
#include <string>
#include <utility>

namespace actor_world {

enum Actor : qint64
{
    Admin = 1,
    SuspendedAdmin = 2,
    Moderator = 4,
    Plain = 8,
    PrivateA = 16,
    PrivateB = 32,
    Outsider = 64,
};

// A set of people.
using Actors = qint64;
constexpr Actors Nobody = 0;
constexpr Actors Everyone = Admin | SuspendedAdmin | Moderator | Plain | PrivateA | PrivateB | Outsider;
constexpr Actor AllActors[] = { Admin, SuspendedAdmin, Moderator, Plain, PrivateA, PrivateB, Outsider };

constexpr qint64 PublicRoom = 100;
constexpr qint64 PrivateRoom = 200;
constexpr qint64 PlainsText = 301;
constexpr qint64 PlainsComment = 302;
constexpr qint64 ModeratorsIssue = 303;
constexpr qint64 PlainsEmptyText = 304;
constexpr qint64 PrivateAsText = 311;
constexpr qint64 PlainsFile = 401;
constexpr qint64 PrivateAsFile = 411;
// Names nothing.
constexpr qint64 Unknown = 999;

inline const char* nameOf(Actor actor)
{
    switch (actor) {
    case Admin:
        return "Admin";
    case SuspendedAdmin:
        return "SuspendedAdmin";
    case Moderator:
        return "Moderator";
    case Plain:
        return "Plain";
    case PrivateA:
        return "PrivateA";
    case PrivateB:
        return "PrivateB";
    case Outsider:
        return "Outsider";
    }
    return "?";
}

// "Admin | Moderator", or "Nobody".
inline std::string namesOf(Actors actors)
{
    QStringList names;
    for (const Actor actor : AllActors) {
        if (actors & actor)
            names.append(QString::fromLatin1(nameOf(actor)));
    }
    return names.isEmpty() ? std::string("Nobody") : names.join(QStringLiteral(" | ")).toStdString();
}

using States = std::initializer_list<std::pair<int, PermissionState>>;

template <typename Set> Set withStates(Set base, States states)
{
    for (const auto& [key, state] : states)
        base.setStateOfKey(key, state);
    return base;
}

// Keys of the permission sets, in their declared order.
enum GlobalKey
{
    CreatePrivateRoom = 1,
    CreatePublicRoom,
    SeeOtherUsersDetails,
    ChangePassword,
    RenewToken = 7
};
enum RoomKey
{
    SendMain = 1,
    SendDiscussion,
    AttachOwnMain = 5,
    SendFilesMain = 7,
    UnrelatedIssues = 11,
    Talk = 15,
    ShareScreen = 18,
    Nudge,
    CreateIssues = 23,
};

class ActorWorld : public processor_test::ProcessorFixture
{
protected:
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        const PermissionState denied = PermissionState::Denied;
        const PermissionState granted = PermissionState::Granted;
        ServerPropertyEngine* settings = engine()->serverPropertyEngine();
        settings->setBasicGlobalPermissions(
            withStates(GlobalPermissions::allGranted(), { { CreatePublicRoom, denied } }));
        settings->setBasicPublicRoomPermissions(withStates(RoomPermissions::allGranted(),
            { { ShareScreen, denied }, { Nudge, denied }, { UnrelatedIssues, denied } }));
        settings->setBasicPrivateRoomPermissions(
            withStates(RoomPermissions::allGranted(), { { SendFilesMain, denied }, { Nudge, denied } }));

        addPerson(Admin, true);
        addPerson(SuspendedAdmin, true, UserStatus::Suspended);
        addPerson(Moderator, false, UserStatus::Active, { { ChangePassword, denied } });
        addPerson(
            Plain, false, UserStatus::Active, { { CreatePublicRoom, granted }, { RenewToken, denied } });
        addPerson(PrivateA);
        addPerson(PrivateB);
        addPerson(Outsider, false, UserStatus::Active, { { CreatePrivateRoom, denied } });

        RoomProperties team;
        team.setSpecificRoomPermissions(withStates(
            RoomPermissions(), { { Talk, denied }, { SendDiscussion, denied }, { CreateIssues, denied } }));
        team.setCanUserSelfAddToThisRoom(false);
        team.setCanUserSelfRemoveFromThisRoom(true);
        engine()->roomEngine()->createRoom(
            Room(PublicRoom, RoomType::Public, QStringLiteral("team"), team, 1000, 1000),
            UserToRoomRelationSet({
                relation(Admin, PublicRoom),
                relation(SuspendedAdmin, PublicRoom, false, { { SendMain, denied }, { Talk, granted } }),
                relation(Moderator, PublicRoom, true),
                relation(Plain, PublicRoom, false, { { AttachOwnMain, denied } }),
            }));
        engine()->roomEngine()->createRoom(
            Room(PrivateRoom, RoomType::Private, QString(), RoomProperties(), 1000, 1000),
            UserToRoomRelationSet({ relation(PrivateA, PrivateRoom), relation(PrivateB, PrivateRoom) }));

        addText(PlainsText, Plain, PublicRoom, 1000);
        addText(PlainsComment, Plain, PublicRoom, 1100, PlainsText);
        addText(ModeratorsIssue, Moderator, PublicRoom, 1200, 0, TextMessageType::Issue, { Plain });
        addText(PlainsEmptyText, Plain, PublicRoom, 1300, 0, TextMessageType::Regular, {}, QString());
        addText(PrivateAsText, PrivateA, PrivateRoom, 1400);
        addFile(PlainsFile, PlainsText, PublicRoom);
        addFile(PrivateAsFile, PrivateAsText, PrivateRoom);

        // What handlers create later takes ids beyond these.
        while (engine()->userEngine()->nextUserId() < 1000) { }
        while (engine()->roomEngine()->nextRoomId() < 1000) { }
        while (engine()->textMessageEngine()->nextTextMessageId() < 1000) { }
    }

    // Everything a request could change, by part.
    using Snapshot = std::map<std::string, QString>;
    Snapshot snapshot()
    {
        Snapshot state {
            { "users", engine()->userEngine()->allUsers().toString() },
            { "rooms", engine()->roomEngine()->allRooms().toString() },
            { "memberships", engine()->userToRoomRelationEngine()->allUserToRoomRelations().toString() },
            { "text count", QString::number(engine()->textMessageEngine()->textMessageCount()) },
            { "file count", QString::number(engine()->attachmentEngine()->attachmentCount()) },
        };
        for (const qint64 id : { PlainsText, PlainsComment, ModeratorsIssue, PlainsEmptyText, PrivateAsText })
            state["text " + std::to_string(id)]
                = engine()->textMessageEngine()->textMessageByTextMessageId(id).toString();
        for (const qint64 id : { PlainsFile, PrivateAsFile })
            state["file " + std::to_string(id)]
                = engine()->attachmentEngine()->attachmentByAttachmentId(id).toString();
        return state;
    }

    // The names of the parts that differ, for a failure message.
    static std::string changedParts(const Snapshot& before, const Snapshot& after)
    {
        std::string names;
        for (const auto& [part, value] : after) {
            const auto it = before.find(part);
            if (it == before.end() || it->second != value)
                names += (names.empty() ? "" : ", ") + part;
        }
        return names;
    }

private:
    void addPerson(
        Actor actor, bool isAdmin = false, UserStatus status = UserStatus::Active, States personal = {})
    {
        UserProperties properties;
        properties.setPersonalGlobalPermissions(withStates(GlobalPermissions(), personal));
        engine()->userEngine()->createUser(User(actor, QString::fromLatin1(nameOf(actor)).toLower(),
            QStringLiteral("h"), status, isAdmin, properties, 1000, 1000));
    }

    static UserToRoomRelation relation(
        Actor actor, qint64 roomId, bool isModerator = false, States personal = {})
    {
        UserToRoomRelationProperties properties;
        properties.setIsModerator(isModerator);
        properties.setPersonalRoomPermissions(withStates(RoomPermissions(), personal));
        return UserToRoomRelation(actor, roomId, properties);
    }

    void addText(qint64 textMessageId, Actor author, qint64 roomId, qint64 createdUtcMillis,
        qint64 parentTextMessageId = 0, TextMessageType type = TextMessageType::Regular,
        const QList<qint64>& assignees = {}, const QString& text = QStringLiteral("text"))
    {
        TextMessageProperties properties;
        properties.setIssueAssignees(assignees);
        engine()->textMessageEngine()->createTextMessage(
            TextMessage(textMessageId, author, roomId, parentTextMessageId, type, TextMarkupType::TextPlain,
                text, properties, createdUtcMillis, createdUtcMillis));
    }

    void addFile(qint64 attachmentId, qint64 textMessageId, qint64 roomId)
    {
        engine()->attachmentEngine()->createAttachment(Attachment(attachmentId, textMessageId, roomId,
            AttachmentState::ReadyForDownloadFromServerToClient, QStringLiteral("f.bin"), 10,
            QByteArray("sum"), AttachmentProperties(), 1500, 1500));
    }
};

} // namespace actor_world
