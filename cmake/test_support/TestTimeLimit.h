#pragma once

// Per-test time limit: a test that runs past its limit ends the whole test
// executable at once with a line naming the test, instead of hanging until
// ctest's much later time-out says nothing about where.
//
// The limit is HALVET_TEST_TIME_LIMIT_SECONDS from the environment (ctest
// sets it per executable), else kDefaultTestTimeLimitSeconds. A test that is
// slow by nature raises its own limit at its start:
//
//     setTestTimeLimit(std::chrono::seconds(60));
#include <chrono>

namespace halvet_test {

constexpr int kDefaultTestTimeLimitSeconds = 30;

// Starts the watchdog; called once by the test entry before the tests run.
void installTestTimeLimit();

// Sets the running test's limit, counted from the test's start.
void setTestTimeLimit(std::chrono::seconds limit);

} // namespace halvet_test

using halvet_test::setTestTimeLimit;
