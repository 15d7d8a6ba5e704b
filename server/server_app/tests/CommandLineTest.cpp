// The command line's values for usable command lines, and the one-shot
// commands against a real engine. Command lines that end the process are
// checked against the real executable in ServerProcessTest.cpp.
#include "CommandLineArgs.h"
#include "CommandLineArgsHandler.h"
#include "Engine.h"
#include "HalvetServerApp.h"
#include "LogCapture.h"
#include "QtPrinters.h"
#include "StorageCache.h"
#include "UserDao.h"
#include "UserEngine.h"
#include "UserSessionSnapshotEngine.h"
#include "impl/EngineImpl.h"
#include "impl/StorageImpl.h"
#include "prime/DataLayerException.h"
#include "user/PasswordHash.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

struct ParseCase
{
    const char* name;
    QStringList arguments; // without the program
    bool cloud;
    QString listen;
    QString storageDir;
    QString controlServer; // ":0" when none
    qint32 idleTimeoutInSec;
    qint32 webApiSessionTimeout;
    qint32 mobileSessionTimeout;
};

class CommandLineParseTest : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(CommandLineParseTest, GivesTheValues)
{
    const ParseCase& c = GetParam();
    const CommandLineArgs args(QStringList { QStringLiteral("halvet_server") } + c.arguments);
    EXPECT_EQ(args.cloud(), c.cloud);
    EXPECT_EQ(args.listen().toHostPortString(), c.listen);
    EXPECT_EQ(args.storageDir(), c.storageDir);
    EXPECT_EQ(args.controlServer().toHostPortString(), c.controlServer);
    EXPECT_EQ(args.idleTimeoutInSec(), c.idleTimeoutInSec);
    EXPECT_EQ(args.webApiSessionTimeout(), c.webApiSessionTimeout);
    EXPECT_EQ(args.mobileSessionTimeout(), c.mobileSessionTimeout);
}

const QString L = QStringLiteral("0.0.0.0:7777");

INSTANTIATE_TEST_SUITE_P(Lines, CommandLineParseTest,
    ::testing::Values(ParseCase { "ListenAloneGivesTheDefaults", { "--listen", L }, false, L, "./storage",
                          ":0", 0, 1800, 604800 },
        ParseCase { "OneDashWorksLikeTwo", { "-listen", L, "-storage-dir", "/srv/h" }, false, L, "/srv/h",
            ":0", 0, 1800, 604800 },
        ParseCase { "CloudAtTheEnd", { "--listen", L, "--control-server", "10.0.0.1:9000", "--cloud" }, true,
            L, "./storage", "10.0.0.1:9000", 0, 1800, 604800 },
        ParseCase { "CloudFirstAndTwice",
            { "--cloud", "--listen", L, "--cloud", "--control-server", "10.0.0.1:9000",
                "--idle-timeout-in-sec", "30" },
            true, L, "./storage", "10.0.0.1:9000", 30, 1800, 604800 },
        ParseCase { "EmptyNumbersGiveTheDefaults",
            { "--listen", L, "--web-api-session-timeout", "", "--mobile-session-timeout", "" }, false, L,
            "./storage", ":0", 0, 1800, 604800 },
        ParseCase { "ZeroAndLargestNumbers",
            { "--listen", L, "--web-api-session-timeout", "0", "--mobile-session-timeout", "2147483647" },
            false, L, "./storage", ":0", 0, 0, 2147483647 },
        ParseCase { "LastValueWins", { "--listen", "1.1.1.1:1", "--listen", L }, false, L, "./storage", ":0",
            0, 1800, 604800 },
        ParseCase { "Ipv6Listen", { "--listen", "[::1]:7777" }, false, "[::1]:7777", "./storage", ":0", 0,
            1800, 604800 }),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(CommandLineArgsTest, TakesTheTextsAsGivenAndPrintsNoPassword)
{
    const CommandLineArgs args(QStringList { "halvet_server", "--listen", "127.0.0.1:1", "--create-admin",
        "--username", "Admin", "--password", "Secret-1", "--log-dir", "logs", "--web-root-dir", "web",
        "--test-data-filler-config", "fill.json" });
    EXPECT_TRUE(args.createAdmin());
    EXPECT_FALSE(args.changePassword());
    EXPECT_EQ(args.userName(), "Admin");
    EXPECT_EQ(args.password(), "Secret-1");
    EXPECT_EQ(args.logDir(), "logs");
    EXPECT_EQ(args.webRootDir(), "web");
    EXPECT_EQ(args.testDataFillerConfig(), "fill.json");
    EXPECT_FALSE(args.toString().contains("Secret-1")) << args.toString().toStdString();
    EXPECT_TRUE(args.toString().contains("m_passwordLength=8")) << args.toString().toStdString();
}

TEST(CommandLineArgsTest, HelpDescriptionEndsWithTheChangePasswordExample)
{
    const QString text = CommandLineArgs::helpDescription(QStringLiteral("./halvet_server"));
    EXPECT_TRUE(
        text.startsWith("\r\nThe Halvet Server is the server-side part of Halvet Corporate Messenger"));
    EXPECT_TRUE(text.endsWith("\r\n\r\nExample (change the password of an existing user):\r\n"
                              "  ./halvet_server --listen 127.0.0.1:7777 --change-password --username admin "
                              "--password tibrok"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("  ./halvet_server --listen 127.0.0.1:7777 --storage-dir ./storage"));
}

// An engine over the storage cache on a fresh database, as the server runs it.
class OneShotCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString path = m_dir.filePath(HalvetServerApp::databaseFileName());
        m_engine = std::make_unique<engine_impl::EngineImpl>(
            StorageCache::create(new storage_impl::StorageImpl(path)));
    }

    CommandLineArgsHandler::Outcome run(const QStringList& arguments)
    {
        const CommandLineArgs args(QStringList { "halvet_server", "--listen", "127.0.0.1:1" } + arguments);
        return CommandLineArgsHandler(args).execute(m_engine.get());
    }

    UserEngine* users() { return m_engine->userEngine(); }
    UserSessionSnapshotEngine* snapshots() { return m_engine->userSessionSnapshotEngine(); }

    // A saved Web session of the user, as a restart would restore it.
    void saveWebSession(const QByteArray& sessionId, const QString& userName)
    {
        snapshots()->saveUserSessionSnapshot(UserSessionSnapshot(sessionId,
            users()->userByUserName(userName).userId(),
            UserSessionSnapshotProperties(ClientType::Web, QString(), QString(), QByteArray(), false), 1000));
    }
    // The ids of the saved sessions, sorted.
    QList<QByteArray> savedSessionIds()
    {
        QList<QByteArray> ids;
        for (const UserSessionSnapshot& snapshot : snapshots()->takeAllUserSessionSnapshots())
            ids.append(snapshot.userSessionId());
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<Engine> m_engine;
};

using Outcome = CommandLineArgsHandler::Outcome;

TEST_F(OneShotCommandTest, NothingAskedIsDone)
{
    EXPECT_EQ(run({}), Outcome::Done);
    EXPECT_TRUE(users()->allUsers().isEmpty());
}

TEST_F(OneShotCommandTest, CreateAdminStoresTheNormalisedName)
{
    LogCapture log;
    ASSERT_EQ(run({ "--create-admin", "--username", "Admin", "--password", "Secret-1" }), Outcome::Done);

    const User user = users()->userByUserName("admin");
    ASSERT_FALSE(user.isNull());
    EXPECT_TRUE(users()->userByUserName("Admin").isNull()) << "the raw name must not be stored";
    EXPECT_TRUE(user.isAdmin());
    EXPECT_EQ(user.status(), UserStatus::Active);
    EXPECT_EQ(user.properties().nickname(), "Administrator admin");
    // Stored salted, never in the old unsalted form.
    EXPECT_TRUE(PasswordHash::isSalted(user.passwordHash())) << user.passwordHash().toStdString();
    EXPECT_TRUE(PasswordHash::verify("Secret-1", user.passwordHash()).accepted);
    EXPECT_FALSE(PasswordHash::verify("Secret-2", user.passwordHash()).accepted);
    EXPECT_EQ(user.createdUtcMillis(), user.lastModifiedUtcMillis());
    EXPECT_TRUE(log.texts(QtInfoMsg).contains(R"("Admin account created. Username: admin")"));
}

TEST_F(OneShotCommandTest, CreateAdminWithATakenNameIsSkippedAndCreatesNothing)
{
    ASSERT_EQ(run({ "--create-admin", "--username", "admin", "--password", "Secret-1" }), Outcome::Done);
    const User first = users()->userByUserName("admin");

    LogCapture log;
    EXPECT_EQ(run({ "--create-admin", "--username", "ADMIN", "--password", "Other-2" }), Outcome::Skipped);
    EXPECT_EQ(users()->allUsers().size(), 1);
    EXPECT_EQ(users()->userByUserName("admin").passwordHash(), first.passwordHash());
    EXPECT_EQ(log.texts(QtWarningMsg),
        QStringList {
            R"("Failed to create user with admin rights. The \"ADMIN\" username is already taken")" });
}

TEST_F(OneShotCommandTest, RefusedInputFailsAndCreatesNothing)
{
    struct Case
    {
        QString userName;
        QString password;
    };
    for (const Case& c : { Case { "two words", "Secret-1" }, Case { "admin", "two words" },
             Case { QString(129, QLatin1Char('a')), "Secret-1" } }) {
        LogCapture log;
        EXPECT_EQ(
            run({ "--create-admin", "--username", c.userName, "--password", c.password }), Outcome::Failed)
            << c.userName.toStdString() << " / " << c.password.toStdString();
        ASSERT_EQ(log.texts(QtWarningMsg).size(), 1);
        EXPECT_TRUE(
            log.texts(QtWarningMsg).first().startsWith(R"("Failed to create user with admin rights. )"));
        EXPECT_FALSE(log.texts(QtInfoMsg).join('\n').contains("Admin account created"));
    }
    EXPECT_TRUE(users()->allUsers().isEmpty());
}

TEST_F(OneShotCommandTest, ChangePasswordFindsTheUserInAnyLetterCase)
{
    ASSERT_EQ(run({ "--create-admin", "--username", "admin", "--password", "Secret-1" }), Outcome::Done);
    const User before = users()->userByUserName("admin");

    LogCapture log;
    ASSERT_EQ(run({ "--change-password", "--username", "ADMIN", "--password", "Changed-2" }), Outcome::Done);
    const User after = users()->userByUserName("admin");
    EXPECT_TRUE(PasswordHash::isSalted(after.passwordHash())) << after.passwordHash().toStdString();
    EXPECT_TRUE(PasswordHash::verify("Changed-2", after.passwordHash()).accepted);
    EXPECT_FALSE(PasswordHash::verify("Secret-1", after.passwordHash()).accepted);
    EXPECT_EQ(after.userId(), before.userId());
    EXPECT_EQ(after.isAdmin(), before.isAdmin());
    EXPECT_EQ(after.properties().nickname(), before.properties().nickname());
    EXPECT_EQ(after.createdUtcMillis(), before.createdUtcMillis());
    EXPECT_GE(after.lastModifiedUtcMillis(), before.lastModifiedUtcMillis());
    EXPECT_TRUE(log.texts(QtInfoMsg).contains(R"("Successfully updated password of user: ADMIN")"));
}

// A reset after a stolen password locks the old holder out: none of the
// user's saved sessions comes back; other users keep theirs.
TEST_F(OneShotCommandTest, ChangePasswordEndsOnlyThatUsersSavedSessions)
{
    ASSERT_EQ(run({ "--create-admin", "--username", "admin", "--password", "Secret-1" }), Outcome::Done);
    ASSERT_EQ(run({ "--create-admin", "--username", "other", "--password", "Secret-1" }), Outcome::Done);
    saveWebSession("a1", "admin");
    saveWebSession("a2", "admin");
    saveWebSession("b1", "other");

    ASSERT_EQ(run({ "--change-password", "--username", "Admin", "--password", "Changed-2" }), Outcome::Done);
    EXPECT_EQ(savedSessionIds(), QList<QByteArray> { "b1" });
}

TEST_F(OneShotCommandTest, ChangePasswordFailures)
{
    ASSERT_EQ(run({ "--create-admin", "--username", "admin", "--password", "Secret-1" }), Outcome::Done);
    const QString hash = users()->userByUserName("admin").passwordHash();
    saveWebSession("a1", "admin");
    struct Case
    {
        QString userName;
        QString password;
        QString warning;
    };
    for (const Case& c : { Case { "nobody", "Changed-2", R"("User with username: nobody not found.")" },
             Case { "admin", "two words", R"("Failed to update user password. )" } }) {
        LogCapture log;
        EXPECT_EQ(run({ "--change-password", "--username", c.userName, "--password", c.password }),
            Outcome::Failed);
        ASSERT_EQ(log.texts(QtWarningMsg).size(), 1);
        EXPECT_TRUE(log.texts(QtWarningMsg).first().startsWith(c.warning))
            << log.texts(QtWarningMsg).first().toStdString();
    }
    EXPECT_EQ(users()->userByUserName("admin").passwordHash(), hash);
    // Nothing changed, so nobody's sessions end.
    EXPECT_EQ(savedSessionIds(), QList<QByteArray> { "a1" });
}

// A database whose user counter lags behind its rows (a user written by
// hand, an old tool): the engine refuses the new account because its id is
// taken, and the command must say so instead of reporting an account that
// does not exist.
TEST(OneShotCommandEngineTest, CreateAdminFailsWhenTheEngineKeepsNoAccount)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(HalvetServerApp::databaseFileName());
    {
        storage_impl::StorageImpl storage(path);
        storage.userDao()->insertOrReplaceUser(
            User(1, QStringLiteral("olduser"), User::calculatePasswordHash(QStringLiteral("Old-pass-1")),
                UserStatus::Active, false, UserProperties(), 10, 10));
    }
    engine_impl::EngineImpl engine(StorageCache::create(new storage_impl::StorageImpl(path)));
    const CommandLineArgs args(QStringList { "halvet_server", "--listen", "127.0.0.1:1", "--create-admin",
        "--username", "newadmin", "--password", "Secret-1" });

    LogCapture log;
    EXPECT_EQ(CommandLineArgsHandler(args).execute(&engine), CommandLineArgsHandler::Outcome::Failed);

    EXPECT_TRUE(log.texts(QtCriticalMsg)
                    .contains(R"("Failed to create user with admin rights. The account was not stored.")"))
        << log.texts().join('\n').toStdString();
    EXPECT_FALSE(log.texts().join('\n').contains("Admin account created"));
    const QList<User> users = engine.userEngine()->allUsers().users();
    ASSERT_EQ(users.size(), 1);
    EXPECT_EQ(users.first().userName(), "olduser");
    EXPECT_FALSE(users.first().isAdmin());
}

TEST(EventDispatchTest, AStorageErrorIsLoggedAndTheEventCountsAsNotHandled)
{
    LogCapture log;
    EXPECT_FALSE(HalvetServerApp::deliverCatchingDataLayerErrors(
        []() -> bool { throw DataLayerException("SQLiteDatabase::exec", "disk I/O error"); }));
    EXPECT_EQ(log.texts(QtCriticalMsg),
        QStringList { R"("DataLayerException at SQLiteDatabase::exec - disk I/O error")" });

    EXPECT_TRUE(HalvetServerApp::deliverCatchingDataLayerErrors([] { return true; }));
    EXPECT_THROW(
        HalvetServerApp::deliverCatchingDataLayerErrors([]() -> bool { throw std::logic_error("x"); }),
        std::logic_error);
}

} // namespace
