/*
 * Table-driven tests of the /proc text parsers: the aggregate cpu line, task times after a
 * parenthesised command name, and kibibyte fields. Each failing case checks that the outputs keep
 * their preset -1.
 */
#include "impl/ProcText.h"

#include <gtest/gtest.h>

using namespace system_info_kit_impl;

namespace {

TEST(ProcTextTest, SystemTimesFromTheCpuLine)
{
    struct Case
    {
        const char* name;
        QByteArray text;
        bool ok;
        qint64 idle, kernel, user;
    };
    // Idle is idle plus iowait, user is user plus nice, and kernel adds system, irq, softirq and
    // steal to idle, leaving guest out. In the first case: idle 1000 + 20 = 1020, user 100 + 5 =
    // 105, and kernel 30 + 1020 + 3 + 2 + 1 = 1056.
    const Case cases[] = {
        // user nice system idle iowait irq softirq steal guest guest_nice
        { "all fields", "cpu  100 5 30 1000 20 3 2 1 50 0\ncpu0 1 2 3 4 5 6 7 8 0 0\n", true, 1020, 1056,
            105 },
        { "cpu line not first", "intr 1 2\ncpu  1 0 1 10\n", true, 10, 11, 1 },
        { "four fields only", "cpu 1 2 3 4\n", true, 4, 7, 3 },
        { "per-processor lines are not the total", "cpu0 1 2 3 4 5 6 7 8\n", false, 0, 0, 0 },
        { "too few fields", "cpu  1 2 3\n", false, 0, 0, 0 },
        { "a negative number", "cpu  1 -2 3 4\n", false, 0, 0, 0 },
        { "not a number", "cpu  1 x 3 4\n", false, 0, 0, 0 },
        { "overflowing sum", "cpu  0 0 9223372036854775807 1\n", false, 0, 0, 0 },
        { "empty", "", false, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SystemCpuTimes times { -1, -1, -1 };
        ASSERT_EQ(ProcText::parseSystemTimes(c.text, &times), c.ok);
        if (c.ok) {
            EXPECT_EQ(times.idle, c.idle);
            EXPECT_EQ(times.kernel, c.kernel);
            EXPECT_EQ(times.user, c.user);
        } else {
            EXPECT_EQ(times.idle, -1);
        }
    }
}

TEST(ProcTextTest, TaskTimesAfterTheCommandName)
{
    // After the name come the state letter and ten numbers, then 111 (user) and 222 (kernel); the
    // cut-short case ends at 111 and must fail.
    const QByteArray tail = " S 1 2 3 4 5 6 7 8 9 10 111 222 13 14 15\n";
    struct Case
    {
        const char* name;
        QByteArray text;
        bool ok;
    };
    // The name ends at the last closing parenthesis, so a parenthesis inside the name, as in the
    // second case, does not cut it short.
    const Case cases[] = {
        { "plain name", "42 (server)" + tail, true },
        { "name with spaces and parentheses", "42 (a) (b c) S)" + tail, true },
        { "empty name", "42 ()" + tail, true },
        { "cut short", "42 (server) S 1 2 3 4 5 6 7 8 9 10 111\n", false },
        { "no parentheses", "42 server S 1 2 3 4 5 6 7 8 9 10 111 222\n", false },
        { "closing before opening", "42 )server( S 1 2 3 4 5 6 7 8 9 10 111 222\n", false },
        { "garbage time", "42 (server) S 1 2 3 4 5 6 7 8 9 10 1x1 222\n", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CpuTimes times { -1, -1 };
        ASSERT_EQ(ProcText::parseTaskTimes(c.text, &times), c.ok);
        EXPECT_EQ(times.user, c.ok ? 111 : -1);
        EXPECT_EQ(times.kernel, c.ok ? 222 : -1);
    }
}

TEST(ProcTextTest, KibibyteFields)
{
    const QByteArray meminfo = "MemTotal:       24682148 kB\nMemFree:  100 kB\nMemAvailable:   2048 kB\n"
                               "HugePages_Total:       0\nVmRSSx: 5 kB\nVmRSS: \t 1972 kB\n";
    struct Case
    {
        const char* key;
        bool ok;
        qint64 bytes;
    };
    const Case cases[] = {
        { "MemTotal", true, 24682148LL * 1024 },
        { "MemAvailable", true, 2048 * 1024 },
        { "VmRSS", true, 1972 * 1024 }, // not confused with VmRSSx
        { "HugePages_Total", false, 0 }, // no unit
        { "Missing", false, 0 },
        { "Mem", false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        qint64 bytes = -1;
        ASSERT_EQ(ProcText::parseKibibyteField(meminfo, c.key, &bytes), c.ok);
        EXPECT_EQ(bytes, c.ok ? c.bytes : -1);
    }
    qint64 bytes = -1;
    // The largest qint64 in kB no longer fits once multiplied by 1024, so the parse fails rather
    // than wrapping.
    EXPECT_FALSE(ProcText::parseKibibyteField("Big: 9223372036854775807 kB\n", "Big", &bytes));
}

} // namespace
