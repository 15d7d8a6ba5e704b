// A new message reaches an iOS device through the whole server: the scripted
// client logs in from iOS with a device token, another user posts, and the
// APNs stand-in (HTTP/2 only) receives the push five seconds later; a
// message read within the delay and one posted while pushes are off send
// nothing.
#include "NetworkMessageProcessor.h"
#include "PushTestSupport.h"
#include "RoomEngine.h"
#include "ServerTestSupport.h"
#include "UserEngine.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

using push_test::PushStandIn;

const QByteArray TokensBody
    = R"({"tokens": {"apns": {"access_token": "A-TOKEN", "expiration_time": 4102444800},
                                           "fcm": {"access_token": "F-TOKEN", "expiration_time": 4102444800}}})";
const QString Apns = QStringLiteral("apns-sandbox");

TEST(PushEndToEnd, AnIosDeviceHearsOfMessagesItHasNotRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    server_test::EngineHolder holder(dir.path());
    Engine* engine = holder.engine();
    engine->serverPropertyEngine()->setSelfSignedSslCertificateOptions(
        server_test::sharedSelfSignedOptions());
    const qint64 roomId = engine->roomEngine()->nextRoomId();
    QList<UserToRoomRelation> members;
    for (const QString& name : { QStringLiteral("alice"), QStringLiteral("bob") }) {
        const qint64 userId = engine->userEngine()->nextUserId();
        const QString password = name.at(0).toUpper() + name.mid(1) + QStringLiteral("-pass-1");
        engine->userEngine()->createUser(User(userId, name, User::calculatePasswordHash(password),
            UserStatus::Active, false, UserProperties(), 1, 1));
        members.append(UserToRoomRelation(userId, roomId, UserToRoomRelationProperties()));
    }
    engine->roomEngine()->createRoom(
        Room(roomId, RoomType::Public, QStringLiteral("general"), RoomProperties(), 1, 1),
        UserToRoomRelationSet(members));

    PushStandIn standIn;
    ASSERT_TRUE(standIn.isReady());
    ASSERT_TRUE(standIn.setTokenReply(200, TokensBody));
    push_test::TrustTestCa trust;

    ServerSettings settings;
    settings.listenHostPort = HostPort(QStringLiteral("127.0.0.1"), 0);
    settings.attachmentsDirPath = dir.filePath(QStringLiteral("attachments"));
    settings.pushServiceSettings = standIn.settings();
    auto server = std::make_unique<HalvetServer>(settings, engine, nullptr);
    auto* processor = new NetworkMessageProcessor(server.get(), server.get());
    QObject::connect(
        server.get(), &HalvetServer::networkMessage, processor, &NetworkMessageProcessor::onNetworkMessage);
    server->restartTcpUdpListeners();
    const QString port = QString::number(server->listeningHostPort().port());
    ASSERT_TRUE(standIn.waitForRequests(QStringLiteral("token"), 1));

    const auto step = [&](const char* name) {
        const server_test::ProcessRun run = server_test::runProcess(QStringLiteral("python3"),
            { QStringLiteral(HALVET_TEST_DATA_DIR "/push_e2e.py"), QStringLiteral("127.0.0.1"), port,
                QString::number(roomId), QString::fromLatin1(name) });
        EXPECT_EQ(run.exitCode, 0) << run.describe();
    };

    // Two messages; the second is read at once.
    QElapsedTimer sincePosting;
    sincePosting.start();
    step("first");
    const qint64 stepMillis = sincePosting.elapsed();
    ASSERT_TRUE(standIn.waitForRequests(Apns, 1));
    // Queued no earlier than the start of the step, sent no earlier than
    // five seconds after that.
    EXPECT_GE(sincePosting.elapsed(), 5000);
    const QJsonObject push = standIn.requests(Apns).at(0);
    EXPECT_EQ(push.value(QLatin1String("path")).toString(), QStringLiteral("/3/device/ios-device-1"));
    EXPECT_EQ(PushStandIn::header(push, QStringLiteral("authorization")), QStringLiteral("bearer A-TOKEN"));
    EXPECT_EQ(PushStandIn::body(push).value(QLatin1String("aps")).toObject().value(QLatin1String("category")),
        QJsonValue(QStringLiteral("message")));
    // The second message's push was due by now plus a timer tick.
    push_test::waitUntil(
        [] { return false; }, int(std::max<qint64>(0, stepMillis + 6000 - sincePosting.elapsed())));
    EXPECT_EQ(standIn.requests(Apns).size(), 1);

    // A message posted while pushes are off sends nothing, not even once
    // they are on again; the next one does.
    engine->serverPropertyEngine()->setPushNotificationOptions(PushNotificationOptions(false));
    step("post");
    engine->serverPropertyEngine()->setPushNotificationOptions(PushNotificationOptions(true));
    step("post");
    ASSERT_TRUE(standIn.waitForRequests(Apns, 2));
    push_test::waitUntil([] { return false; }, 1000);
    EXPECT_EQ(standIn.requests(Apns).size(), 2);
    EXPECT_TRUE(standIn.requests(QStringLiteral("apns-production")).isEmpty());
    EXPECT_TRUE(standIn.requests(QStringLiteral("fcm")).isEmpty());

    server.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
