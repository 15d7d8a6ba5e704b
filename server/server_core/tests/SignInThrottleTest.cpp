// The sign-in throttle on a clock the tests move: when attempts are let
// through, per user name and per address, and what resets or bypasses that.
#include "SignInThrottle.h"

#include <QObject>

#include <gtest/gtest.h>

#include <vector>

namespace {

using Outcome = SignInThrottle::Outcome;

const QHostAddress kHome(QStringLiteral("10.0.0.1"));
const QHostAddress kAway(QStringLiteral("10.0.0.2"));

class SignInThrottleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_throttle.setClockForTest([this] { return m_now; });
    }

    // One attempt that is checked as soon as it is let through and then
    // ends as `outcome`. Returns its index in m_letThroughAt.
    int attempt(const QString& name, const QHostAddress& address, Outcome outcome)
    {
        const int index = int(m_letThroughAt.size());
        m_letThroughAt.push_back(-1);
        m_throttle.admit(name, address, &m_context, [=, this](bool mayCheck) {
            m_letThroughAt[index] = mayCheck ? m_now : -2;
            if (mayCheck)
                m_throttle.record(name, address, outcome);
        });
        return index;
    }
    // Moves the clock on and lets through what is due.
    void advance(qint64 millis)
    {
        m_now += millis;
        m_throttle.releaseDue();
    }
    // Failed attempts one after the other, each as soon as it may go;
    // returns how long each waited.
    std::vector<qint64> failInTurn(int count, const QString& name, const QHostAddress& address)
    {
        std::vector<qint64> waits;
        for (int i = 0; i < count; ++i) {
            const qint64 wait = m_throttle.waitMillis(name, address);
            waits.push_back(wait);
            advance(wait);
            const int index = attempt(name, address, Outcome::Failed);
            EXPECT_EQ(m_letThroughAt[index], m_now) << "attempt " << i;
        }
        return waits;
    }

    qint64 m_now = 1000000;
    SignInThrottle m_throttle;
    QObject m_context;
    std::vector<qint64> m_letThroughAt;
};

const std::vector<qint64> kGrowingWaits = { 0, 0, 0, 0, 500, 1000, 2000, 4000, 8000, 10000, 10000 };

} // namespace

TEST_F(SignInThrottleTest, WaitsDoubleFromTheFifthFailureUpToTenSecondsPerNameAndPerAddress)
{
    // One name from changing addresses: only the name counts.
    std::vector<qint64> byName;
    for (int i = 0; i < int(kGrowingWaits.size()); ++i) {
        const QHostAddress address(QStringLiteral("10.1.0.%1").arg(i + 1));
        byName.push_back(m_throttle.waitMillis(QStringLiteral("alice"), address));
        advance(byName.back());
        attempt(QStringLiteral("Alice "), address, Outcome::Failed);
    }
    EXPECT_EQ(byName, kGrowingWaits) << "spellings of one name count together";

    // Changing names from one address: only the address counts.
    std::vector<qint64> byAddress;
    for (int i = 0; i < int(kGrowingWaits.size()); ++i) {
        const QString name = QStringLiteral("user%1").arg(i);
        byAddress.push_back(m_throttle.waitMillis(name, kAway));
        advance(byAddress.back());
        attempt(name, kAway, Outcome::Failed);
    }
    EXPECT_EQ(byAddress, kGrowingWaits);

    // Neither slows another name from another address.
    EXPECT_EQ(m_throttle.waitMillis(QStringLiteral("bob"), kHome), 0);
}

TEST_F(SignInThrottleTest, AttemptsSentTogetherAreLetThroughOneAtATime)
{
    std::vector<int> attempts;
    for (int i = 0; i < 8; ++i)
        attempts.push_back(attempt(QStringLiteral("alice"), kAway, Outcome::Failed));
    const qint64 start = m_now;
    for (int step = 0; step < 200; ++step)
        advance(100);
    std::vector<qint64> offsets;
    for (int index : attempts)
        offsets.push_back(m_letThroughAt[index] - start);
    EXPECT_EQ(offsets, (std::vector<qint64> { 0, 0, 0, 0, 500, 1500, 3500, 7500 }));
}

TEST_F(SignInThrottleTest, SuccessResetsTheNameAndMakesThePairKnown)
{
    failInTurn(6, QStringLiteral("alice"), kHome);
    // The owner's right password, after the wait, goes through and resets
    // the name.
    advance(m_throttle.waitMillis(QStringLiteral("alice"), kHome));
    attempt(QStringLiteral("alice"), kHome, Outcome::Succeeded);
    EXPECT_EQ(m_throttle.waitMillis(QStringLiteral("alice"), kAway), 0);

    // The address still counts its failures against names it does not know
    // signed in from there, but not against alice.
    EXPECT_GT(m_throttle.waitMillis(QStringLiteral("carol"), kHome), 0);
    EXPECT_EQ(m_throttle.waitMillis(QStringLiteral("alice"), kHome), 0);

    // A known pair goes first when a guessed name is next let through.
    failInTurn(6, QStringLiteral("alice"), kAway);
    const int guess = attempt(QStringLiteral("alice"), kAway, Outcome::Failed);
    const int owner = attempt(QStringLiteral("alice"), kHome, Outcome::Succeeded);
    advance(m_throttle.waitMillis(QStringLiteral("alice"), kHome));
    EXPECT_EQ(m_letThroughAt[owner], m_now);
    EXPECT_EQ(m_letThroughAt[guess], m_now) << "the owner's success let the guess go next";
}

TEST_F(SignInThrottleTest, UndecidedOutcomesCountNothingAndOldFailuresAreForgotten)
{
    for (int i = 0; i < 10; ++i)
        attempt(QStringLiteral("alice"), kHome, Outcome::Undecided);
    EXPECT_EQ(m_throttle.waitMillis(QStringLiteral("alice"), kHome), 0);

    failInTurn(7, QStringLiteral("alice"), kHome);
    EXPECT_GT(m_throttle.waitMillis(QStringLiteral("alice"), kHome), 0);
    advance(SignInThrottle::ForgetAfterMillis);
    EXPECT_EQ(failInTurn(5, QStringLiteral("alice"), kHome), (std::vector<qint64> { 0, 0, 0, 0, 500 }));
}

TEST_F(SignInThrottleTest, AnAddressWithTooManyWaitingIsRefusedUncheckedAndOthersAreNot)
{
    // Carol has signed in from there before.
    attempt(QStringLiteral("carol"), kAway, Outcome::Succeeded);
    failInTurn(6, QStringLiteral("alice"), kAway);
    std::vector<int> attempts;
    for (int i = 0; i < SignInThrottle::MaxWaitingPerAddress + 3; ++i)
        attempts.push_back(attempt(QStringLiteral("alice"), kAway, Outcome::Failed));
    EXPECT_EQ(m_throttle.waitingCount(), SignInThrottle::MaxWaitingPerAddress);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m_letThroughAt[attempts[SignInThrottle::MaxWaitingPerAddress + i]], -2);
    // Another user elsewhere signs in at once meanwhile.
    const int other = attempt(QStringLiteral("bob"), kHome, Outcome::Succeeded);
    EXPECT_EQ(m_letThroughAt[other], m_now);
    // And so does carol from the crowded address itself.
    const int known = attempt(QStringLiteral("carol"), kAway, Outcome::Succeeded);
    EXPECT_EQ(m_letThroughAt[known], m_now);

    // Attempts whose requester has gone are dropped without a check.
    {
        QObject gone;
        m_throttle.admit(QStringLiteral("alice"), kHome, &gone, [](bool) { ADD_FAILURE() << "checked"; });
    }
    advance(SignInThrottle::MaxDelayMillis);
}

TEST(SignInThrottleKeys, AddressesCountByHostOrIpv6Network)
{
    struct Case
    {
        const char* address;
        const char* key;
    };
    const Case cases[] = {
        { "192.0.2.7", "192.0.2.7" },
        { "::ffff:192.0.2.7", "192.0.2.7" },
        { "2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64" },
        { "2001:db8:1:2::1", "2001:db8:1:2::/64" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SignInThrottle::addressKey(QHostAddress(QString::fromLatin1(c.address))),
            QString::fromLatin1(c.key))
            << c.address;
    EXPECT_TRUE(SignInThrottle::addressKey(QHostAddress()).isEmpty());
}
