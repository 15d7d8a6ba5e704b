/*
 * Exercises NetworkMessageUtil's converters between protocol values and bytes or ArgLists. These
 * cover relation lists, entity page lists, id-keyed maps of bytes, of last-modified times and of
 * presence statuses, and the users-to-rooms chart. Helpers build the packed little-endian forms by
 * hand, so tests can compare encoder output byte for byte and feed the decoders repeated,
 * unordered or truncated input. Each decoder is checked for its result and for what it does to a
 * pre-filled out-parameter. The parameter is replaced on success and left as it was on failure.
 * Each decoder is also checked for the exact critical lines it logs.
 */
#include "impl/NetworkMessageUtil.h"

#include "LogCapture.h"
#include "SampleRecords.h"
#include "TestArgs.h"

#include "MessagePrinters.h"

#include <gtest/gtest.h>

#include <QtEndian>

using client_server_protocol_impl::NetworkMessageUtil;

namespace {

// Raw 16-byte id-to-last-modified pairs, in the order given.
QByteArray packedPairs(const QList<std::pair<qint64, qint64>>& pairs)
{
    // Each pair takes 16 bytes: the key as a little-endian qint64 at offset 0 and the value at
    // offset 8. Pairs go out in the order given, not sorted, so tests can write descending or
    // repeated keys.
    QByteArray bytes;
    for (const auto& [key, value] : pairs) {
        char entry[16];
        qToLittleEndian<qint64>(key, entry);
        qToLittleEndian<qint64>(value, entry + 8);
        bytes.append(entry, sizeof(entry));
    }
    return bytes;
}

QByteArray presenceRecord(qint64 userId, quint8 status)
{
    // A presence record is 9 bytes: the user id as a little-endian qint64, then the status in byte
    // 8. char(0xff) lets a test put a byte in that decodes as -1.
    char record[9];
    qToLittleEndian<qint64>(userId, record);
    record[8] = char(status);
    return QByteArray(record, sizeof(record));
}

// Reduces relations to (user, room) pairs, so lists can be compared by identity and order while
// properties are left aside.
QList<std::pair<qint64, qint64>> relationIds(const QList<UserToRoomRelation>& relations)
{
    QList<std::pair<qint64, qint64>> ids;
    for (const UserToRoomRelation& r : relations) {
        ids.append({ r.userId(), r.roomId() });
    }
    return ids;
}

} // namespace

TEST(NetworkMessageUtilTest, EmptyValuesAreEmptyBytesAndReadBack)
{
    // Every empty value encodes to zero bytes.
    EXPECT_TRUE(NetworkMessageUtil::toByteArray(QList<UserToRoomRelation>()).isEmpty());
    EXPECT_TRUE(NetworkMessageUtil::toByteArray(EntityPageList()).isEmpty());
    EXPECT_TRUE(NetworkMessageUtil::toByteArray(QMap<qint64, QByteArray>()).isEmpty());
    EXPECT_TRUE(NetworkMessageUtil::toByteArray(QMap<qint64, qint64>()).isEmpty());
    EXPECT_TRUE(NetworkMessageUtil::toByteArray(QMap<qint64, PresenceStatus>()).isEmpty());

    LogCapture log;
    // Each reader replaces what its out-parameter held.
    QList<UserToRoomRelation> relations { sampleRelation(1, 2) };
    EXPECT_TRUE(NetworkMessageUtil::fromByteArray(QByteArray(), &relations));
    EXPECT_TRUE(relations.isEmpty());
    EntityPageList pages(QList<EntityPage> { EntityPage(1, 2, "x") });
    EXPECT_TRUE(NetworkMessageUtil::fromByteArray(QByteArray(), &pages));
    EXPECT_TRUE(pages.isEmpty());
    QMap<qint64, QByteArray> checksums { { 1, "x" } };
    EXPECT_TRUE(NetworkMessageUtil::fromByteArray(QByteArray(), &checksums));
    EXPECT_TRUE(checksums.isEmpty());
    QMap<qint64, qint64> lastModified { { 1, 2 } };
    EXPECT_TRUE(NetworkMessageUtil::fromByteArray(QByteArray(), &lastModified));
    EXPECT_TRUE(lastModified.isEmpty());
    QMap<qint64, PresenceStatus> presence { { 1, PresenceStatus::Away } };
    EXPECT_TRUE(NetworkMessageUtil::fromByteArray(QByteArray(), &presence));
    EXPECT_TRUE(presence.isEmpty());
    // Empty input is valid for every reader, so nothing is logged.
    EXPECT_TRUE(log.texts().isEmpty());
}

TEST(NetworkMessageUtilTest, RelationsRoundTrip)
{
    // The third entry is a default-constructed relation, used to show what a null one turns into
    // after the round trip.
    const QList<UserToRoomRelation> written { sampleRelation(7, 3, true), sampleRelation(2, 9),
        UserToRoomRelation() };
    QList<UserToRoomRelation> read;
    ASSERT_TRUE(NetworkMessageUtil::fromByteArray(NetworkMessageUtil::toByteArray(written), &read));
    ASSERT_EQ(read.size(), 3);
    // The list keeps its order; only the chart makes a set of it.
    EXPECT_EQ(relationIds(read), (QList<std::pair<qint64, qint64>> { { 7, 3 }, { 2, 9 }, { 0, 0 } }));
    EXPECT_TRUE(read[0].properties().isModerator());
    EXPECT_EQ(read[1].properties(), written[1].properties());
    // No form carries a null flag: the null relation comes back as a relation.
    EXPECT_FALSE(read[2].isNull());
    EXPECT_EQ(read[2].properties(), UserToRoomRelationProperties());
}

TEST(NetworkMessageUtilTest, BadRelationListsLeaveTheOutputAlone)
{
    const ArgList twoInt64 = argsOf(qint64(1), qint64(2));
    // A list whose first item is a relation's bytes but whose second is a qint64.
    const ArgList wrongItem = argsOf(NetworkMessageUtil::toByteArray(sampleRelation(1, 2)), qint64(5));
    // An outer list whose one element holds the bytes of a two-int64 list. The element parses as a
    // list but has too few items for a relation.
    const ArgList shortElement = argsOf(twoInt64.toByteArray());
    struct Case
    {
        const char* name;
        QByteArray bytes;
        QStringList log;
    };
    const QList<Case> cases = {
        { "item of another type", wrongItem.toByteArray(), { wrongArgsLine(wrongItem) } },
        // The element's line first, then the whole outer list's.
        { "element of two items", shortElement.toByteArray(),
            { wrongArgsLine(twoInt64), wrongArgsLine(shortElement) } },
        { "no list at all", QByteArray::fromHex("ff"), { "Cannot create args" } },
    };
    for (const Case& c : cases) {
        // A fresh pre-filled list per case. Comparing it with before shows that a failed read
        // leaves the output untouched.
        const QList<UserToRoomRelation> before { sampleRelation(4, 4) };
        QList<UserToRoomRelation> relations = before;
        LogCapture log;
        EXPECT_FALSE(NetworkMessageUtil::fromByteArray(c.bytes, &relations)) << c.name;
        EXPECT_EQ(relationIds(relations), relationIds(before)) << c.name;
        EXPECT_EQ(log.texts(QtCriticalMsg), c.log) << c.name;
    }
}

TEST(NetworkMessageUtilTest, IdToBytesMapKeepsTheLaterEntry)
{
    const QMap<qint64, QByteArray> map { { 9, QByteArray::fromHex("ab01") }, { 5, QByteArray() } };
    // QMap iterates in key order, so the entry inserted second, key 5, is written first. Each
    // entry becomes a key item followed by a value item.
    EXPECT_EQ(NetworkMessageUtil::toArgs(map),
        argsOf(qint64(5), QByteArray(), qint64(9), QByteArray::fromHex("ab01")));
    QMap<qint64, QByteArray> read;
    ASSERT_TRUE(NetworkMessageUtil::fromByteArray(NetworkMessageUtil::toByteArray(map), &read));
    EXPECT_EQ(read, map);

    ASSERT_TRUE(
        NetworkMessageUtil::fromArgs(argsOf(qint64(7), QByteArray("A"), qint64(7), QByteArray("B")), &read));
    EXPECT_EQ(read, (QMap<qint64, QByteArray> { { 7, "B" } }));

    struct Case
    {
        const char* name;
        ArgList args;
        bool viaBytes;
    };
    const QList<Case> cases = {
        { "odd count, bytes", argsOf(qint64(1), QByteArray("a"), qint64(2)), true },
        // Called directly, the odd list fails at the missing last value.
        { "odd count, args", argsOf(qint64(1), QByteArray("a"), qint64(2)), false },
        { "key of another type", argsOf(qint32(1), QByteArray("a")), true },
        { "value of another type", argsOf(qint64(1), QString("a")), false },
    };
    for (const Case& c : cases) {
        QMap<qint64, QByteArray> kept { { 3, "k" } };
        LogCapture log;
        const bool ok = c.viaBytes ? NetworkMessageUtil::fromByteArray(c.args.toByteArray(), &kept)
                                   : NetworkMessageUtil::fromArgs(c.args, &kept);
        EXPECT_FALSE(ok) << c.name;
        // On every failure the pre-filled map keeps its { 3, "k" } entry, and the only line logged
        // is the wrong-args line of the list being read.
        EXPECT_EQ(kept, (QMap<qint64, QByteArray> { { 3, "k" } })) << c.name;
        EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { wrongArgsLine(c.args) }) << c.name;
    }
}

TEST(NetworkMessageUtilTest, IdToLastModifiedMapIsPackedAndKeepsTheFirstPair)
{
    const QMap<qint64, qint64> map { { 9, 1 }, { 2, 3 } };
    const QByteArray bytes = NetworkMessageUtil::toByteArray(map);
    // The map is encoded in key order, so { 9, 1 }, { 2, 3 } becomes 32 bytes with key 2 first.
    EXPECT_EQ(bytes, packedPairs({ { 2, 3 }, { 9, 1 } }));
    QMap<qint64, qint64> read;
    ASSERT_TRUE(NetworkMessageUtil::fromByteArray(bytes, &read));
    EXPECT_EQ(read, map);

    struct Case
    {
        const char* name;
        QByteArray bytes;
        QMap<qint64, qint64> expected;
    };
    const QList<Case> cases = {
        { "one entry", packedPairs({ { -4, 100 } }), { { -4, 100 } } },
        { "repeated key", packedPairs({ { 5, 100 }, { 5, 200 } }), { { 5, 100 } } },
        // Out of order from some other writer: still the first pair wins.
        { "descending with a repeat", packedPairs({ { 9, 1 }, { 2, 3 }, { 9, 7 }, { 4, 4 } }),
            { { 2, 3 }, { 4, 4 }, { 9, 1 } } },
    };
    for (const Case& c : cases) {
        QMap<qint64, qint64> result;
        EXPECT_TRUE(NetworkMessageUtil::fromByteArray(c.bytes, &result)) << c.name;
        EXPECT_EQ(result, c.expected) << c.name;
    }

    // None of these lengths is a multiple of 16; 24, for instance, is one full pair and 8 extra
    // bytes. The whole input is refused, the map keeps { 1, 1 }, and the logged line carries the
    // length.
    for (qsizetype length : { 8, 17, 20, 24 }) {
        QMap<qint64, qint64> kept { { 1, 1 } };
        LogCapture log;
        EXPECT_FALSE(NetworkMessageUtil::fromByteArray(QByteArray(length, '\1'), &kept)) << length;
        EXPECT_EQ(kept, (QMap<qint64, qint64> { { 1, 1 } }));
        EXPECT_EQ(
            log.texts(QtCriticalMsg), QStringList { QString("Invalid byteArray.length(): %1").arg(length) });
    }
}

TEST(NetworkMessageUtilTest, PresenceMapNeverFails)
{
    const QMap<qint64, PresenceStatus> map { { 3, PresenceStatus::BusyMeeting },
        { -1, PresenceStatus::Offline } };
    const QByteArray bytes = NetworkMessageUtil::toByteArray(map);
    // Key -1 sorts before 3, and each entry becomes one 9-byte record. The expected bytes show
    // Offline written as 1 and BusyMeeting as 7.
    EXPECT_EQ(bytes, presenceRecord(-1, 1) + presenceRecord(3, 7));
    QMap<qint64, PresenceStatus> read;
    ASSERT_TRUE(NetworkMessageUtil::fromByteArray(bytes, &read));
    EXPECT_EQ(read, map);

    struct Case
    {
        const char* name;
        QByteArray bytes;
        QMap<qint64, PresenceStatus> expected;
        QStringList log;
    };
    const QList<Case> cases = {
        { "shorter than a record", QByteArray(8, '\2'), {}, {} },
        { "short remainder ignored", presenceRecord(5, 2) + "x", { { 5, PresenceStatus::Available } }, {} },
        { "later record wins", presenceRecord(5, 2) + presenceRecord(5, 3), { { 5, PresenceStatus::Away } },
            {} },
        { "status 4 is no status", presenceRecord(5, 4), { { 5, PresenceStatus::Undefined } },
            { "Unexpected intValue: 4" } },
        { "status byte is signed", presenceRecord(5, 0xff), { { 5, PresenceStatus::Undefined } },
            { "Unexpected intValue: -1" } },
    };
    for (const Case& c : cases) {
        QMap<qint64, PresenceStatus> result { { 99, PresenceStatus::Away } };
        LogCapture log;
        // Reading succeeds in every case, including the empty and the unknown-status ones.
        EXPECT_TRUE(NetworkMessageUtil::fromByteArray(c.bytes, &result)) << c.name;
        EXPECT_EQ(result, c.expected) << c.name;
        EXPECT_EQ(log.texts(QtCriticalMsg), c.log) << c.name;
    }
}

TEST(NetworkMessageUtilTest, EntityPages)
{
    const EntityPageList pages(
        QList<EntityPage> { EntityPage(1, 50, QByteArray(20, 'a')), EntityPage(51, 51, "") });
    EntityPageList read;
    ASSERT_TRUE(NetworkMessageUtil::fromByteArray(NetworkMessageUtil::toByteArray(pages), &read));
    EXPECT_EQ(read, pages);

    // A page with a fourth item reads; the item is ignored.
    const QByteArray longPage = argsOf(qint64(1), qint64(2), QByteArray("c"), QString("extra")).toByteArray();
    ASSERT_TRUE(NetworkMessageUtil::fromByteArray(argsOf(longPage).toByteArray(), &read));
    EXPECT_EQ(read, EntityPageList(QList<EntityPage> { EntityPage(1, 2, "c") }));

    const ArgList shortPage = argsOf(qint64(1), qint64(2));
    // This page lacks its data item, so reading it fails.
    const ArgList outer = argsOf(shortPage.toByteArray());
    LogCapture log;
    EXPECT_FALSE(NetworkMessageUtil::fromByteArray(outer.toByteArray(), &read));
    // The failed read leaves the result from the long-page read just above.
    EXPECT_EQ(read, EntityPageList(QList<EntityPage> { EntityPage(1, 2, "c") }));
    // The page's wrong-args line is logged first, then the outer list's.
    EXPECT_EQ(log.texts(QtCriticalMsg), (QStringList { wrongArgsLine(shortPage), wrongArgsLine(outer) }));
}

TEST(NetworkMessageUtilTest, UsersToRoomsChart)
{
    const UsersToRoomsChart chart(42, { { 1, 100 }, { 42, 200 } }, { { 7, 300 } },
        UserToRoomRelationSet({ sampleRelation(42, 7, true), sampleRelation(1, 7) }));
    UsersToRoomsChart read;
    ASSERT_TRUE(NetworkMessageUtil::fromByteArray(NetworkMessageUtil::toByteArray(chart), &read));
    EXPECT_FALSE(read.isNull());
    EXPECT_EQ(read.targetUserId(), 42);
    EXPECT_EQ(read.userIdToLastModifiedPairs(), chart.userIdToLastModifiedPairs());
    EXPECT_EQ(read.roomIdToLastModifiedPairs(), chart.roomIdToLastModifiedPairs());
    // Every byte the checksum covers is carried.
    EXPECT_EQ(read.checksum(), chart.checksum());

    // Relations arrive as a set: ordered by user then room, one per pair.
    const QByteArray relations = NetworkMessageUtil::toByteArray(
        QList<UserToRoomRelation> { sampleRelation(2, 5), sampleRelation(1, 9), sampleRelation(2, 5) });
    // A chart in args form is the target user id, the two packed maps, and the relation list
    // bytes.
    const ArgList withRepeats = argsOf(qint64(1), QByteArray(), QByteArray(), relations);
    ASSERT_TRUE(NetworkMessageUtil::fromByteArray(withRepeats.toByteArray(), &read));
    EXPECT_EQ(relationIds(read.userToRoomRelations().userToRoomRelations()),
        (QList<std::pair<qint64, qint64>> { { 1, 9 }, { 2, 5 } }));

    struct Case
    {
        const char* name;
        ArgList args;
        QStringList log;
    };
    // Each bad chart logs the failure of its inner field first, then the chart's own wrong-args
    // line. A chart with no relation item logs only the latter.
    const ArgList badMap = argsOf(qint64(1), QByteArray(17, 'x'), QByteArray(), QByteArray());
    const ArgList badRoomMap = argsOf(qint64(1), QByteArray(), QByteArray(3, 'x'), QByteArray());
    const ArgList badRelations = argsOf(qint64(1), QByteArray(), QByteArray(), QByteArray::fromHex("ff"));
    const ArgList threeItems = argsOf(qint64(1), QByteArray(), QByteArray());
    const QList<Case> cases = {
        { "user map of 17 bytes", badMap, { "Invalid byteArray.length(): 17", wrongArgsLine(badMap) } },
        { "room map of 3 bytes", badRoomMap, { "Invalid byteArray.length(): 3", wrongArgsLine(badRoomMap) } },
        { "relations no list", badRelations, { "Cannot create args", wrongArgsLine(badRelations) } },
        { "relations missing", threeItems, { wrongArgsLine(threeItems) } },
    };
    for (const Case& c : cases) {
        UsersToRoomsChart kept = chart;
        LogCapture log;
        EXPECT_FALSE(NetworkMessageUtil::fromByteArray(c.args.toByteArray(), &kept)) << c.name;
        // The unchanged checksum shows that a failed read leaves the whole chart as it was.
        EXPECT_EQ(kept.checksum(), chart.checksum()) << c.name;
        EXPECT_EQ(log.texts(QtCriticalMsg), c.log) << c.name;
    }
}
