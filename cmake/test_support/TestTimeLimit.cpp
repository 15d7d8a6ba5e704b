#include "TestTimeLimit.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace halvet_test {

namespace {

using Clock = std::chrono::steady_clock;

// Watches one running test at a time. The watchdog thread sleeps until the
// running test's deadline and ends the process if the test is still the same
// one by then; a test that ends (or raises its limit) wakes it to re-arm.
class Watchdog : public ::testing::EmptyTestEventListener
{
public:
    explicit Watchdog(std::chrono::seconds limit)
        : m_defaultLimit(limit)
        , m_thread([this] { run(); })
    {
        m_thread.detach(); // lives until the process ends
    }

    void OnTestStart(const ::testing::TestInfo& info) override
    {
        std::lock_guard lock(m_mutex);
        m_name = std::string(info.test_suite_name()) + "." + info.name();
        m_start = Clock::now();
        m_limit = m_defaultLimit;
        m_running = true;
        ++m_generation;
        m_wake.notify_one();
    }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        std::lock_guard lock(m_mutex);
        m_running = false;
        ++m_generation;
        m_wake.notify_one();
    }

    void setLimit(std::chrono::seconds limit)
    {
        std::lock_guard lock(m_mutex);
        m_limit = limit;
        ++m_generation;
        m_wake.notify_one();
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (!m_running) {
                m_wake.wait(lock);
                continue;
            }
            const unsigned generation = m_generation;
            const Clock::time_point deadline = m_start + m_limit;
            if (m_wake.wait_until(lock, deadline, [&] { return m_generation != generation; }))
                continue;
            std::fprintf(stderr,
                "\n[  TIMEOUT ] %s ran longer than its limit of %lld s; ending the test run.\n",
                m_name.c_str(), static_cast<long long>(m_limit.count()));
            std::fflush(stderr);
            std::_Exit(124);
        }
    }

    const std::chrono::seconds m_defaultLimit;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_name;
    Clock::time_point m_start;
    std::chrono::seconds m_limit { 0 };
    bool m_running = false;
    unsigned m_generation = 0;
    std::thread m_thread;
};

Watchdog* g_watchdog = nullptr;

} // namespace

void installTestTimeLimit()
{
    if (g_watchdog)
        return;
    long long seconds = kDefaultTestTimeLimitSeconds;
    if (const char* text = std::getenv("HALVET_TEST_TIME_LIMIT_SECONDS")) {
        const long long value = std::strtoll(text, nullptr, 10);
        if (value > 0)
            seconds = value;
    }
    g_watchdog = new Watchdog(std::chrono::seconds(seconds));
    // gtest owns its listeners and deletes them at exit, while the detached
    // thread may still wait on the watchdog: keep ours alive with a
    // forwarding listener that gtest may delete.
    struct Forwarder : ::testing::EmptyTestEventListener
    {
        void OnTestStart(const ::testing::TestInfo& info) override { g_watchdog->OnTestStart(info); }
        void OnTestEnd(const ::testing::TestInfo& info) override { g_watchdog->OnTestEnd(info); }
    };
    ::testing::UnitTest::GetInstance()->listeners().Append(new Forwarder);
}

void setTestTimeLimit(std::chrono::seconds limit)
{
    if (g_watchdog)
        g_watchdog->setLimit(limit);
}

} // namespace halvet_test
