// The permission value, and the folding of the stored layers into the
// permissions a user really has (see PermissionWorld.h for who is who).
#include "PermissionWorld.h"

#include "QtPrinters.h"
#include "RoomEngine.h"

#include <vector>

using namespace permission_test;

namespace {

// The members of a set whose state is `state`, by key, as "k1,k2,...".
template <typename Set> QString keysWith(const Set& set, PermissionState state)
{
    QStringList keys;
    for (int key = 1; key <= Set::MemberCount; ++key) {
        if (set.stateOfKey(key) == state) {
            keys.append(QString::number(key));
        }
    }
    return keys.join(',');
}

TEST(PermissionTest, TextForm)
{
    const struct
    {
        Permission permission;
        QString text;
    } cases[] = {
        { Permission::granted(), "Permission granted." },
        { Permission(true, "shown nowhere"), "Permission granted." },
        { Permission::denied(), "Permission denied." },
        { Permission(false, "Admin rights required"), "Permission denied: Admin rights required." },
        { Permission(false, "UserStatus must be active."), "Permission denied: UserStatus must be active." },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.permission.toString(), c.text);
    }
}

TEST(PermissionTest, EqualWhenFlagAndExplanationAre)
{
    EXPECT_EQ(Permission(false, "a"), Permission(false, "a"));
    EXPECT_NE(Permission(false, "a"), Permission(false, "b"));
    EXPECT_NE(Permission(false, ""), Permission(true, ""));
    EXPECT_EQ(Permission::denied(), Permission(false, QString()));
}

TEST(RoomPermissionDependenciesTest, EachRuleDeniesWhatDependsOnIt)
{
    const struct
    {
        RoomKey denied;
        QString deniedAfter;
    } cases[] = {
        { SendMain, "1,3,5,7,23,24" },
        { EditOwnMain, "3,5" },
        { SendDiscussion, "2,4,6,8" },
        { EditOwnDiscussion, "4,6" },
        { UseIntercom, "12,13,14,15,16,17" },
        // No rule hangs on these.
        { ReactMain, "9" },
        { ReactDiscussion, "10" },
        { UnrelatedIssues, "11" },
        { ShareScreen, "18" },
        { Nudge, "19" },
        { WhoReadMain, "20" },
        { WhoReadDiscussion, "21" },
        { Sidebar, "22" },
        { CreateIssues, "23" },
        { AttachOwnMain, "5" },
        { Listen, "14" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.denied);
        const RoomPermissions result = applyRoomPermissionDependencies(
            withStates(RoomPermissions::allGranted(), { { c.denied, PermissionState::Denied } }));
        EXPECT_EQ(keysWith(result, PermissionState::Denied), c.deniedAfter);
        EXPECT_EQ(keysWith(result, PermissionState::Inherited), "");
    }
}

TEST(RoomPermissionDependenciesTest, InheritedCountsAsDenied)
{
    // Nothing decided about sending in the main thread: it and everything
    // that needs it is denied, whatever was granted.
    const RoomPermissions result = applyRoomPermissionDependencies(
        withStates(RoomPermissions::allGranted(), { { SendMain, PermissionState::Inherited } }));
    EXPECT_EQ(keysWith(result, PermissionState::Denied), "1,3,5,7,23,24");
    EXPECT_EQ(applyRoomPermissionDependencies(RoomPermissions()), RoomPermissions::allDenied());
}

class EffectivePermissionsTest : public PermissionWorld
{
};

TEST_F(EffectivePermissionsTest, RoomPermissionsByMemberAndRoom)
{
    const QString none = "";
    const QString all = "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24";
    const struct
    {
        qint64 userId;
        qint64 roomId;
        QString denied;
    } cases[] = {
        // An active administrator: everything where he is a member, nothing
        // elsewhere.
        { Admin, 10, none },
        { Admin, 21, none },
        { Admin, 11, all },
        // A suspended administrator is layered like anyone: the server's and
        // the room's denials, and what hangs on not sending comments.
        { SuspendedAdmin, 10, "2,4,6,8,9,11,18,19,22" },
        // The moderator gets the server's public set, untouched by the room.
        { Moderator, 10, "11,18" },
        // The member gets the nudge back, not the screen: the server denies
        // that; the room's Granted for unrelated issues counts for nothing.
        { Member, 10, "2,4,6,8,9,11,18,22" },
        { Member, 11, "11,18" },
        // A private room: the server's private set only.
        { Member, 20, none },
        { Outsider, 10, all },
        { Member, 99, all },
        { 99, 10, all },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("user %1 in room %2").arg(c.userId).arg(c.roomId).toStdString());
        const RoomPermissions effective = effectiveRoomPermissions(c.userId, c.roomId, engine());
        EXPECT_EQ(keysWith(effective, PermissionState::Denied), c.denied);
        EXPECT_EQ(keysWith(effective, PermissionState::Inherited), "");
    }
}

TEST_F(EffectivePermissionsTest, CombinerCasesOfOnePermission)
{
    // canShareScreen of a plain member of room 10, for each combination of
    // the server's, the room's and the member's state.
    const PermissionState D = PermissionState::Denied;
    const PermissionState G = PermissionState::Granted;
    const PermissionState I = PermissionState::Inherited;
    const struct
    {
        PermissionState basic, room, personal, effective;
    } cases[] = {
        { D, G, I, D }, // a room cannot grant
        { G, D, I, D }, // but can deny
        { G, D, G, G }, // which the member's own layer can undo
        { D, I, G, D }, // not what the server denies
        { D, G, G, D },
        { G, I, D, D },
        { G, I, I, G },
        { D, D, G, D },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("%1 %2 %3").arg(c.basic.name(), c.room.name(), c.personal.name()).toStdString());
        engine()->serverPropertyEngine()->setBasicPublicRoomPermissions(
            withStates(RoomPermissions::allGranted(), { { ShareScreen, c.basic } }));
        RoomProperties room;
        room.setSpecificRoomPermissions(withStates(RoomPermissions(), { { ShareScreen, c.room } }));
        addRoom(10, RoomType::Public, "team", room);
        addRelation(Member, 10, false, withStates(RoomPermissions(), { { ShareScreen, c.personal } }));
        EXPECT_EQ(effectiveRoomPermissions(Member, 10, engine()).canShareScreen(), c.effective);
        // Whatever the room and the member say, a moderator gets the server's.
        addRelation(Member, 10, true, withStates(RoomPermissions(), { { ShareScreen, c.personal } }));
        EXPECT_EQ(effectiveRoomPermissions(Member, 10, engine()).canShareScreen(), c.basic);
    }
}

TEST_F(EffectivePermissionsTest, ADeniedPreconditionOutweighsEveryLayer)
{
    engine()->serverPropertyEngine()->setBasicPublicRoomPermissions(
        withStates(RoomPermissions::allGranted(), { { SendMain, PermissionState::Denied } }));
    addRelation(Member, 11, false,
        withStates(RoomPermissions(),
            { { CreateIssues, PermissionState::Granted }, { CreateMeetings, PermissionState::Granted },
                { UseIntercom, PermissionState::Denied }, { RecordMeetings, PermissionState::Granted } }));
    const RoomPermissions effective = effectiveRoomPermissions(Member, 11, engine());
    EXPECT_EQ(keysWith(effective, PermissionState::Denied), "1,3,5,7,12,13,14,15,16,17,23,24");
}

TEST_F(EffectivePermissionsTest, GlobalPermissionsByUser)
{
    const struct
    {
        qint64 userId;
        QString denied;
    } cases[] = {
        // Administrators are layered like anyone here.
        { Admin, "2,3" },
        { SuspendedAdmin, "2,3" },
        { Member, "3" },
        // No password change, so no token renewal either.
        { Partner, "2,3,4,7" },
        { 99, "1,2,3,4,5,6,7" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.userId);
        const GlobalPermissions effective = effectiveGlobalPermissions(c.userId, engine());
        EXPECT_EQ(keysWith(effective, PermissionState::Denied), c.denied);
        EXPECT_EQ(keysWith(effective, PermissionState::Inherited), "");
    }
}

TEST_F(EffectivePermissionsTest, EveryCallReadsTheCurrentRecords)
{
    EXPECT_EQ(effectiveRoomPermissions(Admin, 10, engine()), RoomPermissions::allGranted());
    setUserStatus(Admin, UserStatus::Suspended);
    EXPECT_EQ(keysWith(effectiveRoomPermissions(Admin, 10, engine()), PermissionState::Denied),
        "2,4,6,8,9,11,18,19,22");
    engine()->userToRoomRelationEngine()->deleteUserToRoomRelation(Admin, 10);
    EXPECT_EQ(effectiveRoomPermissions(Admin, 10, engine()), RoomPermissions::allDenied());
}

} // namespace
