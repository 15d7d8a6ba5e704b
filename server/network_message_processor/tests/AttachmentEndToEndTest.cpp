// An upload in chunks, its verification and a download by another member,
// over TLS against the real server executable with the scripted client.
#include "Engine.h"
#include "RoomEngine.h"
#include "ServerProcess.h"
#include "ServerTestSupport.h"
#include "UserEngine.h"
#include "impl/AttachmentFileStorageImpl.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Binds a throwaway listener to port 0 so the system picks a free local port, reads that port
// back, and frees it again when the probe goes out of scope so the server can take it; 0 means the
// probe could not listen, which the test refuses with ASSERT_NE.
quint16 freeAttachmentTestPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// Seeds storage with two active users in one public room, starts the server on that storage and
// runs the scripted client; then checks that the upload with a bad checksum left exactly one
// CRITICAL log line naming the file.
TEST(AttachmentEndToEnd, AMemberDownloadsWhatAnotherUploadedAndAWrongChecksumIsCaught)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString storage = dir.filePath(QStringLiteral("storage"));
    const QString work = dir.filePath(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(storage));
    ASSERT_TRUE(QDir().mkpath(work));
    qint64 roomId = 0;
    {
        // The holder lives in an inner block so that the engine is destroyed before the server
        // process opens the same storage directory.
        server_test::EngineHolder holder(storage);
        UserEngine* users = holder.engine()->userEngine();
        QList<UserToRoomRelation> members;
        roomId = holder.engine()->roomEngine()->nextRoomId();
        for (const QString& name : { QStringLiteral("alice"), QStringLiteral("bob") }) {
            const qint64 userId = users->nextUserId();
            // The password comes from the name; for example "alice" gives "Alice-pass-1".
            const QString password = name.at(0).toUpper() + name.mid(1) + QStringLiteral("-pass-1");
            users->createUser(User(userId, name, User::calculatePasswordHash(password), UserStatus::Active,
                false, UserProperties(), 1, 1));
            members.append(UserToRoomRelation(userId, roomId, UserToRoomRelationProperties()));
        }
        holder.engine()->roomEngine()->createRoom(
            Room(roomId, RoomType::Public, QStringLiteral("general"), RoomProperties(), 1, 1),
            UserToRoomRelationSet(members));
    }
    const quint16 port = freeAttachmentTestPort();
    ASSERT_NE(port, 0);
    ServerProcess server(dir.path());
    server.start({ QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port),
        QStringLiteral("--storage-dir"), storage });
    ASSERT_TRUE(server.waitUntilRunning()) << server.output().toStdString();

    // The script receives the host, the port, the seeded room's id and its own work directory, and
    // its exit code is the verdict on the upload and download it performs.
    const server_test::ProcessRun run = server_test::runProcess(QStringLiteral("python3"),
        { QStringLiteral(HALVET_TEST_DATA_DIR "/attachment_e2e.py"), QStringLiteral("127.0.0.1"),
            QString::number(port), QString::number(roomId), work });
    EXPECT_EQ(run.exitCode, 0) << run.describe() << server.output().toStdString();

    // One critical line for the mismatch, naming the file's path.
    const QRegularExpressionMatch mismatch
        = QRegularExpression(QStringLiteral("mismatch: (\\d+)")).match(QString::fromUtf8(run.standardOutput));
    // The captured digits are read as an attachment id, and the stored file's path is built from
    // it under the storage's attachments folder.
    ASSERT_TRUE(mismatch.hasMatch()) << run.describe();
    const QString path = storage + QStringLiteral("/attachments/")
        + attachment_file_storage_impl::AttachmentFileStorageImpl::relativeFilePath(
            mismatch.captured(1).toLongLong());
    EXPECT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
    const QStringList lines = server.standardError()
                                  .split(QLatin1Char('\n'))
                                  .filter(QStringLiteral("ChecksumVerificationOnServerSideMismatch"));
    ASSERT_EQ(lines.size(), 1) << server.output().toStdString();
    EXPECT_TRUE(lines.first().contains(path)) << lines.first().toStdString();
    EXPECT_TRUE(lines.first().contains(QStringLiteral("CRITICAL"))) << lines.first().toStdString();

    // A clean stop on SIGTERM must end with exit code 0.
    server.sendSignal(SIGTERM);
    EXPECT_EQ(server.waitForExit(), 0) << server.output().toStdString();
}

} // namespace
