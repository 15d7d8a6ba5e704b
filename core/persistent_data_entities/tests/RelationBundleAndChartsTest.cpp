/*
 * Tests the user-to-room relation bundle, the entity page list and the users-to-rooms chart. A
 * bundle is built from a relation set and then changed through insertOrUpdate and remove. After
 * each step, expectConsistent checks that the whole set and the per-user and per-room indexes
 * still agree. The page list and chart tests rebuild the expected SHA-1 checksum from its input
 * bytes in a fixed order, so any change to field order, sorting or byte encoding fails them. Text
 * forms are compared exactly.
 */
#include "bundle/UserToRoomRelationBundle.h"
#include "chart/UsersToRoomsChart.h"
#include "page_list/EntityPageList.h"
#include "prime/ByteArrayUtil.h"

#include "EntityTestSupport.h"

#include <QCryptographicHash>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// Builds a relation whose only property set here is the moderator flag, so a test can tell an
// update from an insert by that flag alone.
UserToRoomRelation bundleRelation(qint64 userId, qint64 roomId, bool isModerator = false)
{
    UserToRoomRelationProperties properties;
    properties.setIsModerator(isModerator);
    return UserToRoomRelation(userId, roomId, properties);
}

using Pairs = QList<std::pair<qint64, qint64>>;

// Flattens a set into (userId, roomId) pairs in the set's own iteration order, so comparing pairs
// also checks that order; the expectations below show it as user first, then room.
Pairs pairsOf(const UserToRoomRelationSet& set)
{
    Pairs pairs;
    for (const UserToRoomRelation& r : set) {
        pairs.append({ r.userId(), r.roomId() });
    }
    return pairs;
}

// Takes the list by value and sorts the copy; the index id lists are sorted before comparing
// because this check does not rely on their order.
QList<qint64> sorted(QList<qint64> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The bundle's three views must always agree: every relation of the whole
// set is in its user's and its room's set and nowhere else, and no index
// entry is empty.
void expectConsistent(const UserToRoomRelationBundle& bundle)
{
    const UserToRoomRelationSet& all = bundle.all();
    // The indexed ids must match the whole set's ids exactly, so a leftover entry for a user with
    // no relations adds an id and fails here.
    EXPECT_EQ(sorted(bundle.indexedUserIds()), all.userIds().toList());
    EXPECT_EQ(sorted(bundle.indexedRoomIds()), all.roomIds().toList());
    qsizetype byUser = 0;
    for (qint64 userId : bundle.indexedUserIds()) {
        const UserToRoomRelationSet set = bundle.relationsByUserId(userId);
        EXPECT_FALSE(set.isEmpty());
        for (const UserToRoomRelation& r : set) {
            EXPECT_EQ(r.userId(), userId);
            // Each relation found by user must also be in the whole set and, with equal
            // properties, in its room's set; an update that reached one index but not the others
            // fails here.
            EXPECT_FALSE(all.userToRoomRelation(r.userId(), r.roomId()).isNull());
            EXPECT_EQ(
                bundle.relationsByRoomId(r.roomId()).userToRoomRelation(r.userId(), r.roomId()).properties(),
                r.properties());
        }
        byUser += set.size();
    }
    // The per-user sizes must add up to the whole set's size, so no relation is missing from the
    // user index or counted twice.
    EXPECT_EQ(byUser, all.size());
}

TEST(UserToRoomRelationBundleTest, IndexesFollowInsertUpdateAndRemove)
{
    // The relations are given out of order; the next checks expect the per-user and per-room sets
    // back in user-then-room order.
    UserToRoomRelationBundle bundle(
        UserToRoomRelationSet({ bundleRelation(2, 20), bundleRelation(1, 10), bundleRelation(1, 20) }));
    expectConsistent(bundle);
    EXPECT_EQ(pairsOf(bundle.relationsByUserId(1)), (Pairs { { 1, 10 }, { 1, 20 } }));
    EXPECT_EQ(pairsOf(bundle.relationsByRoomId(20)), (Pairs { { 1, 20 }, { 2, 20 } }));
    // The text form shows only the size of the whole set, not the relations.
    EXPECT_EQ(bundle.toString(), "UserToRoomRelationBundle[m_all.size()=3]");

    // An update replaces the record in all three places.
    bundle.insertOrUpdate(bundleRelation(1, 20, true));
    expectConsistent(bundle);
    EXPECT_TRUE(bundle.all().userToRoomRelation(1, 20).properties().isModerator());
    // The size stays 3 because (1, 20) already existed: insertOrUpdate replaced it instead of
    // adding a second copy.
    EXPECT_EQ(bundle.all().size(), 3);

    // User 3 and room 5 are both new, so each gets a fresh index entry.
    bundle.insertOrUpdate(bundleRelation(3, 5));
    expectConsistent(bundle);

    // Removing a user's last relation drops its index entry.
    bundle.remove(2, 20);
    expectConsistent(bundle);
    // (2, 20) was user 2's only relation, so the user lookup gives an empty set and the id is
    // gone, while room 20 keeps (1, 20).
    EXPECT_TRUE(bundle.relationsByUserId(2).isEmpty());
    EXPECT_FALSE(bundle.indexedUserIds().contains(2));
    EXPECT_TRUE(bundle.all().userToRoomRelation(2, 20).isNull());
    EXPECT_EQ(pairsOf(bundle.relationsByRoomId(20)), (Pairs { { 1, 20 } }));

    // Absent pairs change nothing, also for known users and rooms.
    bundle.remove(2, 20);
    bundle.remove(1, 5);
    bundle.remove(99, 99);
    expectConsistent(bundle);
    EXPECT_EQ(bundle.all().size(), 3);

    // (3, 5) is room 5's only relation, so removing it drops the room entry as well.
    bundle.remove(3, 5);
    EXPECT_FALSE(bundle.indexedRoomIds().contains(5));
    expectConsistent(bundle);
}

TEST(UserToRoomRelationBundleTest, RelationsByRoomIds)
{
    // Room 10 has two users and user 1 has two rooms, so one lookup can merge relations from
    // several rooms.
    const UserToRoomRelationBundle bundle(UserToRoomRelationSet(
        { bundleRelation(1, 10), bundleRelation(2, 10), bundleRelation(1, 20), bundleRelation(3, 30) }));
    struct Case
    {
        const char* what;
        QList<qint64> roomIds;
        Pairs expected;
    };
    // Whatever order the room ids come in, the result is ordered by user, then room, and a
    // repeated room id adds its relations only once.
    const Case cases[] = {
        { "none", {}, {} },
        { "unknown room", { 77 }, {} },
        { "sorted by user then room", { 20, 10 }, { { 1, 10 }, { 1, 20 }, { 2, 10 } } },
        { "a room twice counts once", { 30, 30, 10 }, { { 1, 10 }, { 2, 10 }, { 3, 30 } } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pairsOf(bundle.relationsByRoomIds(c.roomIds)), c.expected) << c.what;
    }
    // A default bundle answers a lookup with an empty set.
    EXPECT_TRUE(UserToRoomRelationBundle().relationsByUserId(1).isEmpty());
}

// Returns the 20 raw digest bytes, not hex text.
QByteArray sha1(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

TEST(EntityPageListTest, ChecksumAndTextForm)
{
    const EntityPage first(1, 50, sha1("a"));
    const EntityPage second(51, 60, sha1("b"));
    // An empty list hashes zero bytes; with pages, the page checksums are joined in list order and
    // hashed, which is why swapping the two pages changes the result.
    EXPECT_EQ(EntityPageList().checksum(), sha1(QByteArray()));
    EXPECT_EQ(EntityPageList({ first }).checksum(), sha1(first.checksum()));
    EXPECT_EQ(EntityPageList({ first, second }).checksum(), sha1(first.checksum() + second.checksum()));
    EXPECT_NE(EntityPageList({ first, second }).checksum(), EntityPageList({ second, first }).checksum());

    EXPECT_EQ(EntityPageList().toString(), "EntityPageList[]");
    EntityPageList list;
    list.append(first);
    // A page with the two-byte checksum 0a ff shows that each page prints as {first-last:hex}.
    list.append(EntityPage(51, 60, QByteArray("\x0a\xff", 2)));
    EXPECT_EQ(list.toString(),
        "EntityPageList[{1-50:" + QString::fromLatin1(first.checksum().toHex()) + "}, {51-60:0aff}]");
}

UsersToRoomsChart sampleChart()
{
    // Target user 7, three user-to-timestamp pairs and four relations, all given unsorted, plus
    // two room pairs; the checksum test expects every group sorted.
    return UsersToRoomsChart(7, { { 1, 100 }, { 7, 700 }, { 3, 300 } }, { { 10, 1000 }, { 20, 2000 } },
        UserToRoomRelationSet({ bundleRelation(7, 20), bundleRelation(1, 10, true), bundleRelation(3, 10),
            bundleRelation(7, 10) }));
}

TEST(UsersToRoomsChartTest, ChecksumBytesInTheirExactOrder)
{
    const UsersToRoomsChart chart = sampleChart();
    QByteArray expected;
    // Expected bytes for a non-null chart: flag byte 0 and the target id. Next come the user pairs
    // sorted by user id (1, 3, 7) and the room pairs sorted by room id. Last comes each relation
    // as user id, room id and its properties' bytes, in user-then-room order.
    ByteArrayUtil::appendInt8(expected, 0);
    ByteArrayUtil::appendInt64(expected, 7);
    for (qint64 v : { 1, 100, 3, 300, 7, 700, 10, 1000, 20, 2000 }) {
        ByteArrayUtil::appendInt64(expected, v);
    }
    for (const auto& [userId, roomId] : Pairs { { 1, 10 }, { 3, 10 }, { 7, 10 }, { 7, 20 } }) {
        ByteArrayUtil::appendInt64(expected, userId);
        ByteArrayUtil::appendInt64(expected, roomId);
        expected += chart.userToRoomRelations().userToRoomRelation(userId, roomId).properties().toByteArray();
    }
    EXPECT_EQ(chart.checksum(), sha1(expected));
    // A SHA-1 digest is always 20 bytes.
    EXPECT_EQ(chart.checksum().size(), 20);

    // The null chart: the flag byte 01 and the target id 0.
    EXPECT_EQ(UsersToRoomsChart().checksum(), sha1(QByteArray::fromHex("010000000000000000")));
}

TEST(UsersToRoomsChartTest, ChecksumFollowsEveryField)
{
    const QByteArray base = sampleChart().checksum();
    EXPECT_EQ(sampleChart().checksum(), base);
    // Each chart differs from the sample in one place only: the target id, one user timestamp, one
    // room timestamp, one relation's moderator flag, or one dropped relation.
    const UsersToRoomsChart changed[] = {
        UsersToRoomsChart(8, { { 1, 100 }, { 7, 700 }, { 3, 300 } }, { { 10, 1000 }, { 20, 2000 } },
            sampleChart().userToRoomRelations()),
        UsersToRoomsChart(7, { { 1, 101 }, { 7, 700 }, { 3, 300 } }, { { 10, 1000 }, { 20, 2000 } },
            sampleChart().userToRoomRelations()),
        UsersToRoomsChart(7, { { 1, 100 }, { 7, 700 }, { 3, 300 } }, { { 10, 1000 }, { 20, 2001 } },
            sampleChart().userToRoomRelations()),
        UsersToRoomsChart(7, { { 1, 100 }, { 7, 700 }, { 3, 300 } }, { { 10, 1000 }, { 20, 2000 } },
            UserToRoomRelationSet({ bundleRelation(7, 20), bundleRelation(1, 10, false),
                bundleRelation(3, 10), bundleRelation(7, 10) })),
        UsersToRoomsChart(7, { { 1, 100 }, { 7, 700 }, { 3, 300 } }, { { 10, 1000 }, { 20, 2000 } },
            UserToRoomRelationSet(
                { bundleRelation(7, 20), bundleRelation(1, 10, true), bundleRelation(3, 10) })),
    };
    for (const UsersToRoomsChart& chart : changed) {
        EXPECT_NE(chart.checksum(), base) << chart.toString().toStdString();
    }
}

TEST(UsersToRoomsChartTest, TextFormShowsSizesOnly)
{
    // The text form gives the target id and the sizes of the three collections, never their
    // contents.
    EXPECT_EQ(UsersToRoomsChart().toString(), "UsersToRoomsChart[Null]");
    EXPECT_EQ(sampleChart().toString(),
        "UsersToRoomsChart[m_targetUserId=7, m_userIdToLastModifiedPairs.size()=3, "
        "m_roomIdToLastModifiedPairs.size()=2, m_userToRoomRelations.size()=4]");
}

} // namespace
