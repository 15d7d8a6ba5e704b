/*
 * Tests room properties, user-to-room relation properties, Room and UserToRoomRelation. Properties
 * are written as ArgMap blobs with one small numeric key per field. The tests round-trip them,
 * check which keys are written, and read blobs with absent, mistyped or damaged keys. Flags fall
 * back to their defaults silently. An unreadable permissions layer becomes all Denied and logs a
 * critical line, while an absent one is left as the default RoomPermissions().
 */
#include "room/Room.h"
#include "room/UserToRoomRelation.h"
#include "serialization/ArgMap.h"

#include "EntityTestSupport.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

namespace {

using P = PermissionState;

// Starts from all Granted and changes keys 3 and 22, so the set holds all three states and a
// round-trip must keep each of them.
RoomPermissions someRoomPermissions()
{
    RoomPermissions set = RoomPermissions::allGranted();
    set.setStateOfKey(3, P::Denied);
    set.setStateOfKey(22, P::Inherited);
    return set;
}

TEST(RoomPropertiesTest, RoundTripAndDefaults)
{
    LogCapture log;
    // Each setter moves its field off the default; self-remove defaults to true, so it is set to
    // false.
    RoomProperties flipped;
    flipped.setSpecificRoomPermissions(someRoomPermissions());
    flipped.setAutoAddNewUsersToThisRoom(true);
    flipped.setCanUserSelfAddToThisRoom(true);
    flipped.setCanUserSelfRemoveFromThisRoom(false);
    EXPECT_EQ(RoomProperties::fromByteArray(flipped.toByteArray()), flipped);
    EXPECT_EQ(RoomProperties::fromByteArray(RoomProperties().toByteArray()), RoomProperties());

    ArgMap map;
    ASSERT_TRUE(ArgMap::fromByteArray(flipped.toByteArray(), &map));
    // The four fields go to keys 1 to 4, and key 1 holds the nested permissions blob byte for
    // byte.
    EXPECT_EQ(map.keys(), (QList<qint16> { 1, 2, 3, 4 }));
    EXPECT_EQ(map.value(1, QByteArray()), someRoomPermissions().toByteArray());

    // An empty map: key 4 absent means members may still leave.
    const RoomProperties empty = RoomProperties::fromByteArray(QByteArray());
    EXPECT_TRUE(empty.canUserSelfRemoveFromThisRoom());
    EXPECT_FALSE(empty.canUserSelfAddToThisRoom());
    EXPECT_FALSE(empty.autoAddNewUsersToThisRoom());
    EXPECT_EQ(empty, RoomProperties());
    // Mistyped flags take the same defaults.
    EXPECT_TRUE(RoomProperties::fromByteArray(withKey(4, qint8(0))).canUserSelfRemoveFromThisRoom());
    EXPECT_FALSE(RoomProperties::fromByteArray(withKey(2, qint8(1))).autoAddNewUsersToThisRoom());
    // None of the absent or mistyped flags above produced a log line.
    EXPECT_TRUE(log.texts().isEmpty());
}

TEST(RoomPropertiesTest, UnreadableRoomLayerIsDenied)
{
    struct Case
    {
        const char* what;
        QByteArray blob;
        RoomPermissions expected;
        QStringList criticalLines;
    };
    // An absent key 1 gives the default permissions without a log line. A key 1 that is damaged or
    // of another type gives all Denied with one line. A whole blob that is no map gives all Denied
    // with a longer line. In every case the self-remove flag keeps its default of true.
    const Case cases[] = {
        { "absent key", withKey(2, true), RoomPermissions(), {} },
        { "damaged nested blob", withKey(1, QByteArray("junk")), RoomPermissions::allDenied(),
            { "ArgMap::fromByteArray failed" } },
        { "key of another type", withKey(1, true), RoomPermissions::allDenied(),
            { "ArgMap::fromByteArray failed" } },
        { "whole blob damaged", QByteArray("junk"), RoomPermissions::allDenied(),
            { "ArgMap::fromByteArray failed; permissions taken as all Denied" } },
    };
    for (const Case& c : cases) {
        LogCapture log;
        const RoomProperties p = RoomProperties::fromByteArray(c.blob);
        EXPECT_EQ(p.specificRoomPermissions(), c.expected) << c.what;
        EXPECT_TRUE(p.canUserSelfRemoveFromThisRoom()) << c.what;
        // These critical lines are compared without surrounding quotes.
        EXPECT_EQ(log.texts(QtCriticalMsg), c.criticalLines) << c.what;
    }
}

TEST(UserToRoomRelationPropertiesTest, RoundTripDefaultsAndUnreadableLayer)
{
    LogCapture log;
    UserToRoomRelationProperties full;
    full.setIsModerator(true);
    full.setIsArchived(true);
    full.setIsPinned(true);
    full.setIsNotificationsMuted(true);
    full.setPersonalRoomPermissions(someRoomPermissions());
    EXPECT_EQ(UserToRoomRelationProperties::fromByteArray(full.toByteArray()), full);

    // Each flag on its own key, so a swapped pair of keys shows.
    const struct
    {
        qint16 key;
        bool (UserToRoomRelationProperties::*flag)() const;
    } flags[] = { { 1, &UserToRoomRelationProperties::isModerator },
        { 2, &UserToRoomRelationProperties::isArchived }, { 3, &UserToRoomRelationProperties::isPinned },
        { 4, &UserToRoomRelationProperties::isNotificationsMuted } };
    for (const auto& f : flags) {
        const UserToRoomRelationProperties p
            = UserToRoomRelationProperties::fromByteArray(withKey(f.key, true));
        // Counts how many of the four flags read true; exactly one may, so each key feeds one flag
        // only.
        int set = 0;
        for (const auto& g : flags) {
            set += (p.*g.flag)() ? 1 : 0;
        }
        EXPECT_TRUE((p.*f.flag)()) << f.key;
        EXPECT_EQ(set, 1) << f.key;
        // Key 5 absent: the personal layer is all Inherited.
        EXPECT_EQ(p.personalRoomPermissions(), RoomPermissions());
    }
    EXPECT_TRUE(log.texts().isEmpty());

    // A damaged key 5 and a damaged whole blob both give all Denied, and they log the two expected
    // lines in this order.
    EXPECT_EQ(
        UserToRoomRelationProperties::fromByteArray(withKey(5, QByteArray("junk"))).personalRoomPermissions(),
        RoomPermissions::allDenied());
    EXPECT_EQ(UserToRoomRelationProperties::fromByteArray(QByteArray("junk")).personalRoomPermissions(),
        RoomPermissions::allDenied());
    EXPECT_EQ(log.texts(QtCriticalMsg),
        (QStringList { "ArgMap::fromByteArray failed",
            "ArgMap::fromByteArray failed; permissions taken as all Denied" }));
}

TEST(RoomTest, NullValuesAndTextForms)
{
    // A null room reports type Private and default properties.
    const Room null;
    EXPECT_TRUE(null.isNull());
    EXPECT_EQ(null.roomType(), RoomType::Private);
    EXPECT_EQ(null.properties(), RoomProperties());
    EXPECT_EQ(null.toString(), "Room[Null]");

    RoomProperties properties;
    properties.setCanUserSelfAddToThisRoom(true);
    const Room room(3, RoomType::Public, "General", properties, 1000, 2000);
    EXPECT_FALSE(room.isNull());
    // The room text nests the full properties text, which in turn nests the permissions text;
    // self-remove shows true because it was never cleared.
    EXPECT_EQ(room.toString(),
        "Room[m_roomId=3, m_roomType.name()=Public, m_roomName=General, m_properties=RoomProperties["
        "m_specificRoomPermissions="
            + RoomPermissions().toString()
            + ", m_autoAddNewUsersToThisRoom=false, m_canUserSelfAddToThisRoom=true, "
              "m_canUserSelfRemoveFromThisRoom=true], m_createdUtcMillis=1000, "
              "m_lastModifiedUtcMillis=2000]");

    EXPECT_EQ(UserToRoomRelationProperties().toString(),
        "UserToRoomRelationProperties[m_isModerator=false, m_isArchived=false, m_isPinned=false, "
        "m_isNotificationsMuted=false, m_personalRoomPermissions="
            + RoomPermissions().toString() + "]");

    const UserToRoomRelation nullRelation;
    EXPECT_TRUE(nullRelation.isNull());
    // The null relation reports user id 0.
    EXPECT_EQ(nullRelation.userId(), 0);
    const UserToRoomRelation relation(4, 3, UserToRoomRelationProperties());
    EXPECT_FALSE(relation.isNull());
    EXPECT_EQ(relation.roomId(), 3);
}

} // namespace
