#include "serialization/ArgMap.h"
#include "HexBytes.h"

#include <gtest/gtest.h>

namespace {

// Bytes of a map written pair by pair, so tests can build what no ArgMap
// writes: unsorted and repeated keys, wrong key or value types.
struct Pairs
{
    ArgList list;
    template <typename V> Pairs& pair(qint16 key, const V& value)
    {
        ArgList one;
        one.append(value);
        list.append(key);
        list.append(one.toByteArray());
        return *this;
    }
    QByteArray bytes() const { return list.toByteArray(); }
};

ArgMap sample()
{
    ArgMap map;
    map.insert(7, QStringLiteral("keep"));
    return map;
}

TEST(ArgMap, WritesSortedPairs)
{
    ArgMap map;
    EXPECT_TRUE(map.toByteArray().isEmpty());
    map.insert(1, true);
    EXPECT_EQ(toHex(map.toByteArray()), toHex(hex("04 01 00 18 02 00 00 00 01 01")));

    ArgMap twoKeys;
    twoKeys.insert(5, qint8(1));
    twoKeys.insert(-1, qint8(2));
    EXPECT_EQ(twoKeys.toByteArray(), Pairs().pair(qint16(-1), qint8(2)).pair(qint16(5), qint8(1)).bytes());
    ArgMap back;
    ASSERT_TRUE(ArgMap::fromByteArray(twoKeys.toByteArray(), &back));
    EXPECT_EQ(back, twoKeys);
    EXPECT_EQ(back.keys(), (QList<qint16> { -1, 5 }));

    // Insert replaces; the key is written once.
    twoKeys.insert(5, qint8(9));
    EXPECT_EQ(twoKeys.toByteArray(), Pairs().pair(qint16(-1), qint8(2)).pair(qint16(5), qint8(9)).bytes());
}

TEST(ArgMap, EveryValueTypeRoundTrips)
{
    ArgMap map;
    map.insert(1, true);
    map.insert(2, qint8(-2));
    map.insert(3, qint32(-3));
    map.insert(4, qint64(-4));
    map.insert(5, QByteArray("five"));
    map.insert(6, QStringLiteral("six"));
    map.insert(7, QStringList { "se", "ven" });
    map.insert(8, QList<qint64> { 8, 88 });
    ArgMap back;
    ASSERT_TRUE(ArgMap::fromByteArray(map.toByteArray(), &back));
    EXPECT_EQ(back.value(1, false), true);
    EXPECT_EQ(back.value(2, qint8(0)), -2);
    EXPECT_EQ(back.value(3, qint32(0)), -3);
    EXPECT_EQ(back.value(4, qint64(0)), -4);
    EXPECT_EQ(back.value(5, QByteArray()), QByteArray("five"));
    EXPECT_EQ(back.value(6, QString()), QStringLiteral("six"));
    EXPECT_EQ(back.value(7, QStringList()), (QStringList { "se", "ven" }));
    EXPECT_EQ(back.value(8, QList<qint64>()), (QList<qint64> { 8, 88 }));
}

TEST(ArgMap, ValueGivesTheDefaultOnAnyMismatch)
{
    ArgMap map;
    map.insert(1, qint8(5));
    map.insert(2, qint32(1));
    EXPECT_EQ(map.value(1, qint32(-1)), -1); // qint8 is not read as qint32
    EXPECT_EQ(map.value(1, false), false); // nor as bool
    EXPECT_EQ(map.value(2, qint64(-1)), -1); // qint32 is not read as qint64
    EXPECT_EQ(map.value(3, QStringLiteral("absent")), QStringLiteral("absent"));
    EXPECT_EQ(map.value(1, qint8(0)), 5);
}

TEST(ArgMap, ReadAcceptsAnyOrderAndLaterDuplicatesWin)
{
    ArgMap map = sample();
    ASSERT_TRUE(ArgMap::fromByteArray(
        Pairs().pair(qint16(9), qint32(1)).pair(qint16(2), false).pair(qint16(2), true).bytes(), &map));
    EXPECT_EQ(map.size(), 2);
    EXPECT_EQ(map.value(2, false), true);
    EXPECT_EQ(map.value(9, qint32(0)), 1);
    // The read replaced the whole content: the earlier key is gone.
    EXPECT_FALSE(map.contains(7));

    ArgMap emptied = sample();
    ASSERT_TRUE(ArgMap::fromByteArray(QByteArray(), &emptied));
    EXPECT_TRUE(emptied.isEmpty());
}

TEST(ArgMap, BadBytesFailAndLeaveTheTarget)
{
    ArgList threeItems;
    threeItems.append(qint16(1));
    threeItems.append(QByteArray(hex("01 01")));
    threeItems.append(qint16(2));

    ArgList int32Key;
    int32Key.append(qint32(1));
    int32Key.append(QByteArray(hex("01 01")));

    ArgList uint16Key;
    uint16Key.append(quint16(1));
    uint16Key.append(QByteArray(hex("01 01")));

    ArgList stringValue;
    stringValue.append(qint16(1));
    stringValue.append(QStringLiteral("01 01"));

    auto withValueBytes = [](const QByteArray& valueBytes) {
        ArgList list;
        list.append(qint16(1));
        list.append(valueBytes);
        return list.toByteArray();
    };

    struct Case
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        { "not a list", hex("06 01") },
        { "odd item count", threeItems.toByteArray() },
        { "Int32 key", int32Key.toByteArray() },
        { "UInt16 key", uint16Key.toByteArray() },
        { "String value", stringValue.toByteArray() },
        { "value of two items", withValueBytes(hex("01 01 01 00")) },
        { "value of no items", withValueBytes(QByteArray()) },
        { "value that does not parse", withValueBytes(hex("06 01")) },
        { "good pair then bad pair", Pairs().pair(qint16(1), true).bytes() + int32Key.toByteArray() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArgMap target = sample();
        EXPECT_FALSE(ArgMap::fromByteArray(c.bytes, &target));
        EXPECT_EQ(target, sample());
    }
}

} // namespace
