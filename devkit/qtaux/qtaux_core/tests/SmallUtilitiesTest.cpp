/*
 * Tests small helpers. ByteArrayUtil's hex decoder either decodes the whole input or fails without
 * touching the output, and its appenders write integers as raw little-endian bytes. RandomUtil
 * returns the requested number of bytes with every position varying, and randomChance() is clamped
 * at the ends of the probability range. QListUtil joins ids in a chosen base and sorts them
 * uniquely, both in place and into a copy. StringUtil's percent text stays defined for zero, NaN,
 * infinite and out-of-range ratios.
 */
#include "prime/ByteArrayUtil.h"
#include "prime/QListUtil.h"
#include "prime/RandomUtil.h"
#include "prime/StringUtil.h"

#include "LogCapture.h"

#include <QSet>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Decoding succeeds only for an even number of hex digits. On failure the input is quoted in one
// critical log line.
TEST(ByteArrayUtilTest, FromHexDecodesPairsOrFailsWholly)
{
    struct Case
    {
        QByteArray input;
        bool ok;
        QByteArray bytes;
    };
    const Case cases[] = {
        { "00ff7F", true, QByteArray("\x00\xff\x7f", 3) },
        { "", true, "" },
        { "AbCdEf0123456789", true, "\xab\xcd\xef\x01\x23\x45\x67\x89" },
        { "0G", false, "" },
        { "abc", false, "" },
        { "a", false, "" },
        { "zz", false, "" },
        // A number parser would take these as the pair "0f"; one byte must
        // not have several spellings.
        { " f", false, "" },
        { "+f", false, "" },
        { "0x", false, "" },
        { "ff-1", false, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        LogCapture log;
        // A sentinel value that shows whether the output was written on failure.
        QByteArray out = "untouched";
        EXPECT_EQ(ByteArrayUtil::fromHex(c.input, &out), c.ok);
        EXPECT_EQ(out, c.ok ? c.bytes : QByteArray("untouched"));
        const QStringList expectedLog = c.ok
            ? QStringList {}
            : QStringList { "Wrong hexEncoded arg: \"" + QString::fromUtf8(c.input) + "\"" };
        EXPECT_EQ(log.texts(QtCriticalMsg), expectedLog);
    }
}

TEST(ByteArrayUtilTest, AppendersWriteRawLittleEndianBytes)
{
    QByteArray a = "x";
    // -1 as an int8 is the single byte ff. 0x1234 as a uint16 comes out as "34 12", low byte
    // first.
    ByteArrayUtil::appendInt8(a, -1);
    ByteArrayUtil::appendInt8(a, 0x7f);
    ByteArrayUtil::appendUInt16(a, 0x1234);
    ByteArrayUtil::appendUInt16(a, 0xfffe);
    ByteArrayUtil::appendInt64(a, 0x0102030405060708);
    ByteArrayUtil::appendInt64(a, -2);
    // The smallest int64 has only its top bit set, so seven 00 bytes are followed by 80.
    ByteArrayUtil::appendInt64(a, std::numeric_limits<qint64>::min());
    EXPECT_EQ(a.toHex(' '),
        "78 ff 7f 34 12 fe ff 08 07 06 05 04 03 02 01 fe ff ff ff ff ff ff ff "
        "00 00 00 00 00 00 00 80");
}

TEST(RandomUtilTest, GeneratesTheRequestedNumberOfBytes)
{
    EXPECT_TRUE(RandomUtil::generateRandomBytes(0).isEmpty());
    // A negative count is treated like zero and gives an empty result.
    EXPECT_TRUE(RandomUtil::generateRandomBytes(-5).isEmpty());
    // Counts that are not multiples of four check that a partial tail is still filled.
    for (int count : { 1, 3, 4, 7, 32, 33 }) {
        EXPECT_EQ(RandomUtil::generateRandomBytes(count).size(), count);
    }
    // Two 32-byte session ids collide with probability 2^-256.
    EXPECT_NE(RandomUtil::generateRandomBytes(32), RandomUtil::generateRandomBytes(32));
}

TEST(RandomUtilTest, EveryPositionIsRandom)
{
    // A position the generator never fills (the tail after the last whole
    // 32-bit draw, say) would keep one value in every draw.
    constexpr int kCount = 7;
    // One set per position, so a single position stuck on one value shows up on its own.
    QSet<char> seen[kCount];
    for (int draw = 0; draw < 200; ++draw) {
        const QByteArray bytes = RandomUtil::generateRandomBytes(kCount);
        for (int i = 0; i < kCount; ++i) {
            seen[i].insert(bytes[i]);
        }
    }
    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE(i);
        // 200 uniform draws of a byte give well over 100 distinct values.
        EXPECT_GT(seen[i].size(), 100);
    }
}

TEST(RandomUtilTest, RandomChanceClampsItsProbability)
{
    struct Case
    {
        double probability;
        bool always;
    };
    // Zero, negatives, NaN and minus infinity must never succeed, and one or more must always
    // succeed. Each is tried 1000 times.
    const Case cases[] = {
        { -1.0, false },
        { 0.0, false },
        { std::numeric_limits<double>::quiet_NaN(), false },
        { -std::numeric_limits<double>::infinity(), false },
        { 1.0, true },
        { 2.0, true },
        { std::numeric_limits<double>::infinity(), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.probability);
        for (int i = 0; i < 1000; ++i) {
            ASSERT_EQ(RandomUtil::randomChance(c.probability), c.always);
        }
    }
}

TEST(QListUtilTest, JoinWritesIdsInTheGivenBase)
{
    struct Case
    {
        QList<qint64> ids;
        int base;
        QString text;
    };
    const Case cases[] = {
        { {}, 10, "" },
        { { 7 }, 10, "7" },
        { { 3, 1, -2, 3 }, 10, "3,1,-2,3" },
        { { std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min() }, 10,
            "9223372036854775807,-9223372036854775808" },
        { { 255, 16 }, 16, "ff,10" },
        { { 5 }, 2, "101" },
        { { 35 }, 36, "z" },
        // A base the number formatter does not know falls back to decimal.
        { { 255 }, 1, "255" },
        { { 255 }, 37, "255" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(QListUtil::join(c.ids, c.base), c.text);
    }
}

TEST(QListUtilTest, SortUniqueKeepsEachValueOnceAscending)
{
    struct Case
    {
        QList<qint64> input;
        QList<qint64> expected;
    };
    const Case cases[] = {
        { {}, {} },
        { { 1 }, { 1 } },
        { { 3, 1, 3, 2, 1 }, { 1, 2, 3 } },
        { { 5, 5, 5 }, { 5 } },
        { { 0, -1, std::numeric_limits<qint64>::min(), -1 }, { std::numeric_limits<qint64>::min(), -1, 0 } },
    };
    for (const Case& c : cases) {
        QList<qint64> ids = c.input;
        QListUtil::sortUnique(ids);
        EXPECT_EQ(ids, c.expected);
        // toSortedUnique() returns a new list. The check after the loop confirms that its input is
        // left as it was.
        EXPECT_EQ(QListUtil::toSortedUnique(c.input), c.expected);
    }
    const QList<qint64> original { 2, 1, 2 };
    QListUtil::toSortedUnique(original);
    EXPECT_EQ(original, (QList<qint64> { 2, 1, 2 }));
}

TEST(PercentTextTest, RatiosOutsideTheIntegerRangeAreDefined)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double part;
        double total;
        QString text;
    };
    const Case cases[] = {
        { 5, 0, "00.00%" },
        { nan, 0, "00.00%" },
        { 0, 7, "0.00%" },
        { -1, 3, "-33.33%" },
        { 1, inf, "0.00%" },
        { 1, -inf, "0.00%" },
        { nan, 1, "0.00%" },
        { 1, nan, "0.00%" },
        { inf, inf, "0.00%" },
        // Each of these would convert a double beyond the int range: they
        // are clamped to the largest number of hundredths instead.
        { inf, 1, "2.14748e+07%" },
        { -inf, 1, "-2.14748e+07%" },
        { 1e300, 1, "2.14748e+07%" },
        { -1e300, 1, "-2.14748e+07%" },
        { 1, 1e-300, "2.14748e+07%" },
        { 2147483647.0, 100, "2.14748e+07%" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.part << "/" << c.total);
        EXPECT_EQ(StringUtil::percentToString(c.part, c.total), c.text);
    }
}

} // namespace
