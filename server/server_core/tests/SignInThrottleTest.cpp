// The sign-in throttle on a clock the tests move: when attempts are let
// through, per user name and per address, and what resets or bypasses that.
#include "SignInThrottle.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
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
        m_throttle.setClock([this] { return m_now; });
    }

    // One attempt of a request of its own that is checked as soon as it is
    // let through and then ends as `outcome` (none: it stays checking).
    // Returns its index in m_letThroughAt and m_contexts.
    int attempt(const QString& name, const QHostAddress& address, std::optional<Outcome> outcome,
        const void* connection = nullptr)
    {
        const int index = int(m_letThroughAt.size());
        m_letThroughAt.push_back(-1);
        m_contexts.push_back(std::make_unique<QObject>());
        QObject* context = m_contexts.back().get();
        m_throttle.admit(
            name, address, context,
            [=, this](bool mayCheck) {
                m_letThroughAt[index] = mayCheck ? m_now : -2;
                if (mayCheck && outcome)
                    m_throttle.record(context, *outcome);
            },
            connection);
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
    std::vector<qint64> m_letThroughAt;
    std::vector<std::unique_ptr<QObject>> m_contexts;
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

// Each attempt from an address of its own and under a name of its own, so
// that no key delays it and only the caps decide.
QHostAddress freshAddress(int i)
{
    return QHostAddress(quint32(0x0A000000) + quint32(i));
}

TEST_F(SignInThrottleTest, PendingAttemptsAreCappedPerConnectionAndInAllWithAReserveForKnownPairs)
{
    using T = SignInThrottle;
    // Carol has signed in from home before.
    attempt(QStringLiteral("carol"), kHome, Outcome::Succeeded);
    // Checks that have not ended yet take every place for checking; what
    // comes next waits although no key delays it.
    int next = 0;
    std::vector<int> busy;
    for (int i = 0; i < T::MaxChecking; ++i, ++next)
        busy.push_back(attempt(QStringLiteral("busy%1").arg(next), freshAddress(next), std::nullopt));
    EXPECT_EQ(m_throttle.checkingCount(), T::MaxChecking);
    const int waits = attempt(QStringLiteral("user%1").arg(next), freshAddress(next), Outcome::Failed);
    ++next;
    EXPECT_EQ(m_letThroughAt[waits], -1);

    // One connection may have so many pending, counting its check; others
    // are not concerned.
    const char connection = 0;
    const char other = 0;
    for (int i = 0; i < T::MaxPendingPerConnection; ++i, ++next)
        EXPECT_EQ(m_letThroughAt[attempt(
                      QStringLiteral("user%1").arg(next), freshAddress(next), Outcome::Failed, &connection)],
            -1);
    EXPECT_EQ(m_letThroughAt[attempt(
                  QStringLiteral("one-more"), freshAddress(next++), Outcome::Failed, &connection)],
        -2);
    EXPECT_EQ(
        m_letThroughAt[attempt(QStringLiteral("elsewhere"), freshAddress(next++), Outcome::Failed, &other)],
        -1);

    // In all, unknown pairs fill all but the reserve, known pairs the rest.
    while (
        m_throttle.waitingCount() + m_throttle.checkingCount() < T::MaxPending - T::ReservedForKnownPairs) {
        attempt(QStringLiteral("user%1").arg(next), freshAddress(next), Outcome::Failed);
        ++next;
    }
    EXPECT_EQ(
        m_letThroughAt[attempt(QStringLiteral("user%1").arg(next), freshAddress(next), Outcome::Failed)], -2);
    ++next;
    std::vector<int> known;
    for (int i = 0; i < T::ReservedForKnownPairs; ++i)
        known.push_back(attempt(QStringLiteral("carol"), kHome, Outcome::Succeeded));
    for (const int index : known)
        EXPECT_EQ(m_letThroughAt[index], -1);
    EXPECT_EQ(m_throttle.waitingCount() + m_throttle.checkingCount(), T::MaxPending);
    EXPECT_EQ(m_letThroughAt[attempt(QStringLiteral("carol"), kHome, Outcome::Succeeded)], -2)
        << "a known pair is not exempt from the cap";

    // A check that ends lets the best waiting attempt go (a known pair),
    // and one of the connection's ending frees its place there.
    m_throttle.record(m_contexts[size_t(busy.front())].get(), Outcome::Failed);
    EXPECT_EQ(m_letThroughAt[known.front()], m_now);
    for (const int index : busy)
        m_throttle.record(m_contexts[size_t(index)].get(), Outcome::Failed);
    EXPECT_EQ(m_throttle.checkingCount(), 0);
    EXPECT_EQ(
        m_letThroughAt[attempt(QStringLiteral("again"), freshAddress(next++), Outcome::Failed, &connection)],
        m_now);
}

TEST_F(SignInThrottleTest, ChecksWhoseRequesterWentWithoutARecordFreeTheirPlaces)
{
    using T = SignInThrottle;
    const char connection = 0;
    std::vector<int> abandoned;
    for (int i = 0; i < T::MaxChecking; ++i)
        abandoned.push_back(attempt(QStringLiteral("user%1").arg(i), freshAddress(i), std::nullopt,
            i < T::MaxPendingPerConnection ? &connection : nullptr));
    EXPECT_EQ(m_throttle.checkingCount(), T::MaxChecking);
    for (const int index : abandoned)
        m_contexts[size_t(index)].reset();
    // Their places, on the connection and among those checking, are free
    // again: the next attempt of the connection goes through at once.
    const int next = attempt(QStringLiteral("next"), kHome, Outcome::Failed, &connection);
    EXPECT_EQ(m_letThroughAt[next], m_now);
    EXPECT_EQ(m_throttle.checkingCount(), 0);
}

TEST_F(SignInThrottleTest, ACheckWaitingOnAnotherServerGivesUpItsPlaceButStaysPending)
{
    using T = SignInThrottle;
    std::vector<int> busy;
    for (int i = 0; i < T::MaxChecking; ++i)
        busy.push_back(attempt(QStringLiteral("busy%1").arg(i), freshAddress(i), std::nullopt));
    const int next = attempt(QStringLiteral("next"), freshAddress(T::MaxChecking), std::nullopt);
    EXPECT_EQ(m_letThroughAt[next], -1);
    QObject* directory = m_contexts[size_t(busy.front())].get();
    m_throttle.leaveCheckingPlace(directory);
    EXPECT_EQ(m_letThroughAt[next], m_now);
    EXPECT_EQ(m_throttle.checkingCount(), T::MaxChecking + 1);
    // Its outcome still counts when it comes.
    m_throttle.record(directory, Outcome::Succeeded);
    EXPECT_EQ(m_throttle.checkingCount(), T::MaxChecking);
}

TEST_F(SignInThrottleTest, AFloodOfFreshNamesAndAddressesKeepsItsMemoryBounded)
{
    // A small limit, so that a flood of a few thousand shows the bound.
    const int limit = 1000;
    m_throttle.setKeyLimitForTest(limit);
    const int bound = 3 * (limit + limit / 4);
    // Every attempt fails, or signs in, under a fresh name from a fresh
    // address: each adds keys (and, signing in, a known pair).
    const int flood = 4 * limit;
    for (int i = 0; i < flood; ++i)
        attempt(
            QStringLiteral("user%1").arg(i), freshAddress(i), i % 2 ? Outcome::Failed : Outcome::Succeeded);
    EXPECT_LE(m_throttle.keyCount(), bound);
    EXPECT_EQ(m_throttle.waitingCount(), 0);
    EXPECT_EQ(m_throttle.checkingCount(), 0);

    // What is trimmed first are the keys that delay nobody: a name that is
    // being guessed right now still waits after another flood.
    failInTurn(6, QStringLiteral("alice"), freshAddress(flood));
    for (int i = 0; i < flood; ++i)
        attempt(QStringLiteral("more%1").arg(i), freshAddress(flood + 1 + i), Outcome::Failed);
    EXPECT_GT(m_throttle.waitMillis(QStringLiteral("alice"), kHome), 0);
    EXPECT_LE(m_throttle.keyCount(), bound);

    // Keys that all still delay someone (addresses past their free failures
    // within the same millisecond) are trimmed all the same.
    for (int i = 0; i < 2 * limit; ++i) {
        const QHostAddress address = freshAddress(3 * flood + i);
        for (int k = 0; k < SignInThrottle::FreeFailures; ++k)
            attempt(QStringLiteral("x%1-%2").arg(i).arg(k), address, Outcome::Failed);
    }
    EXPECT_LE(m_throttle.keyCount(), bound);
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
