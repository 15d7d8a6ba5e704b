// A start without the storage cache's snapshot: the indexes are rebuilt on a
// thread of their own while the server answers pings, and a reader that
// waits for them gets its answer once they are in.
#include "QtPrinters.h"
#include "RoomDao.h"
#include "ServerTestSupport.h"
#include "TextMessageDao.h"
#include "TextMessageEngine.h"
#include "UserDao.h"
#include "UserToRoomRelationDao.h"
#include "impl/StorageCacheImpl.h"

#include <QRegularExpression>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

using server_test::ProcessRun;
using server_test::runProcess;
using server_test::waitUntil;

constexpr qint64 kUnreadCount = 40;

// What an earlier run left: user 2 has not read the 40 messages user 1
// wrote in their room.
void writeEarlierRun(const QString& path)
{
    storage_impl::StorageImpl storage(path);
    for (qint64 userId : { 1, 2 }) {
        storage.userDao()->insertOrReplaceUser(User(userId, QStringLiteral("u%1").arg(userId),
            QStringLiteral("h"), UserStatus::Active, false, UserProperties(), 1, 1));
    }
    storage.roomDao()->insertOrReplaceRoom(
        Room(1, RoomType::Public, QStringLiteral("r"), RoomProperties(), 1, 1));
    for (qint64 userId : { 1, 2 }) {
        storage.userToRoomRelationDao()->insertOrReplaceUserToRoomRelation(
            UserToRoomRelation(userId, 1, UserToRoomRelationProperties()));
    }
    for (qint64 id = 1; id <= kUnreadCount; ++id) {
        TextMessageProperties properties;
        TextMessageReadTimestamps readTimestamps;
        readTimestamps.insert(1, id);
        properties.setTextMessageReadTimestamps(readTimestamps);
        storage.textMessageDao()->insertTextMessage(TextMessage(id, 1, 1, 0, TextMessageType::Regular,
            TextMarkupType::TextPlain, QStringLiteral("m"), properties, id, id));
    }
}

TEST(ColdStart, PingsAreAnsweredWhileTheIndexesAreRebuilt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = QDir(dir.path()).filePath(QStringLiteral("halvet_server_database_v9.db"));
    writeEarlierRun(path);

    // The scan is held after its first chunk until the pings are through:
    // a rebuild that kept the main thread would keep them unanswered.
    const auto releaseScan = std::make_shared<std::atomic_bool>(false);
    auto* cache = new storage_cache_impl::StorageCacheImpl(new storage_impl::StorageImpl(path));
    cache->setRebuildScanChunks(4, [releaseScan] {
        while (!*releaseScan) {
            QThread::msleep(5);
        }
    });
    cache->startBackgroundRebuild();
    engine_impl::EngineImpl engine(cache);
    // However the test ends, before the engine's end waits for the scan.
    const auto release = qScopeGuard([&] { *releaseScan = true; });
    engine.serverPropertyEngine()->setSelfSignedSslCertificateOptions(server_test::sharedSelfSignedOptions());
    ServerSettings settings;
    settings.listenHostPort = HostPort(QStringLiteral("127.0.0.1"), 0);
    settings.attachmentsDirPath = QDir(dir.path()).filePath(QStringLiteral("attachments"));
    HalvetServer server(settings, &engine, nullptr);
    new ProtocolResponder(&server);
    server.restartTcpUdpListeners();

    QObject context;
    UnreadTextMessagesSummary summary;
    engine.textMessageEngine()->unreadTextMessagesSummaryWhenReady(
        2, &context, [&](const UnreadTextMessagesSummary& answer) { summary = answer; });

    const ProcessRun run = runProcess(QStringLiteral("python3"),
        { server_test::e2eScript(), QStringLiteral("pings"), QStringLiteral("127.0.0.1"),
            QString::number(server.listeningHostPort().port()) });
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    const QRegularExpressionMatch figures
        = QRegularExpression(QStringLiteral("pings (\\d+) longest_ms (\\d+)"))
              .match(QString::fromUtf8(run.standardOutput));
    ASSERT_TRUE(figures.hasMatch()) << run.describe();
    EXPECT_GT(figures.captured(1).toInt(), 10) << run.describe();
    // A bound against a frozen main thread, not a measure of speed.
    EXPECT_LT(figures.captured(2).toInt(), 3000) << run.describe();
    EXPECT_TRUE(cache->isRebuildingIndexes()) << "the pings came while the scan ran";
    EXPECT_TRUE(summary.isNull()) << "the waiting reader waits for the rebuild";

    *releaseScan = true;
    ASSERT_TRUE(waitUntil([&] { return !summary.isNull(); }));
    EXPECT_EQ(summary.unreadCountInRoom(1), kUnreadCount);
}

} // namespace
