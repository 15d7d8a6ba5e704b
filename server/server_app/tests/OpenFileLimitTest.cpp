// The server lifts its soft open-file limit to the hard one at start, so a
// thousand clients do not exhaust it.
#include "OpenFileLimit.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

TEST(OpenFileLimit, SoftLimitIsRaisedToTheHardOne)
{
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    if (saved.rlim_max < 512)
        GTEST_SKIP() << "hard open-file limit too low to lower the soft one below it";

    rlimit lowered = saved;
    lowered.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);

    const long result = server_app::raiseOpenFileLimit();
    rlimit now {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &now), 0);
    EXPECT_EQ(now.rlim_cur, saved.rlim_max);
    EXPECT_EQ(result, long(saved.rlim_max));
    // Raising again changes nothing.
    EXPECT_EQ(server_app::raiseOpenFileLimit(), long(saved.rlim_max));

    ::setrlimit(RLIMIT_NOFILE, &saved);
}

} // namespace
