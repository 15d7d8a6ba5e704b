// The synchronisation of users from a real slapd: what a run creates,
// updates and suspends, what a failed run leaves alone, and when runs come.
#include "DirectoryServerSynchronizer.h"
#include "DirectoryServerUserSynchronizerUtil.h"
#include "DirectoryTestWorld.h"
#include "EngineEvents.h"
#include "LogCapture.h"
#include "ServerPropertyEngine.h"
#include "ServerTestSupport.h"
#include "UserEngine.h"
#include "UserPictureEngine.h"
#include "green_timer/GreenTimerContext.h"
#include "sets/UserSet.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace directory_test;

namespace {

// Each test gets a temporary engine, a running slapd with the test directory, one hand-made user
// named local, and a count of UserCreated and UserUpdated events that tells whether a run wrote
// anything.
class DirectorySyncTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        startDirectory(m_slapd);
        m_engine = std::make_unique<server_test::EngineHolder>(m_dir.path());
        // A local account made by hand, never touched by the directory.
        users()->createUser(User(users()->nextUserId(), QStringLiteral("local"), QStringLiteral("h"),
            UserStatus::Active, false, UserProperties(), 1, 1));
        // Connected after the local user is made, so m_userEvents counts only what happens
        // afterwards.
        QObject::connect(engine(), &Engine::engineEvent, &m_parent, [this](const EngineEvent& event) {
            if (event.type() == EngineEvent::UserCreated || event.type() == EngineEvent::UserUpdated)
                ++m_userEvents;
        });
    }
    void TearDown() override
    {
        // The synchronizer is deleted before the engine it was given is torn down.
        delete m_synchronizer;
        m_synchronizer = nullptr;
        // Gives the timer context back its real clock, which a test may have replaced with a fake
        // one.
        GreenTimerContext::current()->setClock({});
        m_engine.reset();
    }

    Engine* engine() const { return m_engine->engine(); }
    UserEngine* users() const { return engine()->userEngine(); }
    User user(const QString& name) const { return users()->userByUserName(name); }

    // Options for the fixture's slapd with synchronisation on; the other fields keep OptionsSpec's
    // defaults.
    OptionsSpec syncSpec() const
    {
        OptionsSpec spec;
        spec.port = m_slapd.port();
        spec.syncEnabled = true;
        return spec;
    }
    void setOptions(const OptionsSpec& spec)
    {
        engine()->serverPropertyEngine()->setDirectoryServerOptions(directoryOptions(spec));
    }

    // Builds the synchronizer and waits for its first run (on the first
    // tick) to end.
    void startSynchronizer()
    {
        m_synchronizer = new DirectoryServerSynchronizer(engine(), &m_parent);
        // The first run starts on a timer tick, not in the constructor, so the test waits for its
        // start before waiting for its end.
        ASSERT_TRUE(server_test::waitUntil([&] { return m_synchronizer->isRunning(); }));
        waitForRunEnd();
    }
    void waitForRunEnd()
    {
        // Allows up to 60 s for a run against the real server.
        ASSERT_TRUE(server_test::waitUntil([&] { return !m_synchronizer->isRunning(); }, 60000));
    }
    // A run with these options (started by their change, or by hand when
    // they are the same), waited for.
    void runAgain(const OptionsSpec& spec)
    {
        setOptions(spec);
        // Options that differ start a run at once, and equal options start none, so the run is
        // then started by hand. Either way, one must be running right after.
        if (!m_synchronizer->isRunning())
            m_synchronizer->synchronize();
        ASSERT_TRUE(m_synchronizer->isRunning());
        waitForRunEnd();
    }
    // Applies an LDIF change to the fixture's slapd through a temporary file, with a simple bind
    // as its admin. A non-zero exit fails the test and shows the tool's standard error.
    int ldapTool(const QString& tool, const QByteArray& ldif)
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("change.ldif")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ldif);
        file.close();
        QByteArray out;
        QByteArray err;
        const int code = SlapdServer::runTool(tool,
            { QStringLiteral("-x"), QStringLiteral("-H"), m_slapd.ldapUrl(), QStringLiteral("-D"),
                QString::fromLatin1(SlapdServer::kAdminDn), QStringLiteral("-w"),
                QString::fromLatin1(SlapdServer::kAdminPassword), QStringLiteral("-f"), file.fileName() },
            &out, &err);
        EXPECT_EQ(code, 0) << err.toStdString();
        return code;
    }

    QTemporaryDir m_dir;
    SlapdServer m_slapd;
    std::unique_ptr<server_test::EngineHolder> m_engine;
    QObject m_parent;
    DirectoryServerSynchronizer* m_synchronizer = nullptr;
    int m_userEvents = 0;
};

} // namespace

TEST_F(DirectorySyncTest, ARunCreatesEachDirectoryUserOnceWithTheMappedFields)
{
    setOptions(syncSpec());
    LogCapture log;
    startSynchronizer();

    // One user per lower-cased name; the name with a blank is refused.
    for (const char* name : { "alice", "bob", "carol", "usera", "twin" }) {
        const User u = user(QString::fromLatin1(name));
        ASSERT_FALSE(u.isNull()) << name;
        EXPECT_TRUE(u.properties().isUserFromDirectoryServer()) << name;
        EXPECT_EQ(u.status(), UserStatus::Active) << name;
        EXPECT_FALSE(u.isAdmin()) << name;
    }
    // The directory's UserA is found only under its lower-cased name, usera.
    EXPECT_TRUE(user(QStringLiteral("UserA")).isNull());
    EXPECT_TRUE(user(QStringLiteral("with blank")).isNull());
    EXPECT_TRUE(
        log.contains(QStringLiteral("Can't synchronize User from Directory Server due to unsupported Halvet "
                                    "user name (validation failure), userName:  \"with blank\"")));
    // The first of the twins wins, with one warning.
    EXPECT_EQ(user(QStringLiteral("twin")).properties().firstName(), QStringLiteral("First"));
    EXPECT_EQ(
        log.texts(QtWarningMsg)
            .filter(QStringLiteral("Found duplicate userName records when synchronizing Directory Users"))
            .size(),
        1);

    const UserProperties alice = user(QStringLiteral("alice")).properties();
    EXPECT_EQ(alice.firstName(), QStringLiteral("Alice"));
    EXPECT_EQ(alice.lastName(), QStringLiteral("Sn-alice"));
    EXPECT_EQ(alice.emailAddresses(), QStringList { QStringLiteral("alice@example.com") });
    EXPECT_EQ(alice.phoneNumbers(), (QStringList { QStringLiteral("+1 111"), QStringLiteral("+1 222") }));
    EXPECT_EQ(alice.dateOfBirth(), QDate(1990, 5, 17));
    // The directory's photo becomes the user picture, byte for byte.
    EXPECT_EQ(engine()->userPictureEngine()->userPicture(user(QStringLiteral("alice")).userId()).imageData(),
        alicePhoto());
    // The other two date forms, a missing mail giving one empty address.
    EXPECT_EQ(user(QStringLiteral("bob")).properties().dateOfBirth(), QDate(1987, 3, 3));
    EXPECT_EQ(user(QStringLiteral("carol")).properties().dateOfBirth(), QDate(1975, 1, 2));
    EXPECT_EQ(user(QStringLiteral("carol")).properties().emailAddresses(), QStringList { QString() });
    EXPECT_FALSE(user(QStringLiteral("carol")).properties().dateOfBirth().isNull());
    // A user without a photo in the directory has a null picture.
    EXPECT_TRUE(engine()->userPictureEngine()->userPicture(user(QStringLiteral("carol")).userId()).isNull());
}

TEST_F(DirectorySyncTest, LaterRunsUpdateWhatChangedSuspendTheGoneAndLeaveTheRestAlone)
{
    setOptions(syncSpec());
    startSynchronizer();
    // The event count after the first run is the baseline for the later runs.
    const int afterFirstRun = m_userEvents;

    // Nothing changed in the directory: no write, no event.
    runAgain(syncSpec());
    EXPECT_EQ(m_userEvents, afterFirstRun);

    // Changes alice's first name and removes her photo; bob is then deleted from the directory.
    ASSERT_EQ(ldapTool(QStringLiteral("ldapmodify"),
                  "dn: uid=alice,ou=people,dc=example,dc=com\nchangetype: modify\n"
                  "replace: givenName\ngivenName: Alicia\n-\n"
                  "delete: jpegPhoto\n"),
        0);
    ASSERT_EQ(ldapTool(QStringLiteral("ldapdelete"), "uid=bob,ou=people,dc=example,dc=com\n"), 0);
    LogCapture log;
    runAgain(syncSpec());
    const User alice = user(QStringLiteral("alice"));
    EXPECT_EQ(alice.properties().firstName(), QStringLiteral("Alicia"));
    // Removing the photo in the directory removes the user picture.
    EXPECT_TRUE(engine()->userPictureEngine()->userPicture(alice.userId()).isNull());
    const User bob = user(QStringLiteral("bob"));
    EXPECT_EQ(bob.status(), UserStatus::Suspended);
    // A suspended user also loses the directory flag.
    EXPECT_FALSE(bob.properties().isUserFromDirectoryServer());
    EXPECT_TRUE(log.contains(
        QStringLiteral("Suspending User due to not being in Directory Server, userName:  \"bob\"")));
    // The hand-made account is no directory account.
    EXPECT_EQ(user(QStringLiteral("local")).status(), UserStatus::Active);

    // Suspended once: the next run leaves him alone.
    const int beforeThirdRun = m_userEvents;
    runAgain(syncSpec());
    // The third run raises no UserCreated or UserUpdated event for anyone.
    EXPECT_EQ(m_userEvents, beforeThirdRun);
}

// A run that cannot bind, or whose search the server did not end with
// success, changes nobody; a later good run still works.
TEST_F(DirectorySyncTest, AFailedRunSuspendsNobody)
{
    setOptions(syncSpec());
    startSynchronizer();
    // carol leaves the directory before the failing runs, so a run that acted on a failed search
    // would suspend her.
    ASSERT_EQ(ldapTool(QStringLiteral("ldapdelete"), "uid=carol,ou=people,dc=example,dc=com\n"), 0);

    struct Row
    {
        const char* name;
        OptionsSpec spec;
    };
    OptionsSpec wrongPassword = syncSpec();
    wrongPassword.adminPassword = QStringLiteral("wrong");
    OptionsSpec wrongBase = syncSpec();
    wrongBase.baseDn = QStringLiteral("ou=nowhere,dc=example,dc=com");
    OptionsSpec unreachable = syncSpec();
    // Port 1, where this test expects no directory to answer, gives a connection failure.
    unreachable.port = 1;
    const Row rows[] = { { "bind refused", wrongPassword }, { "no such base", wrongBase },
        { "unreachable", unreachable } };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int before = m_userEvents;
        // Each failing spec differs from the options before it, so runAgain starts its run through
        // the change.
        runAgain(row.spec);
        EXPECT_EQ(m_userEvents, before);
        EXPECT_EQ(user(QStringLiteral("carol")).status(), UserStatus::Active);
    }
    // The good run suspends carol, which shows that her deletion is seen once a run succeeds.
    runAgain(syncSpec());
    EXPECT_EQ(user(QStringLiteral("carol")).status(), UserStatus::Suspended);
}

// A search cut short by the server's size limit lists only some users.
TEST_F(DirectorySyncTest, ASearchCutByTheSizeLimitSuspendsNobody)
{
    // A second slapd, started with a size limit of 2, which is below the number of users in the
    // test directory.
    SlapdServer limited;
    startDirectory(limited, 2);
    OptionsSpec spec = syncSpec();
    spec.port = limited.port();
    // The root DN is above every limit: bind as a plain reader.
    spec.adminDn = QString::fromLatin1(SlapdServer::kReaderDn);
    spec.adminPassword = QString::fromLatin1(SlapdServer::kReaderPassword);
    // alice and bob exist as directory users before the run, so a cut listing that missed them
    // would suspend them.
    for (const char* name : { "alice", "bob" }) {
        UserProperties marked;
        marked.setIsUserFromDirectoryServer(true);
        users()->createUser(User(users()->nextUserId(), QString::fromLatin1(name), QStringLiteral("h"),
            UserStatus::Active, false, marked, 1, 1));
    }
    setOptions(spec);
    LogCapture log;
    startSynchronizer();
    // The cut search is logged as a failure, and neither marked user is suspended.
    EXPECT_TRUE(log.contains(QStringLiteral("Directory Server search failure")));
    EXPECT_EQ(user(QStringLiteral("alice")).status(), UserStatus::Active);
    EXPECT_EQ(user(QStringLiteral("bob")).status(), UserStatus::Active);
}

// LDAP attribute names ignore letter case, so must a mapping.
TEST_F(DirectorySyncTest, AttributeNamesMatchInAnyLetterCase)
{
    OptionsSpec spec = syncSpec();
    // The user attribute is given in upper case and must still find the uid values.
    spec.userAttribute = QStringLiteral("UID");
    spec.mapping = testMapping(true);
    setOptions(spec);
    startSynchronizer();
    const User alice = user(QStringLiteral("alice"));
    ASSERT_FALSE(alice.isNull());
    EXPECT_EQ(alice.properties().firstName(), QStringLiteral("Alice"));
    EXPECT_EQ(alice.properties().dateOfBirth(), QDate(1990, 5, 17));

    // A util built directly with one attribute: lookup by name ignores case, and an absent name
    // gives a null attribute.
    const DirectoryServerUserSynchronizerUtil util(
        engine(), QStringLiteral("x"), QString(), { LdapAttribute(QStringLiteral("givenName"), { "G" }) });
    EXPECT_EQ(util.attributeByName(QStringLiteral("GIVENNAME")).values(), QList<QByteArray> { "G" });
    EXPECT_TRUE(util.attributeByName(QStringLiteral("sn")).isNull());
}

TEST(DirectoryDates, ThreeFormsAndNothingElse)
{
    const struct
    {
        const char* text;
        QDate expected;
    } rows[] = {
        { "1990-05-17", QDate(1990, 5, 17) },
        { "Tue, 03 Mar 1987 10:00:00 +0000", QDate(1987, 3, 3) },
        { "19750102120000Z", QDate(1975, 1, 2) },
        { "20240229", QDate(2024, 2, 29) },
        { "20230229", QDate() },
        { "yesterday", QDate() },
        { "", QDate() },
    };
    // 20240229 is a valid leap day and 20230229 is not; free text and the empty string also give a
    // null date.
    for (const auto& row : rows)
        EXPECT_EQ(DirectoryServerUserSynchronizerUtil::dateFromDirectoryText(QString::fromLatin1(row.text)),
            row.expected)
            << row.text;
}

TEST(DirectorySyncInterval, ClampedBetweenTheFloorAndTheLongestTimer)
{
    // Anything below the floor of 30000, negative values included, is raised to it. 3600000 passes
    // unchanged, and 3000000000 is cut to 2147483647, the largest 32-bit int.
    EXPECT_EQ(DirectoryServerSynchronizer::effectiveIntervalMillis(10000), 30000);
    EXPECT_EQ(DirectoryServerSynchronizer::effectiveIntervalMillis(-5), 30000);
    EXPECT_EQ(DirectoryServerSynchronizer::effectiveIntervalMillis(3600000), 3600000);
    EXPECT_EQ(DirectoryServerSynchronizer::effectiveIntervalMillis(3000000000LL), 2147483647);
}

// Runs come every interval counted from each run's start, never closer than
// 30 s; switching synchronisation off stops them and on starts one at once.
TEST_F(DirectorySyncTest, RunsFollowTheIntervalAndTheSwitch)
{
    // A fake clock lets the test move time without waiting; the first run starts at 1000000.
    qint64 fakeNow = 1000000;
    GreenTimerContext::current()->setClock([&] { return fakeNow; });
    OptionsSpec spec = syncSpec();
    spec.intervalMillis = 10000;
    setOptions(spec);
    startSynchronizer();
    EXPECT_TRUE(m_synchronizer->isScheduled());

    // This is 20000 ms after the first run's start: past the 10000 asked for but under the 30000
    // floor, so no run comes.
    fakeNow += 20000;
    QTest::qWait(200);
    EXPECT_FALSE(m_synchronizer->isRunning()) << "10 s is below the floor";
    // Now 30000 ms after that start, the floor is reached and a run must follow.
    fakeNow += 10000;
    ASSERT_TRUE(server_test::waitUntil([&] { return m_synchronizer->isRunning(); }));
    waitForRunEnd();

    // A huge interval does not wrap into a run on every tick.
    spec.intervalMillis = 3000000000LL;
    runAgain(spec);
    fakeNow += 100000000;
    QTest::qWait(200);
    EXPECT_FALSE(m_synchronizer->isRunning());

    // Switching off stops scheduling at once; even 3000000000 ms later nothing runs.
    spec.syncEnabled = false;
    setOptions(spec);
    EXPECT_FALSE(m_synchronizer->isRunning());
    EXPECT_FALSE(m_synchronizer->isScheduled());
    fakeNow += 3000000000LL;
    QTest::qWait(200);
    EXPECT_FALSE(m_synchronizer->isRunning());

    // Switching on starts a run within setOptions, which is checked without waiting.
    spec.syncEnabled = true;
    setOptions(spec);
    EXPECT_TRUE(m_synchronizer->isRunning());
    waitForRunEnd();
}
