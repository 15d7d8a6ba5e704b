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
        const QByteArray& connection = QByteArray())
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

// An office behind one address, all signing in again at once (after a
// restart) on few connections: nothing refuses them, nobody waits for
// another's key, and all are let through as the checks end.
TEST_F(SignInThrottleTest, AttemptsOfNamesAndAddressesWithoutFailuresAreQueuedWhateverTheirNumber)
{
    const int office = 300;
    const QByteArray connection = "office";
    std::vector<int> attempts;
    for (int i = 0; i < office; ++i)
        attempts.push_back(attempt(QStringLiteral("user%1").arg(i), kHome, std::nullopt, connection));
    EXPECT_EQ(m_throttle.checkingCount(), SignInThrottle::MaxChecking);
    EXPECT_EQ(m_throttle.waitingCount(), office - SignInThrottle::MaxChecking);
    // Each check that ends lets the next one go at once.
    for (const int index : attempts) {
        ASSERT_EQ(m_letThroughAt[index], m_now) << "attempt " << index << " was not let through";
        m_throttle.record(m_contexts[size_t(index)].get(), Outcome::Succeeded);
    }
    EXPECT_EQ(m_throttle.waitingCount() + m_throttle.checkingCount(), 0);
}

// A key that has been failing is held to the caps; others are not, and keep
// their own budget.
TEST_F(SignInThrottleTest, FailingAttemptsAreCappedPerConnectionPerAddressAndInAll)
{
    using T = SignInThrottle;
    // Carol has signed in from kAway before.
    attempt(QStringLiteral("carol"), kAway, Outcome::Succeeded);
    // Failing addresses: kAway and more, each past its free failures.
    std::vector<QHostAddress> failing { kAway };
    for (int i = 0; i < T::MaxPendingFailing / T::MaxWaitingPerAddress + 1; ++i)
        failing.push_back(freshAddress(1000 + i));
    int next = 0;
    for (const QHostAddress& address : failing) {
        for (int k = 0; k < T::FreeFailures; ++k)
            attempt(QStringLiteral("guess%1").arg(next++), address, Outcome::Failed);
    }
    ASSERT_EQ(m_throttle.waitingCount(), 0);
    // Checks that do not end take every place, so that what comes next
    // waits (and counts as pending) whatever its keys.
    for (int i = 0; i < T::MaxChecking; ++i)
        attempt(QStringLiteral("busy%1").arg(i), freshAddress(100 + i), std::nullopt);

    const auto fresh = [&](const QHostAddress& address, const QByteArray& connection = QByteArray()) {
        return m_letThroughAt[attempt(
            QStringLiteral("guess%1").arg(next++), address, Outcome::Failed, connection)];
    };
    // Per connection, pending ones of failing keys only.
    for (int i = 0; i < T::MaxPendingPerConnection; ++i)
        EXPECT_EQ(fresh(kAway, "guessing"), -1);
    EXPECT_EQ(fresh(kAway, "guessing"), -2);
    EXPECT_EQ(fresh(kHome, "guessing"), -1) << "a clean attempt is not held to the connection's cap";
    // Per address, waiting ones of failing keys only.
    while (fresh(kAway) == -1) { }
    EXPECT_EQ(m_throttle.failingPendingCount(), T::MaxWaitingPerAddress);
    EXPECT_EQ(m_letThroughAt[attempt(QStringLiteral("carol"), kAway, Outcome::Succeeded)], -1)
        << "the owner, from a place he signed in from, is no guesser there";
    // In all: the failing ones fill their budget and no more.
    for (size_t i = 1; i < failing.size(); ++i) {
        while (m_throttle.failingPendingCount() < T::MaxPendingFailing && fresh(failing[i]) == -1) { }
    }
    EXPECT_EQ(m_throttle.failingPendingCount(), T::MaxPendingFailing);
    EXPECT_LT(m_throttle.failingPendingCount() - T::MaxWaitingPerAddress * int(failing.size() - 2),
        T::MaxWaitingPerAddress)
        << "the last address is not full";
    EXPECT_EQ(fresh(failing.back()), -2);
    // What is not failing still has its whole budget.
    const int cleanBefore = m_throttle.cleanPendingCount();
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(
            m_letThroughAt[attempt(QStringLiteral("user%1").arg(i), freshAddress(5000 + i), Outcome::Failed)],
            -1);
    EXPECT_EQ(m_throttle.cleanPendingCount(), cleanBefore + 100);
}

// When the attempts that are not failing fill their budget, a newcomer from
// an address with fewer waiting takes the place of the latest of the most
// crowded address, which is told to come again; one from the crowded
// address itself is.
TEST_F(SignInThrottleTest, AFullQueueShedsTheLatestOfTheMostCrowdedAddressForANewcomer)
{
    using T = SignInThrottle;
    // Checks that do not end take every place; so do all let through here.
    for (int i = 0; i < T::MaxChecking; ++i)
        attempt(QStringLiteral("busy%1").arg(i), freshAddress(100 + i), std::nullopt);
    std::vector<int> crowd;
    for (int i = 0; i < T::MaxPending && m_throttle.cleanPendingCount() < T::MaxPending; ++i)
        crowd.push_back(attempt(QStringLiteral("user%1").arg(crowd.size()), kHome, std::nullopt));
    ASSERT_EQ(m_throttle.cleanPendingCount(), T::MaxPending);
    for (const int index : crowd)
        ASSERT_EQ(m_letThroughAt[index], -1);

    EXPECT_EQ(m_letThroughAt[attempt(QStringLiteral("late"), kHome, std::nullopt)], -2);
    const int newcomer = attempt(QStringLiteral("alice"), kAway, std::nullopt);
    EXPECT_EQ(m_letThroughAt[newcomer], -1);
    EXPECT_EQ(m_letThroughAt[crowd.back()], -2);
    EXPECT_EQ(m_letThroughAt[crowd[crowd.size() - 2]], -1);
    EXPECT_EQ(m_throttle.cleanPendingCount(), T::MaxPending);
    // The next newcomer there takes the next latest place of the crowd.
    EXPECT_EQ(m_letThroughAt[attempt(QStringLiteral("bob"), kAway, std::nullopt)], -1);
    EXPECT_EQ(m_letThroughAt[crowd[crowd.size() - 2]], -2);
    // A shed attempt whose requester has gone is dropped unanswered.
    m_contexts[size_t(crowd[crowd.size() - 3])].reset();
    EXPECT_EQ(m_letThroughAt[attempt(QStringLiteral("carol"), freshAddress(9999), std::nullopt)], -1);
    EXPECT_EQ(m_throttle.cleanPendingCount(), T::MaxPending);
    // Places to check go round the addresses: the first of the crowd, then
    // the first from kAway, before the crowd's second.
    m_throttle.record(m_contexts[0].get(), Outcome::Failed);
    EXPECT_EQ(m_letThroughAt[crowd[0]], m_now);
    EXPECT_EQ(m_letThroughAt[newcomer], -1);
    m_throttle.record(m_contexts[1].get(), Outcome::Failed);
    EXPECT_EQ(m_letThroughAt[newcomer], m_now);
    EXPECT_EQ(m_letThroughAt[crowd[1]], -1);
}

// A connection's count ends with it: one made later, even at the same place
// in memory, starts with none.
TEST_F(SignInThrottleTest, ConnectionsAreCountedByKeysNeverReused)
{
    using T = SignInThrottle;
    for (int k = 0; k < T::FreeFailures; ++k)
        attempt(QStringLiteral("guess%1").arg(k), kAway, Outcome::Failed);
    for (int i = 0; i < T::MaxChecking; ++i)
        attempt(QStringLiteral("busy%1").arg(i), freshAddress(100 + i), std::nullopt);
    alignas(QObject) unsigned char place[sizeof(QObject)];
    QObject* first = new (place) QObject;
    const QByteArray firstKey = SignInThrottle::connectionKey(first);
    EXPECT_EQ(SignInThrottle::connectionKey(first), firstKey);
    for (int i = 0; i < T::MaxPendingPerConnection; ++i)
        attempt(QStringLiteral("first%1").arg(i), kAway, Outcome::Failed, firstKey);
    EXPECT_EQ(m_letThroughAt[attempt(QStringLiteral("first-more"), kAway, Outcome::Failed, firstKey)], -2);
    first->~QObject();
    QObject* second = new (place) QObject;
    const QByteArray secondKey = SignInThrottle::connectionKey(second);
    EXPECT_NE(secondKey, firstKey);
    EXPECT_EQ(m_letThroughAt[attempt(QStringLiteral("second"), kAway, Outcome::Failed, secondKey)], -1);
    second->~QObject();
    EXPECT_TRUE(SignInThrottle::connectionKey(nullptr).isEmpty());
}

TEST_F(SignInThrottleTest, ChecksWhoseRequesterWentWithoutARecordFreeTheirPlaces)
{
    using T = SignInThrottle;
    const QByteArray connection = "connection";
    // Addresses that have been failing, so that the connection's cap counts
    // their attempts; each lets its next one through once its delay is over.
    std::vector<QHostAddress> failing;
    for (int i = 0; i <= T::MaxPendingPerConnection; ++i) {
        failing.push_back(freshAddress(1000 + i));
        for (int k = 0; k < T::FreeFailures; ++k)
            attempt(QStringLiteral("guess%1-%2").arg(i).arg(k), failing.back(), Outcome::Failed);
    }
    advance(T::MaxDelayMillis);
    std::vector<int> abandoned;
    for (int i = 0; i < T::MaxChecking; ++i)
        abandoned.push_back(attempt(QStringLiteral("user%1").arg(i),
            i < T::MaxPendingPerConnection ? failing[size_t(i)] : freshAddress(i), std::nullopt,
            i < T::MaxPendingPerConnection ? connection : QByteArray()));
    EXPECT_EQ(m_throttle.checkingCount(), T::MaxChecking);
    for (const int index : abandoned)
        m_contexts[size_t(index)].reset();
    // Their places, on the connection and among those checking, are free
    // again: the next attempt of the connection goes through at once.
    const int next = attempt(QStringLiteral("next"), failing.back(), Outcome::Failed, connection);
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
