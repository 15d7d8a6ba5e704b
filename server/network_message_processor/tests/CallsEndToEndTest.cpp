// Two users of one room call each other, see each other's camera and talk on
// the intercom through the real server executable: the scripted TLS client
// for the requests and events, the datagram client for the audio over UDP.
#include "Engine.h"
#include "RoomEngine.h"
#include "ServerProcess.h"
#include "ServerTestSupport.h"
#include "UserEngine.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>

#include <gtest/gtest.h>

namespace {

TEST(CallsEndToEnd, TwoUsersCallSeeAndHearEachOther)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString storage = dir.filePath(QStringLiteral("storage"));
    ASSERT_TRUE(QDir().mkpath(storage));
    qint64 roomId = 0;
    QList<qint64> userIds;
    {
        // The holder is scoped so the in-process engine that seeds the storage is gone before the
        // server executable starts on the same storage directory.
        server_test::EngineHolder holder(storage);
        Engine* engine = holder.engine();
        roomId = engine->roomEngine()->nextRoomId();
        QList<UserToRoomRelation> members;
        for (const QString& name : { QStringLiteral("alice"), QStringLiteral("bob") }) {
            const qint64 userId = engine->userEngine()->nextUserId();
            // The password comes from the name: "alice" gives "Alice-pass-1" and "bob" gives
            // "Bob-pass-1".
            const QString password = name.at(0).toUpper() + name.mid(1) + QStringLiteral("-pass-1");
            engine->userEngine()->createUser(User(userId, name, User::calculatePasswordHash(password),
                UserStatus::Active, false, UserProperties(), 1, 1));
            members.append(UserToRoomRelation(userId, roomId, UserToRoomRelationProperties()));
            userIds.append(userId);
        }
        // The room is created once, after the loop, with both users already listed as its members.
        engine->roomEngine()->createRoom(
            Room(roomId, RoomType::Public, QStringLiteral("general"), RoomProperties(), 1, 1),
            UserToRoomRelationSet(members));
    }

    ServerProcess server(dir.path());
    // Port 0 lets the listener take any free port, so the real port has to be read back from the
    // server's output.
    server.start({ QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--storage-dir"),
        storage });
    ASSERT_TRUE(server.waitUntilRunning()) << server.output().toStdString();
    const QRegularExpressionMatch serving
        = QRegularExpression(QStringLiteral("Serving client connections on \"?127\\.0\\.0\\.1:(\\d+)"))
              .match(server.output());
    ASSERT_TRUE(serving.hasMatch()) << server.output().toStdString();
    const QString port = serving.captured(1);
    // Waiting for the datagram socket bound on that same port keeps the script's audio from
    // arriving before the server listens for it.
    ASSERT_TRUE(server.waitForOutput(
        QStringLiteral("Successfully bound to  *:%1 . Waiting for incoming datagrams.").arg(port)))
        << server.output().toStdString();

    // The script receives the host, port, room id, both user ids and the datagram client's test
    // directory.
    const server_test::ProcessRun run = server_test::runProcess(QStringLiteral("python3"),
        { QStringLiteral(HALVET_TEST_DATA_DIR "/calls_e2e.py"), QStringLiteral("127.0.0.1"), port,
            QString::number(roomId), QString::number(userIds[0]), QString::number(userIds[1]),
            QStringLiteral(HALVET_TEST_DATA_DIR "/../../udp_datagram_processor/tests") });
    EXPECT_EQ(run.exitCode, 0) << run.describe() << server.output().toStdString();

    // Exit code 0 after SIGTERM checks that the server shuts down in order once the calls are
    // done.
    server.sendSignal(SIGTERM);
    EXPECT_EQ(server.waitForExit(), 0) << server.output().toStdString();
}

} // namespace
