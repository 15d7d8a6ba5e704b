#include "MillisClock.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

// Each kind reads its own system clock until a test sets a source, and goes
// back to it when the source is cleared.
TEST(MillisClock, ReadsItsKindOfSystemClockOrTheTestsSource)
{
    for (const MillisClock::Kind kind : { MillisClock::Monotonic, MillisClock::Utc }) {
        MillisClock clock(kind);
        const auto system
            = [kind] { return kind == MillisClock::Monotonic ? monotonicMillis() : utcMillis(); };
        const qint64 before = system();
        const qint64 read = clock.nowMillis();
        EXPECT_LE(before, read) << kind;
        EXPECT_LE(read, system()) << kind;

        qint64 now = -5;
        clock.setSource([&now] { return now; });
        EXPECT_EQ(clock.nowMillis(), -5) << kind;
        now = 1000;
        EXPECT_EQ(clock.nowMillis(), 1000) << kind;

        clock.setSource({});
        EXPECT_GE(clock.nowMillis(), read) << kind;
    }
    // The two kinds are different clocks: UTC is the epoch's, not the boot's.
    EXPECT_NEAR(double(MillisClock(MillisClock::Utc).nowMillis()),
        double(QDateTime::currentMSecsSinceEpoch()), 1000.0);
}

} // namespace
