/*
 * Tests the global and room permission sets and their combiners: the stored byte form, round trips
 * of every member and state, the reader's answer to legacy, empty and damaged blobs, the text
 * forms, the constants, the paired getters, and how layers fold. The helpers build sets with every
 * member in one state, print a global set as one digit per key, and write the old two-flag form.
 * Each test that reads blobs holds a LogCapture, so it can check exactly which critical lines the
 * reader logged.
 */
#include "permissions/GlobalPermissions.h"
#include "permissions/GlobalPermissionsCombiner.h"
#include "permissions/RoomPermissions.h"
#include "permissions/RoomPermissionsCombiner.h"
#include "serialization/ArgList.h"
#include "serialization/ArgMap.h"

#include "EntityTestSupport.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

namespace {

using P = PermissionState;

// Keys run from 1 to MemberCount, so key 0 is not a member; every member gets the same state.
template <typename Set> Set uniformSet(P state)
{
    Set set;
    for (int key = 1; key <= Set::MemberCount; ++key) {
        set.setStateOfKey(key, state);
    }
    return set;
}

// One digit per key, 1 to 7; the constants test fixes 0 as Denied, 1 as Granted and 2 as
// Inherited. For example, all Granted with key 4 Denied prints "1110111".
QString statesOf(const GlobalPermissions& set)
{
    QString text;
    for (int key = 1; key <= GlobalPermissions::MemberCount; ++key) {
        text += QString::number(set.stateOfKey(key).toInt());
    }
    return text;
}

// The old stored form is a plain list of two bools, private room first. The reader cases show that
// the keys other than the first two come back Granted, for example (true, false) reads as
// "1011111".
QByteArray legacyForm(bool canCreatePrivateRoom, bool canCreatePublicRoom)
{
    ArgList args;
    args.append(canCreatePrivateRoom);
    args.append(canCreatePublicRoom);
    return args.toByteArray();
}

TEST(PermissionSetsTest, StoredFormIsOneQint8PerKey)
{
    // Key k: Int16 item 04 k 00, then a ByteArray item holding the one-item
    // list 02 <state>.
    QByteArray expected;
    // Keys 1 to 7 in order: key 4 holds 0 (Denied) and all the others hold 1 (Granted), matching
    // allGranted with key 4 denied.
    for (int key = 1; key <= 7; ++key) {
        expected += QByteArray::fromHex("04") + char(key) + QByteArray::fromHex("00")
            + QByteArray::fromHex("180200000002") + char(key == 4 ? 0 : 1);
    }
    GlobalPermissions set = GlobalPermissions::allGranted();
    set.setStateOfKey(4, P::Denied);
    EXPECT_EQ(set.toByteArray().toHex(), expected.toHex());
    EXPECT_EQ(set.canChangePassword(), P::Denied);
}

TEST(PermissionSetsTest, EveryMemberSurvivesARoundTrip)
{
    LogCapture log;
    // One member apart from all the others, for every member and state, so a
    // key mixed up with another shows.
    for (P::Value state : { P::Denied, P::Granted, P::Inherited }) {
        // Picks a state that is never equal to the one under test, so the single changed member
        // always stands apart from the rest.
        const P other = state == P::Granted ? P::Denied : P::Granted;
        for (int key = 1; key <= RoomPermissions::MemberCount; ++key) {
            RoomPermissions set = uniformSet<RoomPermissions>(other);
            set.setStateOfKey(key, state);
            // The target starts all Denied rather than as a copy of the written set, so the
            // comparison cannot pass merely because the target already held the answer.
            RoomPermissions back = uniformSet<RoomPermissions>(P::Denied);
            ASSERT_TRUE(RoomPermissions::fromByteArray(set.toByteArray(), &back));
            EXPECT_EQ(back, set) << key;
        }
        for (int key = 1; key <= GlobalPermissions::MemberCount; ++key) {
            GlobalPermissions set = uniformSet<GlobalPermissions>(other);
            set.setStateOfKey(key, state);
            EXPECT_EQ(GlobalPermissions::fromByteArray(set.toByteArray()), set) << key;
        }
    }
    // A clean round trip must log nothing at all, at any level.
    EXPECT_TRUE(log.texts().isEmpty());
}

TEST(PermissionSetsTest, GlobalReaderCases)
{
    struct Case
    {
        const char* what;
        QByteArray blob;
        bool result;
        QString states; // key 1..7, "" when the target must stay as it was
        QStringList criticalLines;
    };
    const QString denied = "Unreadable permission key: %1 - taken as Denied";
    const Case cases[] = {
        { "empty blob is an empty map", QByteArray(), true, "2222222", {} },
        { "legacy private only", legacyForm(true, false), true, "1011111", {} },
        { "legacy public only", legacyForm(false, true), true, "0111111", {} },
        { "only key 4 denied", withKey(4, qint8(0)), true, "2220222", {} },
        { "unknown keys ignored", withKey(8, qint8(0)), true, "2222222", {} },
        { "number outside the states", withKey(3, qint8(5)), true, "2202222",
            { "Unexpected intValue: 5", denied.arg(3) } },
        { "value of another type", withKey(2, qint32(1)), true, "2022222", { denied.arg(2) } },
        { "negative number", withKey(7, qint8(-1)), true, "2222220",
            { "Unexpected intValue: -1", denied.arg(7) } },
        { "no list at all", QByteArray::fromHex("ff"), false, "", { "ArgMap::fromByteArray failed" } },
        { "a single bool is neither form", QByteArray::fromHex("0101"), false, "",
            { "ArgMap::fromByteArray failed" } },
    };
    for (const Case& c : cases) {
        LogCapture log;
        // The target alternates Granted and Denied so that overwriting shows. Keys missing from a
        // readable blob come back Inherited rather than keeping the target's value: only key 4
        // denied gives "2220222", not the alternating pattern.
        GlobalPermissions target(
            P::Granted, P::Denied, P::Granted, P::Denied, P::Granted, P::Denied, P::Granted);
        const GlobalPermissions before = target;
        EXPECT_EQ(GlobalPermissions::fromByteArray(c.blob, &target), c.result) << c.what;
        // When the reader fails, the target must be left exactly as it was; only a successful read
        // rewrites it.
        if (c.result) {
            EXPECT_EQ(statesOf(target), c.states) << c.what;
        } else {
            EXPECT_EQ(target, before) << c.what;
        }
        // The critical lines are compared exactly and in order, so an extra or a missing line
        // fails the case. An empty list means that no critical line may be logged.
        EXPECT_EQ(log.texts(QtCriticalMsg), c.criticalLines) << c.what;
    }
}

TEST(PermissionSetsTest, UnreadableBlobsNeverGrant)
{
    LogCapture log;
    // The value-returning readers resolve bytes they cannot read to the safe
    // side rather than to all Inherited, which over all-Granted would grant.
    EXPECT_EQ(GlobalPermissions::fromByteArray(QByteArray("garbage")), GlobalPermissions::allDenied());
    EXPECT_EQ(RoomPermissions::fromByteArray(QByteArray("garbage")), RoomPermissions::allDenied());
    // The room set has no two-flag form.
    EXPECT_EQ(RoomPermissions::fromByteArray(legacyForm(true, true)), RoomPermissions::allDenied());
    // One identical line for each of the three failed reads.
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList(3, "ArgMap::fromByteArray failed"));

    // Empty bytes are a readable empty map: nothing set, all Inherited.
    log.clear();
    EXPECT_EQ(RoomPermissions::fromByteArray(QByteArray()), RoomPermissions());
    EXPECT_EQ(GlobalPermissions::fromByteArray(QByteArray()), GlobalPermissions());
    EXPECT_TRUE(log.texts().isEmpty());

    // The garbage layer reads as all Denied, and a later layer decides wherever it is not
    // Inherited, so the fold ends all Denied. Had the garbage read as all Inherited, the result
    // would have stayed all Granted.
    GlobalPermissionsCombiner basic;
    basic.add(GlobalPermissions::allGranted());
    basic.add(GlobalPermissions::fromByteArray(QByteArray("garbage")));
    EXPECT_EQ(basic.combine(), GlobalPermissions::allDenied());
}

TEST(PermissionSetsTest, TextFormsNameGlobalStatesAndNumberRoomStates)
{
    EXPECT_EQ(
        GlobalPermissions(P::Denied, P::Granted, P::Inherited, P::Granted, P::Granted, P::Granted, P::Denied)
            .toString(),
        "GlobalPermissions[m_canCreatePrivateRoom.name()=Denied, "
        "m_canCreatePublicRoom.name()=Granted, "
        "m_canSeeOtherUsersPropertiesPersonalDetails.name()=Inherited, "
        "m_canChangePassword.name()=Granted, m_uiCanSeeTaskBoard.name()=Granted, "
        "m_uiCanSeeMeetingBoard.name()=Granted, m_canRenewWebApiAccessToken.name()=Denied]");

    RoomPermissions room = RoomPermissions::allGranted();
    // Key 22 is m_uiCanSeeRoomSidebar and key 24 is m_canCreateMeetings, since the text lists the
    // members in key order, from key 1 on.
    room.setStateOfKey(22, P::Inherited);
    room.setStateOfKey(24, P::Denied);
    EXPECT_EQ(room.toString(),
        "RoomPermissions[m_canSendTextMessagesInMainThread=1, m_canSendTextMessagesInDiscussion=1, "
        "m_canEditOrDeleteOwnTextMessagesInMainThread=1, "
        "m_canEditOrDeleteOwnTextMessagesInDiscussion=1, "
        "m_canAttachOrDeleteFilesInOwnTextMessagesInMainThread=1, "
        "m_canAttachOrDeleteFilesInOwnTextMessagesInDiscussion=1, "
        "m_canSendFilesIntoRoomInMainThread=1, m_canSendFilesIntoRoomInDiscussion=1, "
        "m_canReactToTextMessagesWithEmojiInMainThread=1, "
        "m_canReactToTextMessagesWithEmojiInDiscussion=1, "
        "m_canChangePropertiesOfUnrelatedIssues=1, m_canRecordMeetings=1, m_canUseIntercom=1, "
        "m_canIntercomListen=1, m_canIntercomTalk=1, m_canIntercomWatchVideo=1, "
        "m_canIntercomStreamVideo=1, m_canShareScreen=1, m_canSendNudge=1, "
        "m_uiCanSeeWhoReadTextMessageInMainThread=1, "
        "m_uiCanSeeWhoReadTextMessageInDiscussion=1, m_uiCanSeeRoomSidebar=2, "
        "m_canCreateIssues=1, m_canCreateMeetings=0]");
}

TEST(PermissionSetsTest, ConstantsAndPairedGetters)
{
    EXPECT_EQ(statesOf(GlobalPermissions::allDenied()), "0000000");
    EXPECT_EQ(statesOf(GlobalPermissions::allGranted()), "1111111");
    EXPECT_EQ(statesOf(GlobalPermissions()), "2222222");

    // Each pair gets its main-thread member a distinct state from its
    // discussion member, so a swapped pair shows.
    RoomPermissions room = RoomPermissions::allGranted();
    for (int key : { 2, 4, 6, 8 }) {
        room.setStateOfKey(key, P::Denied);
    }
    using Getter = PermissionState (RoomPermissions::*)(bool) const;
    // Each getter takes a bool: false gives the main-thread member (odd key) and true gives the
    // discussion member (even key, denied above).
    const Getter getters[] = { &RoomPermissions::canSendTextMessages,
        &RoomPermissions::canEditOrDeleteOwnTextMessages,
        &RoomPermissions::canAttachOrDeleteFilesInOwnTextMessages, &RoomPermissions::canSendFilesIntoRoom };
    for (Getter getter : getters) {
        EXPECT_EQ((room.*getter)(false), P::Granted);
        EXPECT_EQ((room.*getter)(true), P::Denied);
    }
    EXPECT_EQ(room.canSendTextMessagesInDiscussion(), P::Denied);
    EXPECT_EQ(room.canSendFilesIntoRoomInMainThread(), P::Granted);
    // Keys outside 1 to 24 read as Inherited instead of failing.
    EXPECT_EQ(room.stateOfKey(0), P::Inherited);
    EXPECT_EQ(room.stateOfKey(25), P::Inherited);
}

TEST(PermissionSetsTest, GlobalCombinerFoldsOverAllGranted)
{
    EXPECT_EQ(GlobalPermissionsCombiner().combine(), GlobalPermissions());

    GlobalPermissionsCombiner combiner;
    combiner.add(GlobalPermissions::allGranted());
    combiner.add(GlobalPermissions(
        P::Inherited, P::Denied, P::Granted, P::Inherited, P::Denied, P::Inherited, P::Inherited));
    // The second layer replaces only its non-Inherited members: key 2 becomes Denied, key 3
    // Granted and key 5 Denied, giving "1011011".
    EXPECT_EQ(statesOf(combiner.combine()), "1011011");

    // A later layer decides where it is not Inherited; no layer restricts.
    combiner.add(GlobalPermissions(
        P::Denied, P::Granted, P::Inherited, P::Inherited, P::Granted, P::Inherited, P::Inherited));
    // The third layer sets key 1 to Denied and keys 2 and 5 to Granted; the rest keep "1011011",
    // giving "0111111".
    EXPECT_EQ(statesOf(combiner.combine()), "0111111");
}

TEST(PermissionSetsTest, RoomCombinerPassesEachLayersFlagToEveryMember)
{
    EXPECT_EQ(RoomPermissionsCombiner().combine(), RoomPermissions());

    // One restricting layer between two plain ones; each case sits in its own
    // member, so members mixed up or flags dropped show.
    struct Column
    {
        int key;
        P::Value base, restricting, top, expected;
    };
    const Column columns[] = {
        { 1, P::Granted, P::Granted, P::Inherited, P::Granted },
        { 9, P::Granted, P::Denied, P::Granted, P::Granted },
        { 17, P::Denied, P::Inherited, P::Granted, P::Denied },
        { 24, P::Inherited, P::Denied, P::Inherited, P::Denied },
    };
    // All four sets start all Inherited, so every member outside the columns combines to
    // Inherited, as the expected set says.
    RoomPermissions base, restricting, top, expected;
    for (const Column& c : columns) {
        base.setStateOfKey(c.key, c.base);
        restricting.setStateOfKey(c.key, c.restricting);
        top.setStateOfKey(c.key, c.top);
        expected.setStateOfKey(c.key, c.expected);
    }
    RoomPermissionsCombiner combiner;
    combiner.add(base, false);
    combiner.add(restricting, true);
    combiner.add(top, false);
    EXPECT_EQ(combiner.combine(), expected);

    // Two restricting layers over a Denied base: nothing above can grant.
    RoomPermissionsCombiner twice;
    twice.add(RoomPermissions::allDenied(), false);
    twice.add(RoomPermissions(), true);
    // The third layer is restricting and sits on a restricting layer whose fold beneath is Denied,
    // so it can only deny and its Granted is dropped.
    twice.add(RoomPermissions::allGranted(), true);
    EXPECT_EQ(twice.combine(), RoomPermissions::allDenied());

    // One layer is taken as it is, flagged or not.
    RoomPermissionsCombiner single;
    // The combining rules apply only from the second layer on, so a lone layer passes unchanged
    // even with its flag set.
    single.add(RoomPermissions::allGranted(), true);
    EXPECT_EQ(single.combine(), RoomPermissions::allGranted());
}

} // namespace
