/*
 * Tests the ping types: PingScore turns round-trip times into a latency, the mean, and a jitter,
 * the mean absolute change between neighbouring times. Both are truncated toward zero and clamped
 * to 16 bits. PingTimeList keeps only the newest 64 times, oldest first, and answers last(n), a
 * score and a text form. PingTimes keeps several lists per user and prints them by ascending user.
 */
#include "ping/PingTimeList.h"
#include "ping/PingTimes.h"

#include "EntityTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(PingScoreTest, MeansWithTruncationAndClamping)
{
    struct Case
    {
        const char* what;
        QList<qint16> times;
        qint16 latency;
        qint16 jitter;
    };
    const QList<qint16> sixtyFourMax(64, qint16(32767));
    QList<qint16> alternating;
    for (int i = 0; i < 64; ++i) {
        alternating.append(i % 2 ? qint16(32767) : qint16(-32768));
    }
    // For example "three": the mean 45/3 is 15, and the changes 10 and 5 average 7.5, which
    // truncates to 7. "hostile pair": the mean -0.5 truncates to 0, and the change 65535 clamps to
    // 32767.
    const Case cases[] = {
        { "none", {}, 0, 0 },
        { "one", { 250 }, 250, 0 },
        { "three", { 10, 20, 15 }, 15, 7 },
        { "truncates toward zero", { -10, -5 }, -7, 5 },
        // 64 x 32767 overflows 16 bits; the mean itself fits.
        { "sum beyond 16 bits", sixtyFourMax, 32767, 0 },
        // Every step is 65535: the mean change exceeds what 16 bits hold.
        { "hostile jitter", alternating, 0, 32767 },
        { "hostile pair", { -32768, 32767 }, 0, 32767 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PingScore::fromRoundTripTimes(c.times), PingScore(c.latency, c.jitter)) << c.what;
    }
}

TEST(PingTimeListTest, KeepsTheNewest64)
{
    PingTimeList list;
    // Appending 1 to 65 pushes out the oldest time, 1.
    for (int i = 1; i <= 65; ++i) {
        list.append(qint16(i));
    }
    ASSERT_EQ(list.size(), 64);
    EXPECT_EQ(list.toList().first(), 2);
    EXPECT_EQ(list.toList().last(), 65);
    list.append(66);
    EXPECT_EQ(list.size(), 64);
    EXPECT_EQ(list.toList().first(), 3);
    // The list now holds 3 to 66: the mean 34.5 truncates to 34, and every step is 1.
    EXPECT_EQ(list.pingScore(), PingScore(34, 1));
    list.clear();
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.toString(), "PingTimeList[m_pingTimes={}]");
    list.append(-3);
    list.append(40);
    EXPECT_EQ(list.toString(), "PingTimeList[m_pingTimes={-3,40}]");
    list.clear();
    EXPECT_EQ(list.pingScore(), PingScore(0, 0));
}

TEST(PingTimeListTest, LastN)
{
    PingTimeList list;
    for (qint16 t : { 5, 6, 7 }) {
        list.append(t);
    }
    struct Case
    {
        qsizetype n;
        QList<qint16> expected;
    };
    // A zero or negative n gives nothing; an n past the size gives the whole list, always oldest
    // first.
    const Case cases[] = {
        { -1, {} },
        { 0, {} },
        { 1, { 7 } },
        { 2, { 6, 7 } },
        { 3, { 5, 6, 7 } },
        { 100, { 5, 6, 7 } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(list.last(c.n), c.expected) << c.n;
    }
    EXPECT_TRUE(PingTimeList().last(3).isEmpty());
}

TEST(PingTimesTest, TextFormPerUserAscendingNewestListFirst)
{
    EXPECT_EQ(PingTimes().toString(), "PingTimes[]");
    PingTimes times;
    times.insert(9, { 1 });
    times.insert(2, { 10, 20 });
    // A second insert for the same user adds a list rather than replacing it. The later list comes
    // first, while userIds stays ascending and unique.
    times.insert(2, {});
    EXPECT_EQ(times.userIds(), (QList<qint64> { 2, 9 }));
    EXPECT_EQ(times.pingTimes(2), (QList<QList<qint16>> { {}, { 10, 20 } }));
    EXPECT_EQ(times.toString(), "PingTimes[2={}, 2={10,20}, 9={1}]");
    EXPECT_EQ(PingScore(15, 7).toString(), "PingScore[m_latencyInMillis=15, m_jitterInMillis=7]");
}

} // namespace
