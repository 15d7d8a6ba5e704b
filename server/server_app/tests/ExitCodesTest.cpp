// The exit code the event loop gives the process: a service manager restarts
// after a failure while serving, and not after a failed start, so the two
// must never share a code.
#include "ExitCodes.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

struct LoopCase
{
    const char* name;
    std::function<int()> loop;
    int exitCode;
};

class EventLoopExitCodeTest : public ::testing::TestWithParam<LoopCase>
{
};

TEST_P(EventLoopExitCodeTest, IsTheLoopsValueOrTheFailureWhileServing)
{
    EXPECT_EQ(server_app::runEventLoopForExitCode(GetParam().loop), GetParam().exitCode);
}

INSTANTIATE_TEST_SUITE_P(Loops, EventLoopExitCodeTest,
    ::testing::Values(LoopCase { "StoppedInOrder", [] { return 0; }, server_app::StoppedExitCode },
        LoopCase { "StartFailed", [] { return 1; }, server_app::StartFailedExitCode },
        LoopCase { "StandardException", []() -> int { throw std::runtime_error("while serving"); },
            server_app::FailedWhileServingExitCode },
        LoopCase { "OtherException", []() -> int { throw 42; }, server_app::FailedWhileServingExitCode }),
    [](const ::testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

} // namespace
