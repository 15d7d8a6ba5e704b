#include "serialization/ArgList.h"
#include "HexBytes.h"
#include "serialization/ByteArrayReader.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <functional>

namespace {

QList<qint64> offsetsOf(const ArgList& list)
{
    // Offsets are private; walking removeAt from a copy exposes them through
    // the byte size that disappears with each item.
    QList<qint64> offsets;
    ArgList copy = list;
    while (copy.removeLast())
        offsets.prepend(copy.toByteArray().size());
    return offsets;
}

// Every value type the list writes: the bytes it gives, and that the parsed
// bytes read back the same value through the strict getter.
TEST(ArgList, WrittenBytesAndRoundTrip)
{
    struct Case
    {
        const char* name;
        std::function<void(ArgList&)> build;
        const char* bytes;
        ArgType type;
        std::function<bool(const ArgList&)> readsBack;
    };
    auto back = [](auto expected) {
        return [expected](const ArgList& l) {
            decltype(expected) v {};
            return l.get(0, &v) && v == expected;
        };
    };
    const Case cases[] = {
        { "true", [](ArgList& l) { l.append(true); }, "01 01", ArgType::Bool, back(true) },
        { "false", [](ArgList& l) { l.append(false); }, "01 00", ArgType::Bool, back(false) },
        { "int8", [](ArgList& l) { l.append(qint8(-1)); }, "02 ff", ArgType::Int8, back(qint8(-1)) },
        { "int16", [](ArgList& l) { l.append(qint16(-2)); }, "04 fe ff", ArgType::Int16, back(qint16(-2)) },
        { "uint16", [](ArgList& l) { l.append(quint16(0xBEEF)); }, "05 ef be", ArgType::UInt16,
            back(quint16(0xBEEF)) },
        { "int32", [](ArgList& l) { l.append(qint32(-2)); }, "06 fe ff ff ff", ArgType::Int32,
            back(qint32(-2)) },
        { "uint32", [](ArgList& l) { l.append(quint32(0x80000001u)); }, "07 01 00 00 80", ArgType::UInt32,
            back(quint32(0x80000001u)) },
        { "int64", [](ArgList& l) { l.append(qint64(-0x0102030405060708)); }, "08 f8 f8 f9 fa fb fc fd fe",
            ArgType::Int64, back(qint64(-0x0102030405060708)) },
        { "double", [](ArgList& l) { l.append(1.0); }, "0b 00 00 00 00 00 00 f0 3f", ArgType::Double,
            back(1.0) },
        { "int16 list",
            [](ArgList& l) {
                l.append(QList<qint16> { 1, -1 });
            },
            "0e 02 00 00 00 01 00 ff ff", ArgType::Int16List, back(QList<qint16> { 1, -1 }) },
        { "int64 list", [](ArgList& l) { l.append(QList<qint64> { 1 }); },
            "12 01 00 00 00 01 00 00 00 00 00 00 00", ArgType::Int64List, back(QList<qint64> { 1 }) },
        { "empty int64 list", [](ArgList& l) { l.append(QList<qint64> {}); }, "12 00 00 00 00",
            ArgType::Int64List, back(QList<qint64> {}) },
        { "byte array", [](ArgList& l) { l.append(QByteArray("ab")); }, "18 02 00 00 00 61 62",
            ArgType::ByteArray, back(QByteArray("ab")) },
        { "e acute", [](ArgList& l) { l.append(QStringLiteral("\u00e9")); }, "1a 02 00 00 00 c3 a9",
            ArgType::String, back(QStringLiteral("\u00e9")) },
        { "null string", [](ArgList& l) { l.append(QString()); }, "1a 00 00 00 00", ArgType::String,
            back(QString()) },
        { "string list",
            [](ArgList& l) {
                l.append(QStringList { "a", "bc" });
            },
            "1b 02 00 00 00 01 00 00 00 61 02 00 00 00 62 63", ArgType::StringList,
            back(QStringList { "a", "bc" }) },
        { "empty string list", [](ArgList& l) { l.append(QStringList {}); }, "1b 00 00 00 00",
            ArgType::StringList, back(QStringList {}) },
        { "size", [](ArgList& l) { l.append(QSize(640, 480)); }, "1e 80 02 00 00 e0 01 00 00", ArgType::Size,
            back(QSize(640, 480)) },
        { "nested",
            [](ArgList& l) {
                ArgList inner;
                inner.append(qint8(5));
                l.append(inner);
            },
            "16 02 00 00 00 02 05", ArgType::ArgList,
            [](const ArgList& l) {
                ArgList inner;
                qint8 v = 0;
                return l.get(0, &inner) && inner.size() == 1 && inner.get(0, &v) && v == 5;
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArgList written;
        c.build(written);
        EXPECT_EQ(toHex(written.toByteArray()), toHex(hex(c.bytes)));
        EXPECT_EQ(written.size(), 1);

        ArgList parsed;
        ASSERT_TRUE(ArgList::fromByteArray(hex(c.bytes), &parsed));
        EXPECT_EQ(parsed.size(), 1);
        EXPECT_EQ(parsed.type(0), c.type);
        EXPECT_TRUE(c.readsBack(parsed));
    }
}

TEST(ArgList, ItemsFollowEachOtherWithoutHeader)
{
    ArgList list;
    EXPECT_TRUE(list.toByteArray().isEmpty());
    list.append(true);
    list.append(qint32(-2));
    EXPECT_EQ(toHex(list.toByteArray()), toHex(hex("01 01 06 fe ff ff ff")));
    EXPECT_EQ(offsetsOf(list), (QList<qint64> { 0, 2 }));

    ArgList parsed;
    ASSERT_TRUE(ArgList::fromByteArray(list.toByteArray(), &parsed));
    EXPECT_EQ(offsetsOf(parsed), (QList<qint64> { 0, 2 }));
    EXPECT_EQ(parsed, list);
}

// Parsing shares the caller's bytes instead of copying them.
TEST(ArgList, ParseSharesTheInputBytes)
{
    ArgList source;
    source.append(QByteArray(4096, 'x'));
    const QByteArray bytes = source.toByteArray();
    ArgList parsed;
    ASSERT_TRUE(ArgList::fromByteArray(bytes, &parsed));
    EXPECT_EQ(parsed.toByteArray().constData(), bytes.constData());

    QByteArrayView view;
    ASSERT_TRUE(parsed.get(0, &view));
    EXPECT_EQ(view.data(), bytes.constData() + 5);
    EXPECT_EQ(view.size(), 4096);
}

TEST(ArgList, ParseAcceptsAndRejects)
{
    struct Case
    {
        const char* bytes;
        bool ok;
        qsizetype items;
    } cases[] = {
        { "", true, 0 },
        { "06 01 02 03", false, 0 }, // Int32 with three payload bytes
        { "18 03 00 00 00 41 42", false, 0 }, // byte array: 3 announced, 2 present
        { "18 ff ff ff ff", false, 0 }, // negative length
        { "1a ff ff ff ff", false, 0 }, // negative string length
        { "0e ff ff ff ff", false, 0 }, // negative list count
        { "12 ff ff ff 7f", false, 0 }, // huge count, nothing behind it
        { "1b 02 00 00 00 01 00 00 00 61 ff ff ff ff", false, 0 }, // second string negative
        { "1b 01 00 00 00", false, 0 }, // string announced, none present
        { "1b 01 00 00 00 05 00 00 00 61", false, 0 }, // string runs past the end
        { "1b ff ff ff 7f", false, 0 }, // huge string count, no strings
        { "1b 00 00 00 00", true, 1 },
        { "1b ff ff ff ff", true, 1 }, // negative count reads as empty
        { "1c 01 00 00 00 02 00 00 00", true, 1 }, // Point
        { "1c 01 00 00 00 02 00 00", false, 0 },
        { "22 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00", true, 1 }, // Rect
        { "22 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00", false, 0 },
        { "03 ff 09 01 02 03 04 05 06 07 08 0a 00 00 80 3f", true, 3 }, // UInt8, UInt64, Float
        { "0c 02 00 00 00 ff 01 0d 01 00 00 00 ff", true, 2 }, // Int8List, UInt8List
        { "0e 02 00 00 00 01 00", false, 0 }, // Int16List short by one element
        { "16 03 00 00 00 06 01 02", false, 0 }, // nested item truncated inside
        { "16 05 00 00 00 06 01 02", false, 0 }, // nested length past the end
        { "16 ff ff ff ff", false, 0 }, // negative nested length
        { "16 00 00 00 00", true, 1 }, // empty nested list
        { "01 01 00", false, 0 }, // good item, then an Invalid tag
        { "01", false, 0 }, // tag without payload
        { "06", false, 0 },
        { "18 01 00", false, 0 }, // length field cut short
        { "00", false, 0 },
        { "17", false, 0 }, // BitArray
        { "19 00 00 00 00", false, 0 }, // ByteArrayList
        { "1d 00 00 00 00 00 00 00 00", false, 0 }, // PointF
        { "1f 00 00 00 00 00 00 00 00", false, 0 }, // SizeF
        { "20", false, 0 }, // Line
        { "21", false, 0 }, // LineF
        { "23", false, 0 }, // RectF
        { "24", false, 0 }, // 36: beyond the table
        { "80", false, 0 },
        { "ff", false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        ArgList target;
        target.append(QStringLiteral("keep"));
        const ArgList before = target;
        const bool ok = ArgList::fromByteArray(hex(c.bytes), &target);
        EXPECT_EQ(ok, c.ok);
        if (ok) {
            EXPECT_EQ(target.size(), c.items);
            EXPECT_EQ(target.toByteArray(), hex(c.bytes));
        } else {
            EXPECT_EQ(target, before);
            EXPECT_EQ(target.size(), 1);
        }
    }
}

// A negative element count or byte length must fail by itself, not because
// the bytes behind it happen not to parse. Each input is built so that a
// scanner that took the count as a step back would land inside an earlier
// Int64's payload, on a ByteArray item planted there that spans exactly to a
// good Bool at the end: without its own check the parse would succeed.
TEST(ArgList, NegativeCountsFailWhateverFollows)
{
    struct Kind
    {
        const char* name;
        ArgType tag;
        int width;
    } kinds[] = {
        { "Int8List", ArgType::Int8List, 1 },
        { "UInt8List", ArgType::UInt8List, 1 },
        { "Int16List", ArgType::Int16List, 2 },
        { "UInt16List", ArgType::UInt16List, 2 },
        { "Int32List", ArgType::Int32List, 4 },
        { "UInt32List", ArgType::UInt32List, 4 },
        { "FloatList", ArgType::FloatList, 4 },
        { "Int64List", ArgType::Int64List, 8 },
        { "UInt64List", ArgType::UInt64List, 8 },
        { "DoubleList", ArgType::DoubleList, 8 },
        { "ByteArray", ArgType::ByteArray, 1 },
        { "String", ArgType::String, 1 },
    };
    const QByteArray goodBool = hex("01 01");
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // Int64 at 0 (9 bytes), `fillers` Bools, the counted item, a Bool.
        // A step back of -count * width from the counted item's end lands at
        // `plant` (1..4) when (14 + 2 * fillers - plant) divides by width.
        int fillers = 0;
        int plant = 0;
        while (plant == 0) {
            for (int p = 1; p <= 4 && plant == 0; ++p) {
                if ((14 + 2 * fillers - p) % kind.width == 0)
                    plant = p;
            }
            if (plant == 0)
                ++fillers;
        }
        const qint32 count = -(14 + 2 * fillers - plant) / kind.width;
        const qint32 plantedLength = 9 + 2 * fillers - plant;

        QByteArray bytes;
        bytes.append(char(ArgType::Int64));
        QByteArray payload(8, '\0');
        payload[plant - 1] = char(ArgType::ByteArray);
        qToLittleEndian(plantedLength, payload.data() + plant);
        bytes.append(payload);
        for (int i = 0; i < fillers; ++i)
            bytes.append(goodBool);
        bytes.append(char(kind.tag));
        QByteArray countBytes(4, Qt::Uninitialized);
        qToLittleEndian(count, countBytes.data());
        bytes.append(countBytes);
        bytes.append(goodBool);

        // The planted path is a good list of its own: a ByteArray, then the Bool.
        ArgList planted;
        ASSERT_TRUE(ArgList::fromByteArray(bytes.mid(plant), &planted));
        ASSERT_EQ(planted.size(), 2);

        ArgList target;
        target.append(QStringLiteral("keep"));
        const ArgList before = target;
        EXPECT_FALSE(ArgList::fromByteArray(bytes, &target)) << "count " << count;
        EXPECT_EQ(target, before);
    }

    // A string list is the one kind whose negative count reads as empty: the
    // items behind it still count.
    ArgList list;
    ASSERT_TRUE(ArgList::fromByteArray(hex("1b fb ff ff ff 01 01 06 05 00 00 00"), &list));
    EXPECT_EQ(list.size(), 3);
}

// A chain of `levels` lists, each the only item of the one around it,
// written straight into bytes so a million levels cost linear time.
QByteArray nestedBytes(qint64 levels)
{
    QByteArray bytes(levels * 5, Qt::Uninitialized);
    for (qint64 i = 0; i < levels; ++i) {
        bytes[i * 5] = char(ArgType::ArgList);
        qToLittleEndian(qint32((levels - 1 - i) * 5), bytes.data() + i * 5 + 1);
    }
    return bytes;
}

TEST(ArgList, NestingDepthIsBounded)
{
    ArgList list;
    EXPECT_TRUE(ArgList::fromByteArray(nestedBytes(ArgList::MaxNestingDepth), &list));
    EXPECT_EQ(list.size(), 1);

    ArgList untouched;
    EXPECT_FALSE(ArgList::fromByteArray(nestedBytes(ArgList::MaxNestingDepth + 1), &untouched));
    EXPECT_TRUE(untouched.isEmpty());
    // One frame's worth of nesting from a hostile peer fails cleanly instead
    // of running the worker thread out of stack.
    EXPECT_FALSE(ArgList::fromByteArray(nestedBytes(1000000), &untouched));
    EXPECT_TRUE(untouched.isEmpty());

    // The bound applies to the bytes, not to how the list was built: one
    // level too deep built by appending still writes fine but no longer
    // parses; getting the inner list, which re-parses, then fails and
    // leaves the target as it was.
    ArgList deep;
    for (int i = 0; i <= ArgList::MaxNestingDepth + 1; ++i) {
        ArgList outer;
        outer.append(deep);
        deep = outer;
    }
    EXPECT_EQ(deep.toByteArray(), nestedBytes(ArgList::MaxNestingDepth + 2));
    ArgList target;
    target.append(true);
    const ArgList before = target;
    EXPECT_FALSE(deep.get(0, &target));
    EXPECT_EQ(target, before);
}

// Every getter succeeds on exactly one item kind and leaves its target as it
// was on every other: no Int32 as Int64, no Int8 as bool.
TEST(ArgList, GettersAreStrictlyTyped)
{
    ArgList list;
    list.append(true); // 0 Bool
    list.append(qint8(1)); // 1 Int8
    list.append(qint16(1)); // 2 Int16
    list.append(quint16(1)); // 3 UInt16
    list.append(qint32(1)); // 4 Int32
    list.append(quint32(1)); // 5 UInt32
    list.append(qint64(1)); // 6 Int64
    list.append(1.0); // 7 Double
    list.append(QList<qint16> { 1 }); // 8 Int16List
    list.append(QList<qint64> { 1 }); // 9 Int64List
    list.append(ArgList()); // 10 ArgList
    list.append(QByteArray("a")); // 11 ByteArray
    list.append(QStringLiteral("a")); // 12 String
    list.append(QStringList { "a" }); // 13 StringList
    list.append(QSize(1, 1)); // 14 Size
    const QByteArray readOnly = hex("10 01 00 00 00 01 00 00 00" // 15 Int32List
                                    "11 01 00 00 00 01 00 00 00" // 16 UInt32List
                                    "13 01 00 00 00 01 00 00 00 00 00 00 00" // 17 UInt64List
                                    "14 01 00 00 00 00 00 80 3f" // 18 FloatList
                                    "15 01 00 00 00 00 00 00 00 00 00 f0 3f" // 19 DoubleList
                                    "03 01"); // 20 UInt8: no getter at all
    ArgList parsed;
    ASSERT_TRUE(ArgList::fromByteArray(list.toByteArray() + readOnly, &parsed));
    ASSERT_EQ(parsed.size(), 21);

    // For one target type: the only index whose item it reads, or -1.
    auto matches = [&](auto sentinel) {
        QList<qint64> hits;
        for (qint64 i = -1; i <= parsed.size(); ++i) {
            auto target = sentinel;
            if (parsed.get(i, &target))
                hits.append(i);
            else
                EXPECT_TRUE(target == sentinel) << "index " << i << " changed a target on failure";
        }
        return hits;
    };
    using H = QList<qint64>;
    EXPECT_EQ(matches(false), H { 0 });
    EXPECT_EQ(matches(qint8(9)), H { 1 });
    EXPECT_EQ(matches(qint16(9)), H { 2 });
    EXPECT_EQ(matches(quint16(9)), H { 3 });
    EXPECT_EQ(matches(qint32(9)), H { 4 });
    EXPECT_EQ(matches(quint32(9)), H { 5 });
    EXPECT_EQ(matches(qint64(9)), H { 6 });
    EXPECT_EQ(matches(9.0), H { 7 });
    EXPECT_EQ(matches(QList<qint16> { 9 }), H { 8 });
    EXPECT_EQ(matches(QList<qint64> { 9 }), H { 9 });
    EXPECT_EQ(matches(QByteArray("z")), H { 11 });
    EXPECT_EQ(matches(QStringLiteral("z")), H { 12 });
    EXPECT_EQ(matches(QStringList { "z" }), H { 13 });
    EXPECT_EQ(matches(QSize(9, 9)), H { 14 });
    EXPECT_EQ(matches(QList<qint32> { 9 }), H { 15 });
    EXPECT_EQ(matches(QList<quint32> { 9 }), H { 16 });
    EXPECT_EQ(matches(QList<quint64> { 9 }), H { 17 });
    EXPECT_EQ(matches(QList<float> { 9 }), H { 18 });
    EXPECT_EQ(matches(QList<double> { 9 }), H { 19 });
    ArgList sentinelList;
    sentinelList.append(true);
    EXPECT_EQ(matches(sentinelList), H { 10 });

    QList<float> floats;
    ASSERT_TRUE(parsed.get(18, &floats));
    EXPECT_EQ(floats, QList<float> { 1.0f });
    QList<quint64> u64;
    ASSERT_TRUE(parsed.get(17, &u64));
    EXPECT_EQ(u64, QList<quint64> { 1 });
}

TEST(ArgList, ValueDecoding)
{
    struct Case
    {
        const char* bytes;
        std::function<bool(const ArgList&)> check;
    } cases[] = {
        // Any non-zero byte is true.
        { "01 07",
            [](const ArgList& l) {
                bool b = false;
                return l.get(0, &b) && b;
            } },
        // A leading byte-order mark is dropped; malformed UTF-8 becomes U+FFFD.
        { "1a 04 00 00 00 ef bb bf 61",
            [](const ArgList& l) {
                QString s;
                return l.get(0, &s) && s == QStringLiteral("a");
            } },
        { "1a 02 00 00 00 61 ff",
            [](const ArgList& l) {
                QString s;
                return l.get(0, &s) && s == QStringLiteral("a\ufffd");
            } },
        // A negative string-list count reads as an empty list, replacing content.
        { "1b ff ff ff ff",
            [](const ArgList& l) {
                QStringList s { "x" };
                return l.get(0, &s) && s.isEmpty();
            } },
        // A list target is resized to the element count, not appended to.
        { "0e 01 00 00 00 05 00",
            [](const ArgList& l) {
                QList<qint16> v { 7, 7, 7 };
                return l.get(0, &v) && v == QList<qint16> { 5 };
            } },
        { "1e ff ff ff ff 00 00 00 80",
            [](const ArgList& l) {
                QSize s;
                return l.get(0, &s) && s == QSize(-1, INT_MIN);
            } },
        { "0b 00 00 00 00 00 00 f0 7f",
            [](const ArgList& l) {
                double d = 0;
                return l.get(0, &d) && std::isinf(d);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        ArgList list;
        ASSERT_TRUE(ArgList::fromByteArray(hex(c.bytes), &list));
        EXPECT_TRUE(c.check(list));
    }
}

TEST(ArgList, RemoveItems)
{
    ArgList empty;
    EXPECT_FALSE(empty.removeLast());
    EXPECT_FALSE(empty.removeAt(0));

    ArgList list;
    list.append(QStringLiteral("first"));
    list.append(qint64(2));
    list.append(QByteArray("three"));
    EXPECT_FALSE(list.removeAt(-1));
    EXPECT_FALSE(list.removeAt(3));
    EXPECT_EQ(list.size(), 3);

    ASSERT_TRUE(list.removeAt(0));
    ArgList lastTwo;
    lastTwo.append(qint64(2));
    lastTwo.append(QByteArray("three"));
    EXPECT_EQ(list.toByteArray(), lastTwo.toByteArray());
    EXPECT_EQ(offsetsOf(list), (QList<qint64> { 0, 9 }));
    QByteArray third;
    ASSERT_TRUE(list.get(1, &third));
    EXPECT_EQ(third, QByteArray("three"));

    // Removing from a copy leaves the original alone (shared storage).
    ArgList copy = list;
    ASSERT_TRUE(copy.removeLast());
    EXPECT_EQ(copy.size(), 1);
    EXPECT_EQ(list.size(), 2);
    EXPECT_EQ(list.toByteArray(), lastTwo.toByteArray());

    list.clear();
    EXPECT_TRUE(list.isEmpty());
    EXPECT_TRUE(list.toByteArray().isEmpty());
}

TEST(ArgList, AppendingItselfNestsTheOldContent)
{
    ArgList list;
    list.append(qint8(5));
    list.append(list);
    EXPECT_EQ(toHex(list.toByteArray()), toHex(hex("02 05 16 02 00 00 00 02 05")));
}

TEST(ByteArrayReader, ReadsAndStopsAtTheEnd)
{
    const QByteArray bytes = hex("01 80 ff");
    ByteArrayReader reader(&bytes);
    EXPECT_EQ(reader.bytesAvailable(), 3);
    EXPECT_EQ(reader.readInt64(), 0);
    EXPECT_EQ(reader.bytesAvailable(), 3);
    qint64 big = 42;
    EXPECT_FALSE(reader.read(&big));
    EXPECT_EQ(big, 42);

    qint16 value = 0;
    EXPECT_TRUE(reader.read(&value));
    EXPECT_EQ(value, qint16(-32767)); // 01 80 little-endian
    EXPECT_EQ(reader.bytesAvailable(), 1);
    EXPECT_EQ(reader.readUInt16(), 0);
    EXPECT_EQ(reader.readAll(), hex("ff"));
    EXPECT_EQ(reader.bytesAvailable(), 0);
    EXPECT_TRUE(reader.readAll().isEmpty());

    const QByteArray words = hex("ff ff 08 07 06 05 04 03 02 01");
    ByteArrayReader wordReader(&words);
    EXPECT_EQ(wordReader.readUInt16(), 65535);
    EXPECT_EQ(wordReader.readInt64(), 0x0102030405060708);
    EXPECT_EQ(wordReader.bytesAvailable(), 0);
}

} // namespace
