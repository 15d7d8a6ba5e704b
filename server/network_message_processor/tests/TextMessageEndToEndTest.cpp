// Two scripted clients in one room against the real server executable, and
// a third member who catches up later through the synchronisation reads.
#include "Engine.h"
#include "RoomEngine.h"
#include "ServerProcess.h"
#include "ServerTestSupport.h"
#include "UserEngine.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(TextMessageEndToEnd, TwoClientsConverseAndALateMemberCatchesUp)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString storage = dir.filePath(QStringLiteral("storage"));
    ASSERT_TRUE(QDir().mkpath(storage));
    qint64 roomId = 0;
    {
        server_test::EngineHolder holder(storage);
        UserEngine* users = holder.engine()->userEngine();
        QList<UserToRoomRelation> members;
        roomId = holder.engine()->roomEngine()->nextRoomId();
        for (const QString& name :
            { QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("carol") }) {
            const qint64 userId = users->nextUserId();
            const QString password = name.at(0).toUpper() + name.mid(1) + QStringLiteral("-pass-1");
            users->createUser(User(userId, name, User::calculatePasswordHash(password), UserStatus::Active,
                false, UserProperties(), 1, 1));
            members.append(UserToRoomRelation(userId, roomId, UserToRoomRelationProperties()));
        }
        holder.engine()->roomEngine()->createRoom(
            Room(roomId, RoomType::Public, QStringLiteral("general"), RoomProperties(), 1, 1),
            UserToRoomRelationSet(members));
    }
    const quint16 port = freeLoopbackPort();
    ASSERT_NE(port, 0);
    ServerProcess server(dir.path());
    server.start({ QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port),
        QStringLiteral("--storage-dir"), storage });
    ASSERT_TRUE(server.waitUntilRunning()) << server.output().toStdString();

    const server_test::ProcessRun run = server_test::runProcess(QStringLiteral("python3"),
        { QStringLiteral(HALVET_TEST_DATA_DIR "/text_message_e2e.py"), QStringLiteral("127.0.0.1"),
            QString::number(port), QString::number(roomId) });
    EXPECT_EQ(run.exitCode, 0) << run.describe() << server.output().toStdString();

    server.sendSignal(SIGTERM);
    EXPECT_EQ(server.waitForExit(), 0) << server.output().toStdString();
}

} // namespace
