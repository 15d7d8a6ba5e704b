// The server's password worker: checks and new texts come back later on
// the main thread and never to a requester that has gone; successes are
// remembered for a while and only against the stored text they were made
// for; old unsalted texts are replaced quietly; and the background work it
// takes is bounded.
#include "PasswordHasher.h"
#include "ServerTestSupport.h"

#include "EngineEvent.h"
#include "LogCapture.h"
#include "UserEngine.h"
#include "user/User.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

using server_test::EngineHolder;
using server_test::waitUntil;

const PasswordHash::Cost TestCost { 10, 8, 1 };

class PasswordHasherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = PasswordHash::defaultCost();
        PasswordHash::setDefaultCost(TestCost);
        ASSERT_TRUE(m_dir.isValid());
        m_engine = std::make_unique<EngineHolder>(m_dir.path());
        m_hasher = std::make_unique<PasswordHasher>(m_engine->engine(), nullptr, 2);
        m_hasher->setClock([this] { return m_now; });
    }
    void TearDown() override
    {
        m_hasher.reset();
        m_engine.reset();
        PasswordHash::setDefaultCost(m_saved);
    }

    User addUser(const QString& name, const QString& stored)
    {
        UserEngine* users = m_engine->engine()->userEngine();
        const qint64 id = users->nextUserId();
        users->createUser(User(id, name, stored, UserStatus::Active, false, UserProperties(), 5, 5));
        return users->userById(id);
    }
    // The answer of one check, waited for.
    std::optional<bool> check(const User& user, const QString& password)
    {
        std::optional<bool> answer;
        QObject context;
        m_hasher->verify(user, password, &context, [&](bool accepted) { answer = accepted; });
        EXPECT_FALSE(answer.has_value()) << "answered inside the call";
        waitUntil([&] { return answer.has_value(); }, 10000);
        return answer;
    }

    PasswordHash::Cost m_saved;
    QTemporaryDir m_dir;
    std::unique_ptr<EngineHolder> m_engine;
    std::unique_ptr<PasswordHasher> m_hasher;
    qint64 m_now = 1000;
};

} // namespace

TEST_F(PasswordHasherTest, ChecksAnswerLaterAndSuccessesAreRememberedForTheirStoredTextOnly)
{
    const User alice = addUser(QStringLiteral("alice"), PasswordHash::make(QStringLiteral("Alice-1")));
    EXPECT_EQ(check(alice, QStringLiteral("wrong")), std::optional<bool>(false));
    EXPECT_EQ(m_hasher->rememberedCount(), 0) << "failures are not remembered";
    EXPECT_EQ(check(alice, QStringLiteral("Alice-1")), std::optional<bool>(true));
    EXPECT_EQ(m_hasher->rememberedCount(), 1);

    // Remembered: answered without a job, still from the event loop.
    std::optional<bool> again;
    QObject context;
    m_hasher->verify(alice, QStringLiteral("Alice-1"), &context, [&](bool accepted) { again = accepted; });
    EXPECT_EQ(m_hasher->pendingCount(), 0);
    EXPECT_FALSE(again.has_value());
    ASSERT_TRUE(waitUntil([&] { return again.has_value(); }, 10000));
    EXPECT_TRUE(*again);
    // Another password of the same account is no remembered success.
    EXPECT_EQ(check(alice, QStringLiteral("Alice-2")), std::optional<bool>(false));

    // The password changed: the remembered success proves nothing for the
    // new stored text and goes.
    const User changed(alice.userId(), alice.userName(), PasswordHash::make(QStringLiteral("Alice-2")),
        alice.status(), alice.isAdmin(), alice.properties(), alice.createdUtcMillis(), 6);
    EXPECT_EQ(check(changed, QStringLiteral("Alice-1")), std::optional<bool>(false));
    EXPECT_EQ(m_hasher->rememberedCount(), 0);
    EXPECT_EQ(check(changed, QStringLiteral("Alice-2")), std::optional<bool>(true));

    // And a remembered success ends with its time.
    m_now += PasswordHasher::RememberSuccessMillis;
    m_hasher->verify(changed, QStringLiteral("Alice-2"), &context, [](bool) {});
    EXPECT_EQ(m_hasher->rememberedCount(), 0);
    EXPECT_EQ(m_hasher->pendingCount(), 1) << "checked again";
}

TEST_F(PasswordHasherTest, NothingIsAnsweredToARequesterThatHasGone)
{
    const User alice = addUser(QStringLiteral("alice"), PasswordHash::make(QStringLiteral("Alice-1")));
    bool answered = false;
    {
        QObject context;
        m_hasher->verify(alice, QStringLiteral("Alice-1"), &context, [&](bool) { answered = true; });
        m_hasher->make(QStringLiteral("x"), PasswordHasher::Priority::Background, &context,
            [&](const QString&) { answered = true; });
        // A cheap check, answered from the event loop, goes with it too.
        const User legacy(alice.userId(), alice.userName(), PasswordHash::sha1Hex(QStringLiteral("Alice-1")),
            alice.status(), false, alice.properties(), 5, 5);
        m_hasher->verify(legacy, QStringLiteral("Alice-1"), &context, [&](bool) { answered = true; });
    }
    ASSERT_TRUE(waitUntil([&] { return m_hasher->pendingCount() == 0; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}

TEST_F(PasswordHasherTest, AnOldUnsaltedTextIsReplacedQuietlyUnlessItChangedMeanwhile)
{
    const User bob = addUser(QStringLiteral("bob"), PasswordHash::sha1Hex(QStringLiteral("Bob-1")));
    int events = 0;
    QObject::connect(m_engine->engine(), &Engine::engineEvent, [&](const EngineEvent&) { ++events; });
    EXPECT_EQ(check(bob, QStringLiteral("Bob-1")), std::optional<bool>(true));
    UserEngine* users = m_engine->engine()->userEngine();
    ASSERT_TRUE(waitUntil(
        [&] { return PasswordHash::isSalted(users->userById(bob.userId()).passwordHash()); }, 10000));
    const User replaced = users->userById(bob.userId());
    EXPECT_TRUE(PasswordHash::verify(QStringLiteral("Bob-1"), replaced.passwordHash()).accepted);
    // The same account otherwise: no event, so no session ends and nobody
    // is told to synchronise; the time of last change stays.
    EXPECT_EQ(events, 0);
    EXPECT_EQ(replaced.lastModifiedUtcMillis(), 5);
    EXPECT_EQ(replaced.userName(), QStringLiteral("bob"));
    // Signing in with the SHA-1 form works as before.
    EXPECT_EQ(check(replaced, PasswordHash::sha1Hex(QStringLiteral("Bob-1"))), std::optional<bool>(true));

    // A password set while the replacement was being made wins.
    const User carol = addUser(QStringLiteral("carol"), PasswordHash::sha1Hex(QStringLiteral("Carol-1")));
    QObject context;
    bool answered = false;
    m_hasher->verify(carol, QStringLiteral("Carol-1"), &context, [&](bool) { answered = true; });
    const QString newer = PasswordHash::make(QStringLiteral("Carol-2"));
    users->updateUser(User(carol.userId(), carol.userName(), newer, carol.status(), false, carol.properties(),
        carol.createdUtcMillis(), 7));
    ASSERT_TRUE(waitUntil([&] { return answered && m_hasher->pendingCount() == 0; }, 10000));
    EXPECT_EQ(users->userById(carol.userId()).passwordHash(), newer);
}

TEST_F(PasswordHasherTest, BackgroundWorkIsBoundedAndStartUpWorkRunsInParallel)
{
    // Slow enough that nothing finishes while the queue fills.
    PasswordHash::setDefaultCost({ 14, 8, 1 });
    QObject context;
    int accepted = 0;
    while (m_hasher->make(QStringLiteral("p"), PasswordHasher::Priority::Background, &context, {}))
        ++accepted;
    EXPECT_EQ(accepted, PasswordHasher::MaxQueuedBackground);
    EXPECT_EQ(m_hasher->freeBackgroundSlots(), 0);
    // What a sign-in waits for is not refused.
    EXPECT_TRUE(m_hasher->make(QStringLiteral("p"), PasswordHasher::Priority::SignIn, &context, {}));
    m_hasher.reset();

    PasswordHash::setDefaultCost(TestCost);
    PasswordHasher hasher(nullptr, nullptr, 3);
    const QStringList passwords = { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") };
    const QStringList made = hasher.makeAndWait(passwords);
    ASSERT_EQ(made.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(PasswordHash::verify(passwords.at(i), made.at(i)).accepted) << i;
}

// Old unsalted texts are replaced at start, not only at each user's next
// sign-in: dormant accounts too, a few at a time on the workers, while the
// accounts not reached yet sign in as before. Texts of another form, and a
// text changed before its turn came, stay as they are.
TEST_F(PasswordHasherTest, OldUnsaltedTextsAreAllReplacedInTheBackground)
{
    const PasswordHash::Cost cost = PasswordHash::defaultCost();
    struct Account
    {
        User user;
        QString password;
    };
    QList<Account> legacy;
    for (int i = 0; i < 40; ++i) {
        const QString password = QStringLiteral("Dormant-%1").arg(i);
        legacy.append(
            { addUser(QStringLiteral("dormant%1").arg(i), PasswordHash::sha1Hex(password)), password });
    }
    const QString salted = PasswordHash::make(QStringLiteral("Salted-1"));
    const User saltedUser = addUser(QStringLiteral("salted"), salted);
    const QString unusable = PasswordHash::unusable();
    const User lockedUser = addUser(QStringLiteral("locked"), unusable);
    UserEngine* users = m_engine->engine()->userEngine();

    LogCapture log;
    m_hasher->convertLegacyTexts();
    EXPECT_TRUE(m_hasher->isConvertingLegacyTexts());
    // Changed before its turn: the new text stays.
    const User& last = legacy.last().user;
    const QString newer = PasswordHash::make(QStringLiteral("Changed-1"));
    users->updateUser(User(last.userId(), last.userName(), newer, last.status(), false, last.properties(),
        last.createdUtcMillis(), 9));
    int events = 0;
    QObject::connect(m_engine->engine(), &Engine::engineEvent, [&](const EngineEvent&) { ++events; });
    // An account not converted yet signs in as before (and has its text
    // replaced by the sign-in, which the conversion then leaves alone).
    const User& signingIn = legacy.at(30).user;
    EXPECT_EQ(check(signingIn, legacy.at(30).password), std::optional<bool>(true));
    ASSERT_TRUE(waitUntil(
        [&] { return PasswordHash::isSalted(users->userById(signingIn.userId()).passwordHash()); }, 10000));

    int mostPending = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            mostPending = std::max(mostPending, m_hasher->pendingCount());
            return !m_hasher->isConvertingLegacyTexts();
        },
        60000));
    // One of the two workers at most: the other stays free for sign-ins.
    EXPECT_LE(mostPending, 1);
    EXPECT_EQ(m_hasher->freeBackgroundSlots(), PasswordHasher::MaxQueuedBackground);
    for (int i = 0; i + 1 < legacy.size(); ++i) {
        const User stored = users->userById(legacy.at(i).user.userId());
        PasswordHash::Cost storedCost;
        ASSERT_TRUE(PasswordHash::readCost(stored.passwordHash(), &storedCost)) << i;
        EXPECT_EQ(storedCost, cost) << i;
        EXPECT_TRUE(PasswordHash::verify(legacy.at(i).password, stored.passwordHash()).accepted) << i;
        EXPECT_EQ(stored.lastModifiedUtcMillis(), 5) << i;
        EXPECT_EQ(check(stored, legacy.at(i).password), std::optional<bool>(true)) << i;
    }
    EXPECT_EQ(users->userById(last.userId()).passwordHash(), newer);
    EXPECT_EQ(users->userById(saltedUser.userId()).passwordHash(), salted);
    EXPECT_EQ(users->userById(lockedUser.userId()).passwordHash(), unusable);
    EXPECT_EQ(events, 0) << "nobody is told: the passwords are the same";
    EXPECT_EQ(log.texts(QtInfoMsg),
        QStringList {
            QStringLiteral("Stored passwords of the old unsalted form replaced by salted hashes: 38") });
}

// The check of a sign-in against a stored text that changes while it runs:
// a new password keeps the old one out, the same password stored anew still
// lets it in (checked against that text), a text that keeps changing ends
// the sign-in after a few checks, and an account deleted meanwhile is told.
TEST_F(PasswordHasherTest, ASignInCheckFollowsAStoredTextChangedDuringIt)
{
    // Checks slow enough that the text can be changed while each one runs.
    PasswordHash::setDefaultCost({ 14, 8, 1 });
    struct Case
    {
        const char* name;
        QString newPassword;
        int changes;
        bool deleted;
        bool accepted;
        int checks;
    };
    const Case cases[] = {
        { "unchanged", QString(), 0, false, true, 1 },
        { "another password", QStringLiteral("Alice-2"), 1, false, false, 2 },
        { "the same password stored anew", QStringLiteral("Alice-1"), 1, false, true, 2 },
        { "stored anew at every check", QStringLiteral("Alice-1"), 99, false, false,
            PasswordHasher::MaxChecksOfChangingText },
        { "deleted", QString(), 0, true, true, 1 },
    };
    UserEngine* users = m_engine->engine()->userEngine();
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const User user
            = addUser(QStringLiteral("alice%1").arg(round++), PasswordHash::make(QStringLiteral("Alice-1")));
        const quint64 before = m_hasher->slowChecks();
        std::optional<PasswordHasher::CurrentVerdict> verdict;
        QObject context;
        m_hasher->verifyCurrent(user, QStringLiteral("Alice-1"), &context,
            [&](const PasswordHasher::CurrentVerdict& found) { verdict = found; });
        if (c.deleted)
            users->deleteUser(user.userId());
        // Once during each check, as many times as the case says.
        quint64 changedDuring = before;
        int changes = 0;
        ASSERT_TRUE(waitUntil(
            [&] {
                if (!verdict && changes < c.changes && m_hasher->slowChecks() > changedDuring) {
                    changedDuring = m_hasher->slowChecks();
                    ++changes;
                    const User now = users->userById(user.userId());
                    users->updateUser(User(now.userId(), now.userName(), PasswordHash::make(c.newPassword),
                        now.status(), false, now.properties(), now.createdUtcMillis(),
                        now.lastModifiedUtcMillis() + 1));
                }
                return verdict.has_value();
            },
            120000));
        EXPECT_EQ(verdict->accepted, c.accepted);
        EXPECT_EQ(m_hasher->slowChecks() - before, quint64(c.checks));
        EXPECT_EQ(verdict->current.isNull(), c.deleted);
        if (!c.deleted)
            EXPECT_EQ(verdict->current.passwordHash(), users->userById(user.userId()).passwordHash());
    }
}
