// The real server executable started by the test on a free loopback port,
// with a database prepared beforehand, driven over TLS by the scripted
// client: handshake, login, session join, health and the refusals.
#include "Engine.h"
#include "ServerProcess.h"
#include "TestTimeLimit.h"
#include "ServerTestSupport.h"
#include "UserEngine.h"

#include <QTcpServer>
#include <QTemporaryDir>

#include <csignal>
#include <iostream>

#include <gtest/gtest.h>

namespace {

const QString AdminName = QStringLiteral("admin");
const QString AdminPassword = QStringLiteral("Admin-pass-1");

// A port nobody listens on now; the server binds it right after.
quint16 freeProcessTestPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

class ServerProcessEndToEnd : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir();
        ASSERT_TRUE(s_dir->isValid());
        const QString storage = s_dir->filePath(QStringLiteral("storage"));
        ASSERT_TRUE(QDir().mkpath(storage));
        {
            // The users the administrator's command does not make.
            server_test::EngineHolder holder(storage);
            UserEngine* users = holder.engine()->userEngine();
            users->createUser(User(users->nextUserId(), QStringLiteral("bob"),
                                   User::calculatePasswordHash(QStringLiteral("Bob-pass-1")), UserStatus::Active,
                                   false, UserProperties(), 1, 1));
            users->createUser(User(users->nextUserId(), QStringLiteral("carl"),
                                   User::calculatePasswordHash(QStringLiteral("Carl-pass-1")),
                                   UserStatus::Suspended, false, UserProperties(), 1, 1));
        }
        s_port = freeProcessTestPort();
        ASSERT_NE(s_port, 0);
        s_server = new ServerProcess(s_dir->path());
        s_server->start({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(s_port),
                         QStringLiteral("--storage-dir"), storage, QStringLiteral("--create-admin"),
                         QStringLiteral("--username"), AdminName, QStringLiteral("--password"), AdminPassword});
        ASSERT_TRUE(s_server->waitUntilRunning()) << s_server->output().toStdString();
    }
    static void TearDownTestSuite()
    {
        if (s_server && s_server->isRunning()) {
            s_server->sendSignal(SIGTERM);
            EXPECT_EQ(s_server->waitForExit(), 0) << s_server->output().toStdString();
        }
        delete s_server;
        s_server = nullptr;
        delete s_dir;
        s_dir = nullptr;
    }

    static server_test::ProcessRun runScenario(const QString& scenario, quint16 port = 0,
                                               const QStringList& extra = {})
    {
        return server_test::runProcess(
            QStringLiteral("python3"),
            QStringList{QStringLiteral(HALVET_TEST_DATA_DIR "/processor_e2e.py"), scenario, QStringLiteral("127.0.0.1"),
                        QString::number(port ? port : s_port), AdminName, AdminPassword}
                + extra);
    }

    std::string serverLog() const { return s_server ? s_server->output().toStdString() : std::string(); }

    static QTemporaryDir* s_dir;
    static ServerProcess* s_server;
    static quint16 s_port;
};

QTemporaryDir* ServerProcessEndToEnd::s_dir = nullptr;
ServerProcess* ServerProcessEndToEnd::s_server = nullptr;
quint16 ServerProcessEndToEnd::s_port = 0;

TEST_F(ServerProcessEndToEnd, HandshakeAcceptsVersion21AndNamesTheRangeForOthers)
{
    const server_test::ProcessRun run = runScenario(QStringLiteral("handshake"));
    EXPECT_EQ(run.exitCode, 0) << run.describe() << serverLog();
}

TEST_F(ServerProcessEndToEnd, LoginWithPasswordOrStoredHashAndItsRefusals)
{
    const server_test::ProcessRun run = runScenario(QStringLiteral("login"));
    EXPECT_EQ(run.exitCode, 0) << run.describe() << serverLog();
}

TEST_F(ServerProcessEndToEnd, SessionJoinHealthAndRefusalsOfAUser)
{
    const server_test::ProcessRun run = runScenario(QStringLiteral("session"));
    EXPECT_EQ(run.exitCode, 0) << run.describe() << serverLog();
    // The refusal of the plain user's health request is logged with its
    // operation, user and reason.
    EXPECT_TRUE(s_server->waitForOutput(QStringLiteral(
        "Permission denied, operation 'ServerHealthRequest', user 'bob', denial reason: 'Admin rights required'")))
        << serverLog();
}

TEST_F(ServerProcessEndToEnd, AnAdministratorSetsUpUsersAndARoomInWhichTheyTalk)
{
    setTestTimeLimit(std::chrono::seconds(120));
    const server_test::ProcessRun run = runScenario(QStringLiteral("messenger"));
    ASSERT_EQ(run.exitCode, 0) << run.describe() << serverLog();
    // How long the logout took to close the connection, for the reader.
    std::cout << run.standardOutput.toStdString();
    EXPECT_TRUE(s_server->waitForOutput(QStringLiteral("Room Deleted, room ID: "))) << serverLog();
}

// A server of its own: its memory is measured, so the sanitizer's
// quarantine of freed blocks is kept small and does not hide a leak as
// growth, nor pass for one.
TEST(ServerProcessMemory, PresenceRequestsForUnknownIdsLeaveTheResidentMemoryFlat)
{
    setTestTimeLimit(std::chrono::seconds(120));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString storage = dir.filePath(QStringLiteral("storage"));
    ASSERT_TRUE(QDir().mkpath(storage));
    const quint16 port = freeProcessTestPort();
    ASSERT_NE(port, 0);
    const QByteArray asanOptions = qgetenv("ASAN_OPTIONS");
    qputenv("ASAN_OPTIONS", asanOptions + (asanOptions.isEmpty() ? "" : ":") + "quarantine_size_mb=1");
    ServerProcess server(dir.path());
    server.start({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--storage-dir"),
                  storage, QStringLiteral("--create-admin"), QStringLiteral("--username"), AdminName,
                  QStringLiteral("--password"), AdminPassword});
    qputenv("ASAN_OPTIONS", asanOptions);
    ASSERT_TRUE(server.waitUntilRunning()) << server.output().toStdString();

    const server_test::ProcessRun run = ServerProcessEndToEnd::runScenario(
        QStringLiteral("presence_flood"), port, {QString::number(server.processId())});
    EXPECT_EQ(run.exitCode, 0) << run.describe();
    std::cout << run.standardOutput.toStdString();
    server.sendSignal(SIGTERM);
    EXPECT_EQ(server.waitForExit(), 0) << server.output().toStdString();
}

// A server of its own for clients that misbehave: what they do must cost
// little and leave others unaffected. Guessing counts per address too, which
// would slow the other suite's sign-ins from the same loopback address.
class ServerProcessHostileClients : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir();
        ASSERT_TRUE(s_dir->isValid());
        const QString storage = s_dir->filePath(QStringLiteral("storage"));
        ASSERT_TRUE(QDir().mkpath(storage));
        {
            server_test::EngineHolder holder(storage);
            UserEngine* users = holder.engine()->userEngine();
            users->createUser(User(users->nextUserId(), QStringLiteral("bob"),
                User::calculatePasswordHash(QStringLiteral("Bob-pass-1")), UserStatus::Active, false,
                UserProperties(), 1, 1));
        }
        s_port = freeProcessTestPort();
        ASSERT_NE(s_port, 0);
        s_server = new ServerProcess(s_dir->path());
        s_server->start({ QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(s_port),
            QStringLiteral("--storage-dir"), storage, QStringLiteral("--create-admin"),
            QStringLiteral("--username"), AdminName, QStringLiteral("--password"), AdminPassword });
        ASSERT_TRUE(s_server->waitUntilRunning()) << s_server->output().toStdString();
    }
    static void TearDownTestSuite()
    {
        if (s_server && s_server->isRunning()) {
            s_server->sendSignal(SIGTERM);
            EXPECT_EQ(s_server->waitForExit(), 0) << s_server->output().toStdString();
        }
        delete s_server;
        s_server = nullptr;
        delete s_dir;
        s_dir = nullptr;
    }

protected:
    static server_test::ProcessRun run(const QString& scenario)
    {
        return ServerProcessEndToEnd::runScenario(scenario, s_port);
    }
    std::string serverLog() const { return s_server->output().toStdString(); }

    static QTemporaryDir* s_dir;
    static ServerProcess* s_server;
    static quint16 s_port;
};

QTemporaryDir* ServerProcessHostileClients::s_dir = nullptr;
ServerProcess* ServerProcessHostileClients::s_server = nullptr;
quint16 ServerProcessHostileClients::s_port = 0;

TEST_F(ServerProcessHostileClients, GuessingIsAnsweredLaterAndLaterWhileOthersSignInAtOnce)
{
    setTestTimeLimit(std::chrono::seconds(120));
    const server_test::ProcessRun guessing = run(QStringLiteral("guessing"));
    EXPECT_EQ(guessing.exitCode, 0) << guessing.describe() << serverLog();
    std::cout << guessing.standardOutput.toStdString();
}

TEST_F(ServerProcessHostileClients, AFloodOfBadFramesLeavesTheLogBoundedAndTheConnectionServing)
{
    setTestTimeLimit(std::chrono::seconds(120));
    const QString line = QStringLiteral("Cannot create NetworkMessage from DataFrame.");
    const qsizetype before = s_server->output().size();
    const server_test::ProcessRun flood = run(QStringLiteral("bad_frames"));
    ASSERT_EQ(flood.exitCode, 0) << flood.describe() << serverLog();
    // What was held back is counted once the connection has gone.
    ASSERT_TRUE(s_server->waitForOutput(QStringLiteral("Left out "))) << serverLog();
    const QString logged = s_server->output().mid(before);
    // 20,000 frames, a few seconds at most: one line of each kind a second
    // and a count, instead of three lines a frame.
    EXPECT_LT(logged.count(line), 60) << logged.left(4000).toStdString();
    EXPECT_LT(logged.size(), 100000) << logged.left(4000).toStdString();
    std::cout << "log of the flood: " << logged.size() << " characters, " << logged.count(line) << " lines \""
              << line.toStdString() << "\"\n";
}

TEST_F(ServerProcessHostileClients, ATlsCloseNotifyEndsTheConnectionAtOnce)
{
    const server_test::ProcessRun closing = run(QStringLiteral("close_notify"));
    EXPECT_EQ(closing.exitCode, 0) << closing.describe() << serverLog();
    std::cout << closing.standardOutput.toStdString();
}

} // namespace
