/*
 * Checks that ClientType maps the numbers 0 to 6 to their names, that other numbers fall back to
 * value 0 with an "Unexpected intValue:" line, and that only values 4 and 5 count as mobile.
 */
#include "session/ClientType.h"

#include "EnumerationChecks.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

TEST(ClientTypeTest, TableFallbackAndLogLines)
{
    expectEnumeration<ClientType>({ { 0, "Unknown" }, { 1, "Windows" }, { 2, "MacOS" }, { 3, "LinuxDesktop" },
                                      { 4, "Android" }, { 5, "iOS" }, { 6, "Web" } },
        0, "Unexpected intValue:", { 9, 7, -1, 127, 255 }, false);
}

TEST(ClientTypeTest, OnlyAndroidAndIosAreMobile)
{
    LogCapture log;
    for (int number = 0; number <= 6; ++number) {
        EXPECT_EQ(ClientType::fromInt(number).isMobile(), number == 4 || number == 5) << number;
    }
    // Converting the valid numbers 0 to 6 must not log anything.
    EXPECT_TRUE(log.texts().isEmpty());
    // This value is built by a cast rather than by fromInt, so nothing maps it back into the
    // table, and it still reports not mobile.
    EXPECT_FALSE(ClientType(static_cast<ClientType::Value>(9)).isMobile());
}
