// The administration requests against the real server executable over TLS,
// one fresh server per scenario, driven by the scripted client as the
// administrator and as plain users; what only the stored data shows is read
// back once the server has ended.
#include "Engine.h"
#include "RoomEngine.h"
#include "ServerProcess.h"
#include "ServerPropertyEngine.h"
#include "ServerTestSupport.h"
#include "TestTimeLimit.h"
#include "UserEngine.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>

#include <gtest/gtest.h>

namespace {

// The "KEY=VALUE" lines a scenario prints.
class AdministrationEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setTestTimeLimit(std::chrono::seconds(180));
        ASSERT_TRUE(m_dir.isValid());
        m_storage = m_dir.filePath(QStringLiteral("storage"));
        ASSERT_TRUE(QDir().mkpath(m_storage));
        server_test::EngineHolder holder(m_storage);
        Engine* engine = holder.engine();
        // A stored certificate: the server does not make one of its own.
        engine->serverPropertyEngine()->setSelfSignedSslCertificateOptions(
            server_test::sharedSelfSignedOptions());
        UserEngine* users = engine->userEngine();
        for (const auto& [name, isAdmin] : { std::pair { QStringLiteral("admin"), true },
                 std::pair { QStringLiteral("bob"), false }, std::pair { QStringLiteral("carl"), false } }) {
            const qint64 userId = users->nextUserId();
            const QString password = name.at(0).toUpper() + name.mid(1) + QStringLiteral("-pass-1");
            users->createUser(User(userId, name, User::calculatePasswordHash(password), UserStatus::Active,
                isAdmin, UserProperties(), 1, 1));
            m_userIds.insert(name, userId);
        }
        UserToRoomRelationProperties moderator;
        moderator.setIsModerator(true);
        const auto member = [&](const QString& name, qint64 roomId, bool isModerator = false) {
            return UserToRoomRelation(
                m_userIds.value(name), roomId, isModerator ? moderator : UserToRoomRelationProperties());
        };
        RoomEngine* rooms = engine->roomEngine();
        m_general = rooms->nextRoomId();
        rooms->createRoom(
            Room(m_general, RoomType::Public, QStringLiteral("general"), RoomProperties(), 1, 1),
            UserToRoomRelationSet({ member(QStringLiteral("admin"), m_general, true),
                member(QStringLiteral("bob"), m_general) }));
        m_quiet = rooms->nextRoomId();
        rooms->createRoom(Room(m_quiet, RoomType::Public, QStringLiteral("quiet"), RoomProperties(), 1, 1),
            UserToRoomRelationSet({ member(QStringLiteral("admin"), m_quiet, true) }));
        rooms->createPrivateRoom(
            m_userIds.value(QStringLiteral("bob")), m_userIds.value(QStringLiteral("carl")));
        m_private = rooms
                        ->privateRoomOfUsers(
                            m_userIds.value(QStringLiteral("bob")), m_userIds.value(QStringLiteral("carl")))
                        .roomId();
    }

    void startServer()
    {
        m_port = freeLoopbackPort();
        ASSERT_NE(m_port, 0);
        m_server = std::make_unique<ServerProcess>(m_dir.path());
        m_server->start({ QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(m_port),
            QStringLiteral("--storage-dir"), m_storage });
        ASSERT_TRUE(m_server->waitUntilRunning()) << m_server->output().toStdString();
    }

    // Runs the scenario against the server; its "KEY=VALUE" lines.
    QMap<QString, QString> runScenario(const QString& scenario, const QStringList& extra = {})
    {
        const server_test::ProcessRun run = server_test::runProcess(QStringLiteral("python3"),
            QStringList { QStringLiteral(HALVET_TEST_DATA_DIR "/admin_e2e.py"), scenario,
                QStringLiteral("127.0.0.1"), QString::number(m_port), QString::number(m_general),
                QString::number(m_quiet), QString::number(m_private) }
                + extra,
            150000);
        EXPECT_EQ(run.exitCode, 0) << run.describe() << m_server->output().toStdString();
        return server_test::reportedValues(run.standardOutput);
    }

    void stopServer()
    {
        m_server->sendSignal(SIGTERM);
        EXPECT_EQ(m_server->waitForExit(), 0) << m_server->output().toStdString();
    }

    QTemporaryDir m_dir;
    QString m_storage;
    QMap<QString, qint64> m_userIds;
    qint64 m_general = 0;
    qint64 m_quiet = 0;
    qint64 m_private = 0;
    quint16 m_port = 0;
    std::unique_ptr<ServerProcess> m_server;
};

TEST_F(AdministrationEndToEnd, ImportNormalisesNamesJoinsRoomsAndTellsExistingSessionsOnce)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    runScenario(QStringLiteral("import"));
    // Each refusal of an existing name is logged: within a second of the
    // first, the connection's log limit counts the next one into its
    // "Left out" line, which repeats the statement's text.
    EXPECT_TRUE(m_server->waitForOutput(QStringLiteral("already exists. Ignored."), 2))
        << m_server->output().toStdString();
    stopServer();
}

TEST_F(AdministrationEndToEnd, RoomsAreClonedJoinedFlaggedAndClearedAsAnswered)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    runScenario(QStringLiteral("rooms"));
    stopServer();
}

TEST_F(AdministrationEndToEnd, OptionsKeepTheirSecretsAndANewCertificateIsServedOnTheSamePort)
{
    // Three pairs made by openssl: one plain, two whose keys share a pass
    // phrase.
    QStringList pems;
    for (int i = 1; i <= 3; ++i) {
        const QString key = m_dir.filePath(QStringLiteral("key%1.pem").arg(i));
        const QString certificate = m_dir.filePath(QStringLiteral("cert%1.pem").arg(i));
        QStringList arguments { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
            QStringLiteral("rsa:2048"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate,
            QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
            QStringLiteral("/CN=halvet-test-%1").arg(i) };
        arguments += i == 1 ? QStringList { QStringLiteral("-nodes") }
                            : QStringList { QStringLiteral("-passout"), QStringLiteral("pass:pass-2") };
        const server_test::ProcessRun made = server_test::runProcess(QStringLiteral("openssl"), arguments);
        ASSERT_EQ(made.exitCode, 0) << made.describe();
        pems << QStringLiteral("key%1=%2").arg(i).arg(key)
             << QStringLiteral("cert%1=%2").arg(i).arg(certificate);
    }
    ASSERT_NO_FATAL_FAILURE(startServer());
    runScenario(QStringLiteral("options"), pems);
    EXPECT_TRUE(m_server->waitForOutput(
        QStringLiteral("SSL certificate loaded successfully from ServerSslOptions"), 2));
    stopServer();

    // The directory password sent once stays when later requests keep it.
    server_test::EngineHolder holder(m_storage);
    const DirectoryServerOptions directory
        = holder.engine()->serverPropertyEngine()->directoryServerOptions();
    EXPECT_EQ(directory.adminDn(), QStringLiteral("cn=admin"));
    EXPECT_EQ(directory.adminPassword(), QStringLiteral("dir-secret"));
    const ServerSslOptions ssl = holder.engine()->serverPropertyEngine()->serverSslOptions();
    EXPECT_FALSE(ssl.isUseCaCertificateForSsl());
    EXPECT_EQ(ssl.caCertificateInPem(), QStringLiteral("not a certificate"));
    EXPECT_EQ(ssl.privateKeyPassword(), QStringLiteral("pass-2"));
}

TEST_F(AdministrationEndToEnd, PermissionLayersPasswordsAndTokens)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    const QMap<QString, QString> values = runScenario(QStringLiteral("permissions"));
    stopServer();

    // Only the second token's hash is kept, without an expiry.
    server_test::EngineHolder holder(m_storage);
    const WebApiAccessTokens tokens = holder.engine()->serverPropertyEngine()->webApiAccessTokens();
    const WebApiAccessToken token
        = tokens.tokenByUserId(values.value(QStringLiteral("token_user")).toLongLong());
    EXPECT_EQ(tokens.size(), 1);
    EXPECT_EQ(QString::fromLatin1(token.tokenHash().toHex()), values.value(QStringLiteral("token_sha1")));
}

TEST_F(AdministrationEndToEnd, SessionsAreListedAndEndedByTheirOwnersAndAdministrators)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    runScenario(QStringLiteral("sessions"));
    stopServer();
}

TEST_F(AdministrationEndToEnd, PropertyChangesAndReactionsReachTheRoom)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    runScenario(QStringLiteral("properties"));
    stopServer();
}

TEST_F(AdministrationEndToEnd, CrashReportsAreListedNewestFirstWithinTheFrameAndDeleted)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    // The folder under the server's own home, as it logs it.
    const QRegularExpressionMatch found
        = QRegularExpression(QStringLiteral("Current Crash Reports directory:  \"([^\"]+)\""))
              .match(m_server->output());
    ASSERT_TRUE(found.hasMatch()) << m_server->output().toStdString();
    const QString folder = found.captured(1);
    ASSERT_TRUE(folder.startsWith(m_dir.path())) << folder.toStdString();
    const QDateTime base = QDateTime::currentDateTimeUtc().addSecs(-3600);
    const QList<std::pair<QString, QByteArray>> files {
        { QStringLiteral("notes.txt"), "not a report" },
        { QStringLiteral("old.log"), "an old log" },
        { QStringLiteral("crash-01-01-2024-10-00-01.log"), "first report" },
        { QStringLiteral("crash-02-01-2024-10-00-02.log"), "second report" },
        { QStringLiteral("crash-03-01-2024-10-00-03.log"), "third report" },
    };
    for (qsizetype i = 0; i < files.size(); ++i) {
        QFile file(folder + QLatin1Char('/') + files.at(i).first);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(files.at(i).second);
        // Written out first: a write flushed at close would stamp it now.
        ASSERT_TRUE(file.flush());
        // Oldest first, a minute apart: the order is the modification time.
        ASSERT_TRUE(file.setFileTime(base.addSecs(60 * i), QFileDevice::FileModificationTime));
    }
    runScenario(QStringLiteral("crash_reports"), { folder });
    stopServer();
}

} // namespace
