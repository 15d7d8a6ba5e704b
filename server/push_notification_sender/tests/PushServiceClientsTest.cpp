// The requests the APNs and FCM clients send, as the stand-ins receive them:
// HTTP/2 for APNs, the headers in order, the payload of every record kind
// with and without a device key, the private part decrypted as a device
// does, the endpoint by build, the failure lines, and TLS trust.
#include "CaCertificateLoader.h"
#include "LogCapture.h"
#include "PushNotificationSender.h"
#include "PushTestSupport.h"
#include "QtPrinters.h"
#include "TestTrustStore.h"
#include "impl/PushNotificationSenderImpl.h"
#include "impl/PushTokenManager.h"
#include "impl/TextMessagePushNotificationQueue.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <gtest/gtest.h>

using push_notification_sender_impl::PushNotificationSenderImpl;
using push_test::PushStandIn;

namespace {

// A 32-byte device key; the wrong-length test shows that 31 bytes is refused.
const QByteArray Key32(32, '\x42');
// Sixteen bytes; the payloads show it in the 8-4-4-4-12 hex form.
const QByteArray CallId = QByteArray::fromHex("00112233445566778899aabbccddeeff");
// Passed to every record here and expected as "0a0b0c" in every payload.
const QByteArray ServerId = QByteArray::fromHex("0a0b0c");
// The token service's reply; its two access tokens come back as the bearer values in the APNs and
// FCM headers.
const QByteArray TokensBody
    = R"({"tokens": {"apns": {"access_token": "A-TOKEN", "expiration_time": 4102444800},
                                           "fcm": {"access_token": "F-TOKEN", "expiration_time": 4102444800}}})";
// Lower-case hex only, the form the apns-id header must have.
const QRegularExpression UuidForm(
    QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));

// The four record shapes that are sent. AnonymousCall has a five-byte call id, no caller name and
// caller 404; the expected payloads render it with an all-zero UUID and no name member.
enum class Kind
{
    Text,
    Nudge,
    Call,
    AnonymousCall
};

// A parse error counts as a failed expectation and returns an empty object, so a typo in an
// expected literal is reported rather than silently compared.
QJsonObject json(const char* text)
{
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(QByteArray(text), &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return object;
}

// The payload the device gets, with the encrypted member (when there is one)
// as "ENC", and the compact JSON that member decrypts to.
struct Expected
{
    QJsonObject payload;
    QString plain;
};

// Without a key, the visible part carries the message data. With a key, it carries only generic
// text and the encrypted member, and plain holds what that member must decrypt to. plain is
// compared as text, so member order and spacing matter. iOS returns from its own switch; Android
// falls to the second.
Expected expectedFor(Kind kind, bool isAndroid, bool withKey)
{
    if (!isAndroid) {
        switch (kind) {
        case Kind::Text:
            // iOS text and nudge payloads keep the generic alert, sound and category whether or
            // not a key is given; only the message member differs.
            return { json(withKey
                             ? R"({"aps": {"alert": {"title": "Halvet", "body": "You have a new message"},
                                    "sound": "default", "badge": 0, "mutable-content": 1, "category": "message"},
                                    "halvet.message": "ENC"})"
                             : R"({"aps": {"alert": {"title": "Halvet", "body": "You have a new message"},
                                    "sound": "default", "badge": 0, "mutable-content": 1, "category": "message"}})"),
                withKey ? QStringLiteral(R"({"body":"Hi \"there\" ü","roomId":"9","serverId":"0a0b0c",)"
                                         R"("sound":"default","title":"alice","userId":"2"})")
                        : QString() };
        // The nudge has no badge member, unlike the text.
        case Kind::Nudge:
            return { json(withKey
                             ? R"({"aps": {"alert": {"title": "Halvet", "body": "Someone is calling you"},
                                    "sound": "nudge.wav", "mutable-content": 1, "category": "nudge"},
                                    "halvet.message": "ENC"})"
                             : R"({"aps": {"alert": {"title": "Halvet", "body": "Someone is calling you"},
                                    "sound": "nudge.wav", "mutable-content": 1, "category": "nudge"}})"),
                withKey ? QStringLiteral(R"({"body":"alice is calling you","roomId":"9","serverId":"0a0b0c",)"
                                         R"("sound":"nudge.wav","title":"alice","userId":"1"})")
                        : QString() };
        case Kind::Call:
            // On iOS a keyed call payload is only the encrypted member, with no aps part.
            return { json(withKey ? R"({"halvet.call": "ENC"})"
                                  : R"({"callkit.messageType": "incoming-call", "callkit.serverId": "0a0b0c",
                                    "callkit.callId": "00112233-4455-6677-8899-aabbccddeeff",
                                    "callkit.callerUserId": "1", "callkit.calleeUserId": "2",
                                    "callkit.roomId": "9", "callkit.callerUserName": "alice"})"),
                // The caller's name is not in the encrypted call for iOS.
                withKey
                    ? QStringLiteral(R"({"callId":"00112233-4455-6677-8899-aabbccddeeff","calleeUserId":"2",)"
                                     R"("callerUserId":"1","roomId":"9","serverId":"0a0b0c"})")
                    : QString() };
        // The five-byte id sent for this kind shows as the all-zero UUID, and no callerUserName
        // member appears.
        case Kind::AnonymousCall:
            return { json(withKey ? R"({"halvet.call": "ENC"})"
                                  : R"({"callkit.messageType": "incoming-call", "callkit.serverId": "0a0b0c",
                                    "callkit.callId": "00000000-0000-0000-0000-000000000000",
                                    "callkit.callerUserId": "404", "callkit.calleeUserId": "2",
                                    "callkit.roomId": "9"})"),
                withKey
                    ? QStringLiteral(R"({"callId":"00000000-0000-0000-0000-000000000000","calleeUserId":"2",)"
                                     R"("callerUserId":"404","roomId":"9","serverId":"0a0b0c"})")
                    : QString() };
        }
    }
    // Every FCM payload names the device token inside "message" and asks for high priority, keyed
    // or not.
    switch (kind) {
    case Kind::Text:
        return { json(withKey
                         ? R"({"message": {"token": "dev-a", "data": {"halvet.message": "ENC"},
                                "android": {"priority": "high"}}})"
                         : R"({"message": {"token": "dev-a", "android": {"notification": {"title": "Halvet",
                                "body": "You have a new message", "sound": "default", "channel_id": "default"},
                                "priority": "high"}}})"),
            withKey ? QStringLiteral(R"({"body":"Hi \"there\" ü","channel_id":"default","roomId":"9",)"
                                     R"("serverId":"0a0b0c","sound":"default","title":"alice","userId":"2"})")
                    : QString() };
    case Kind::Nudge:
        return { json(withKey
                         ? R"({"message": {"token": "dev-a", "data": {"halvet.message": "ENC"},
                                "android": {"priority": "high"}}})"
                         : R"({"message": {"token": "dev-a", "android": {"notification": {"title": "Halvet",
                                "body": "Someone is calling you", "sound": "nudge.wav", "channel_id": "nudge"},
                                "priority": "high"}}})"),
            withKey
                ? QStringLiteral(R"({"body":"alice is calling you","channel_id":"nudge","roomId":"9",)"
                                 R"("serverId":"0a0b0c","sound":"nudge.wav","title":"alice","userId":"1"})")
                : QString() };
    // Without a key, the call fields go in data, never as a notification.
    case Kind::Call:
        return { json(withKey
                         ? R"({"message": {"token": "dev-a", "data": {"halvet.call": "ENC"},
                                "android": {"priority": "high"}}})"
                         : R"({"message": {"token": "dev-a", "data": {"callkit.messageType": "incoming-call",
                                "callkit.serverId": "0a0b0c", "callkit.callId": "00112233-4455-6677-8899-aabbccddeeff",
                                "callkit.callerUserId": "1", "callkit.calleeUserId": "2", "callkit.roomId": "9",
                                "callkit.callerUserName": "alice"}, "android": {"priority": "high"}}})"),
            // Unlike iOS, the encrypted call for Android names the caller.
            withKey ? QStringLiteral(R"({"callId":"00112233-4455-6677-8899-aabbccddeeff","calleeUserId":"2",)"
                                     R"("callerUserId":"1","callerUserName":"alice","roomId":"9",)"
                                     R"("serverId":"0a0b0c"})")
                    : QString() };
    case Kind::AnonymousCall:
        return { json(withKey
                         ? R"({"message": {"token": "dev-a", "data": {"halvet.call": "ENC"},
                                "android": {"priority": "high"}}})"
                         : R"({"message": {"token": "dev-a", "data": {"callkit.messageType": "incoming-call",
                                "callkit.serverId": "0a0b0c", "callkit.callId": "00000000-0000-0000-0000-000000000000",
                                "callkit.callerUserId": "404", "callkit.calleeUserId": "2", "callkit.roomId": "9"},
                                "android": {"priority": "high"}}})"),
            withKey ? QStringLiteral(R"({"callId":"00000000-0000-0000-0000-000000000000","calleeUserId":"2",)"
                                     R"("callerUserId":"404","roomId":"9","serverId":"0a0b0c"})")
                    : QString() };
    }
    // Reached only for a value outside the enum.
    return {};
}

// Replaces the encrypted member of a received payload by "ENC" and returns
// its text (null when there is none).
QString takeEncrypted(QJsonObject* payload)
{
    // APNs carries the member at the top level and FCM carries it under message.data; each name is
    // tried in both places before the next name.
    for (const QString& member : { QStringLiteral("halvet.message"), QStringLiteral("halvet.call") }) {
        if (payload->contains(member)) {
            const QString text = payload->value(member).toString();
            payload->insert(member, QStringLiteral("ENC"));
            return text;
        }
        // QJsonObject holds values, so the nested objects are edited as copies and written back up
        // the chain.
        QJsonObject message = payload->value(QLatin1String("message")).toObject();
        QJsonObject data = message.value(QLatin1String("data")).toObject();
        // Only the first match is rewritten; a payload carries one of the two members.
        if (data.contains(member)) {
            const QString text = data.value(member).toString();
            data.insert(member, QStringLiteral("ENC"));
            message.insert(QStringLiteral("data"), data);
            payload->insert(QStringLiteral("message"), message);
            return text;
        }
    }
    // Null whenever no encrypted member exists, as for every send without a key.
    return QString();
}

class PushServiceClients : public push_test::EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // The test services must be listening before any send.
        ASSERT_TRUE(m_standIn.isReady());
        // User 1 is the one the nudge names in its title and body.
        addUser(1, QStringLiteral("alice"));
        QCoreApplication::setApplicationVersion(QStringLiteral("2.6.1.25102514"));
    }
    void TearDown() override
    {
        // The sender is deleted before EngineFixture::TearDown, so it never outlives the engine it
        // was created with.
        delete m_sender;
        m_sender = nullptr;
        EngineFixture::TearDown();
    }

    // A sender aimed at the stand-ins, once it holds the tokens they hand
    // out.
    void startSender()
    {
        // The reply is set before the sender exists, so the sender's first token request already
        // gets it.
        ASSERT_TRUE(m_standIn.setTokenReply(200, TokensBody));
        // The header and queue checks need the implementation type; create is expected to return
        // one.
        m_sender = static_cast<PushNotificationSenderImpl*>(
            PushNotificationSender::create(engine(), nullptr, m_standIn.settings()));
        // The header checks expect these exact tokens, so no send starts before both are held.
        ASSERT_TRUE(push_test::waitUntil([&] {
            return m_sender->pushTokenManager()->apnsAccessToken() == "A-TOKEN"
                && m_sender->pushTokenManager()->fcmAccessToken() == "F-TOKEN";
        }));
    }

    // The nudge is built from the engine, naming user 1. The others are constructed directly, and
    // the text body has quotes and a non-ASCII letter to test JSON escaping in both clear and
    // encrypted form.
    void send(Kind kind, ClientType clientType, const QString& token, const QByteArray& key, bool production)
    {
        switch (kind) {
        case Kind::Text:
            m_sender->sendTextMessagePushNotification(
                TextMessagePushNotification(clientType, QStringLiteral("alice"),
                    QStringLiteral("Hi \"there\" ü"), token, 0, ServerId, 2, 9, 77, production, key));
            break;
        case Kind::Nudge:
            m_sender->sendNudgePushNotification(
                NudgePushNotification::build(clientType, engine(), token, ServerId, 1, 9, production, key));
            break;
        case Kind::Call:
            m_sender->sendIncomingCallPushNotification(IncomingCallPushNotification(
                clientType, CallId, ServerId, token, QStringLiteral("alice"), 1, 2, 9, production, key));
            break;
        case Kind::AnonymousCall:
            // Five bytes where the other call sends sixteen, and an empty caller name.
            m_sender->sendIncomingCallPushNotification(IncomingCallPushNotification(
                clientType, QByteArray("short"), ServerId, token, QString(), 404, 2, 9, production, key));
            break;
        }
    }

    PushStandIn m_standIn;
    PushNotificationSenderImpl* m_sender = nullptr;
};

// 4 kinds, 2 platforms, with and without a key, production and sandbox: 32 sends, each checked as
// its own request.
TEST_F(PushServiceClients, EveryRecordKindReachesItsServiceInItsForm)
{
    // Without this object the APNs and FCM requests are refused, as a later test shows.
    push_test::TrustTestCa trust;
    startSender();
    const struct
    {
        Kind kind;
        const char* kindName;
    } kinds[] = { { Kind::Text, "text" }, { Kind::Nudge, "nudge" }, { Kind::Call, "call" },
        { Kind::AnonymousCall, "anonymous call" } };

    QList<QPair<QByteArray, QString>> encrypted;
    QStringList expectedPlain;
    QStringList apnsIds;
    for (const auto& kind : kinds) {
        for (const bool isAndroid : { false, true }) {
            for (const bool withKey : { false, true }) {
                // The production flag changes only the APNs host, so the expected payload is the
                // same for both values.
                for (const bool production : { true, false }) {
                    SCOPED_TRACE(std::string(kind.kindName) + (isAndroid ? " Android" : " iOS")
                        + (withKey ? " with key" : " without key")
                        + (production ? " production" : " sandbox"));
                    // Android goes to FCM whatever the production flag; iOS picks the production
                    // or sandbox host by it.
                    const QString service = isAndroid ? QStringLiteral("fcm")
                        : production                  ? QStringLiteral("apns-production")
                                                      : QStringLiteral("apns-sandbox");
                    // The new request's index is the count before the send.
                    const qsizetype before = m_standIn.requests(service).size();
                    send(kind.kind, isAndroid ? ClientType::Android : ClientType::iOS,
                        QStringLiteral("dev-a"), withKey ? Key32 : QByteArray(), production);
                    ASSERT_TRUE(m_standIn.waitForRequests(service, before + 1));
                    // Each request is the service's JSON record of method, path, headers and body.
                    const QJsonObject request = m_standIn.requests(service).at(before);
                    const QString bodyText = request.value(QLatin1String("body")).toString();
                    // Indented JSON, one member per line.
                    EXPECT_TRUE(bodyText.contains(QStringLiteral("{\n    \""))) << bodyText.toStdString();
                    EXPECT_EQ(request.value(QLatin1String("method")).toString(), QStringLiteral("POST"));

                    if (isAndroid) {
                        EXPECT_EQ(request.value(QLatin1String("path")).toString(),
                            QStringLiteral("/v1/projects/halvet-messenger/messages:send"));
                        // Names and values as written, over HTTP/1.1.
                        const auto headers = PushStandIn::headers(request);
                        // FCM headers are checked by membership, not order.
                        EXPECT_TRUE(headers.contains(
                            { QStringLiteral("Content-Type"), QStringLiteral("application/json; UTF-8") }));
                        EXPECT_TRUE(headers.contains(
                            { QStringLiteral("Authorization"), QStringLiteral("Bearer F-TOKEN") }));
                    } else {
                        // Calls are VoIP pushes, which changes the push type and topic below.
                        const bool isCall = kind.kind == Kind::Call || kind.kind == Kind::AnonymousCall;
                        QList<QPair<QString, QString>> pseudo;
                        QList<QPair<QString, QString>> pushHeaders;
                        // Pseudo-headers and push headers are sorted apart; any other header the
                        // transport adds is ignored.
                        for (const auto& header : PushStandIn::headers(request)) {
                            if (header.first.startsWith(u':'))
                                pseudo.append(header);
                            else if (header.first == QLatin1String("content-type")
                                || header.first == QLatin1String("authorization")
                                || header.first.startsWith(QLatin1String("apns-")))
                                pushHeaders.append(header);
                        }
                        EXPECT_TRUE(pseudo.contains({ QStringLiteral(":method"), QStringLiteral("POST") }));
                        EXPECT_TRUE(
                            pseudo.contains({ QStringLiteral(":path"), QStringLiteral("/3/device/dev-a") }));
                        EXPECT_TRUE(pseudo.contains({ QStringLiteral(":scheme"), QStringLiteral("https") }));
                        // Seven push headers in a fixed order. The apns-id, third, is generated
                        // per request, so it is read from the request and only its form is
                        // checked.
                        ASSERT_EQ(pushHeaders.size(), 7);
                        const QString apnsId = pushHeaders.at(2).second;
                        EXPECT_TRUE(UuidForm.match(apnsId).hasMatch()) << apnsId.toStdString();
                        // Gathered across all 16 iOS sends to check uniqueness at the end.
                        apnsIds.append(apnsId);
                        const QList<QPair<QString, QString>> expectedHeaders {
                            { QStringLiteral("content-type"), QStringLiteral("application/json") },
                            { QStringLiteral("authorization"), QStringLiteral("bearer A-TOKEN") },
                            { QStringLiteral("apns-id"), apnsId },
                            { QStringLiteral("apns-push-type"),
                                isCall ? QStringLiteral("voip") : QStringLiteral("alert") },
                            { QStringLiteral("apns-expiration"), QStringLiteral("0") },
                            { QStringLiteral("apns-priority"), QStringLiteral("10") },
                            { QStringLiteral("apns-topic"),
                                isCall ? QStringLiteral("app.halvet.messenger.voip")
                                       : QStringLiteral("app.halvet.messenger") },
                        };
                        // QList equality checks the order as well as the values.
                        EXPECT_EQ(pushHeaders, expectedHeaders);
                    }

                    QJsonObject payload = PushStandIn::body(request);
                    // Swapping the ciphertext for "ENC" lets the whole payload be compared with
                    // one equality.
                    const QString encryptedText = takeEncrypted(&payload);
                    const Expected expected = expectedFor(kind.kind, isAndroid, withKey);
                    EXPECT_EQ(payload, expected.payload);
                    // encrypted and expectedPlain grow together, so the decrypted list lines up
                    // with expectedPlain by index.
                    if (withKey) {
                        encrypted.append({ Key32, encryptedText });
                        expectedPlain.append(expected.plain);
                    }
                }
            }
        }
    }
    // Decrypted as a device does; a fresh IV every time.
    const QStringList plain = push_test::decryptPushPayloads(encrypted);
    // The 16 keyed sends, decrypted with Key32, must give exactly the expected compact JSON.
    EXPECT_EQ(plain, expectedPlain);
    // Production and sandbox sends of one kind and platform encrypt the same plaintext, so equal
    // ciphertexts would show a reused IV.
    QSet<QString> distinctCiphertexts;
    for (const auto& pair : encrypted)
        distinctCiphertexts.insert(pair.second);
    EXPECT_EQ(distinctCiphertexts.size(), encrypted.size());
    // Every request has an id of its own.
    EXPECT_EQ(QSet<QString>(apnsIds.cbegin(), apnsIds.cend()).size(), apnsIds.size());
    EXPECT_EQ(m_standIn.requests(QStringLiteral("other")).size(), 0);
}

TEST_F(PushServiceClients, AKeyOfTheWrongLengthSendsAnEmptyPrivatePart)
{
    push_test::TrustTestCa trust;
    startSender();
    // One byte short of the 32 the keyed payloads use.
    const QByteArray key31(31, '\x42');
    LogCapture log;
    // A keyed text to iOS and a keyed call to Android, covering both members a key would fill.
    send(Kind::Text, ClientType::iOS, QStringLiteral("dev-a"), key31, true);
    send(Kind::Call, ClientType::Android, QStringLiteral("dev-a"), key31, true);
    ASSERT_TRUE(m_standIn.waitForRequests(QStringLiteral("apns-production"), 1));
    ASSERT_TRUE(m_standIn.waitForRequests(QStringLiteral("fcm"), 1));
    const QJsonObject apns = PushStandIn::body(m_standIn.requests(QStringLiteral("apns-production")).at(0));
    // The encrypted member is still present, as an empty string.
    EXPECT_EQ(apns.value(QLatin1String("halvet.message")), QJsonValue(QString()));
    const QJsonObject fcm = PushStandIn::body(m_standIn.requests(QStringLiteral("fcm")).at(0));
    // On FCM the same holds for a call: the data has only the empty member.
    EXPECT_EQ(fcm.value(QLatin1String("message")).toObject().value(QLatin1String("data")).toObject(),
        json(R"({"halvet.call": ""})"));
    // At least one critical log line per refused encryption.
    EXPECT_GE(log.texts(QtCriticalMsg).size(), 2);
}

// A refusal by either service leaves one warning, in the exact form
// operators search their logs for; nothing is retried.
TEST_F(PushServiceClients, RefusalsLeaveOneWarningEach)
{
    push_test::TrustTestCa trust;
    startSender();
    LogCapture log;
    // Tokens named status400 and status410 make the test services answer with those statuses, as
    // the expected warnings show.
    send(Kind::Text, ClientType::iOS, QStringLiteral("status400"), QByteArray(), true);
    send(Kind::Nudge, ClientType::iOS, QStringLiteral("status410"), QByteArray(), false);
    send(Kind::Text, ClientType::Android, QStringLiteral("status400"), QByteArray(), true);
    ASSERT_TRUE(push_test::waitUntil([&] { return log.texts(QtWarningMsg).size() >= 3; }))
        << log.texts().join(u'\n').toStdString();
    const QStringList warnings = log.texts(QtWarningMsg);
    // The services' ports vary per run, so each expected line takes its port from the settings.
    const PushServiceSettings services = m_standIn.settings();
    // iOS refusals go to apns-production or apns-sandbox by the production flag, so the 410 line
    // carries the sandbox port.
    EXPECT_TRUE(warnings.contains(QStringLiteral("Unable to send push notification to iOS device.  \"Error "
                                                 "transferring https://127.0.0.1:%1/3/device/status400"
                                                 " - server replied: \"  (  ProtocolInvalidOperationError  ) "
                                                 "\n \"{\\\"reason\\\": \\\"BadDeviceToken\\\"}\"")
                                      .arg(services.apnsProductionUrl.port())))
        << warnings.join(u'\n').toStdString();
    EXPECT_TRUE(warnings.contains(QStringLiteral(
        "Unable to send push notification to iOS device.  \"Error transferring "
        "https://127.0.0.1:%1/3/device/status410"
        " - server replied: \"  (  ContentGoneError  ) \n \"{\\\"reason\\\": \\\"Unregistered\\\"}\"")
                                      .arg(services.apnsSandboxUrl.port())))
        << warnings.join(u'\n').toStdString();
    EXPECT_TRUE(warnings.contains(QStringLiteral(
        "Cannot send push notification to Android device: \"Error transferring "
        "https://127.0.0.1:%1/v1/projects/halvet-messenger/messages:send - server replied: Bad Request\" ; "
        "\"{\\\"error\\\": {\\\"code\\\": 400, \\\"message\\\": \\\"BadDeviceToken\\\", \\\"status\\\": "
        "\\\"BadDeviceToken\\\"}}\"")
                                      .arg(services.fcmUrl.port())))
        << warnings.join(u'\n').toStdString();
    // No retry.
    push_test::waitUntil([] { return false; }, 300);
    // One request each after the wait means the refused sends were not retried.
    EXPECT_EQ(m_standIn.requests(QStringLiteral("apns-production")).size(), 1);
    EXPECT_EQ(m_standIn.requests(QStringLiteral("fcm")).size(), 1);
}

// The token service is reached through a certificate nobody here trusts;
// APNs and FCM are refused on the same certificate.
TEST_F(PushServiceClients, OnlyTheTokenRequestOverlooksAnUntrustedCertificate)
{
    // No TrustTestCa object here; the token still arrives through the untrusted certificate.
    ASSERT_TRUE(m_standIn.setTokenReply(200, TokensBody));
    m_sender = static_cast<PushNotificationSenderImpl*>(
        PushNotificationSender::create(engine(), nullptr, m_standIn.settings()));
    // Only the APNs token is awaited; both tokens are in the same reply body.
    ASSERT_TRUE(
        push_test::waitUntil([&] { return m_sender->pushTokenManager()->apnsAccessToken() == "A-TOKEN"; }));
    LogCapture log;
    // Without a trusted CA, both sends end in a warning as well as a critical line.
    send(Kind::Text, ClientType::iOS, QStringLiteral("dev-a"), QByteArray(), true);
    send(Kind::Text, ClientType::Android, QStringLiteral("dev-a"), QByteArray(), true);
    ASSERT_TRUE(push_test::waitUntil([&] { return log.texts(QtWarningMsg).size() >= 2; }))
        << log.texts().join(u'\n').toStdString();
    const QStringList criticals = log.texts(QtCriticalMsg);
    // Exactly one QSslError line per refused connection.
    ASSERT_EQ(criticals.size(), 2) << log.texts().join(u'\n').toStdString();
    for (const QString& line : criticals)
        EXPECT_TRUE(line.startsWith(QStringLiteral("{QSslError[error="))) << line.toStdString();
    // The refused connections never reached the services.
    EXPECT_TRUE(m_standIn.requests(QStringLiteral("apns-production")).isEmpty());
    EXPECT_TRUE(m_standIn.requests(QStringLiteral("fcm")).isEmpty());
}

// The trust the server sets up at start: a CA the operator installed in the
// system store (here a test store, as OpenSSL's overrides name it) is
// trusted by the APNs and FCM clients next to the built-in bundle; with an
// empty system store the bundle is all there is, and the stand-ins' CA is
// not trusted.
TEST_F(PushServiceClients, TheSystemStoresCasAreTrustedAlongsideTheBundle)
{
    // The default SSL configuration is process-wide; the guard puts it back even when an ASSERT
    // ends the test early.
    const QSslConfiguration pristine = QSslConfiguration::defaultConfiguration();
    const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(pristine); });
    // An empty bundle would make the containment checks below prove nothing.
    const QList<QSslCertificate> bundle = CaCertificateLoader::createCaCertificatesFromApplicationBundle();
    ASSERT_FALSE(bundle.isEmpty());
    {
        // The store exists only while the extra CAs are loaded; what loadExtraCaCertificates adds
        // stays in the default configuration after the store is gone.
        TestTrustStore store(push_test::TestCertificates::instance().caCertificates());
        // Loads the store's CAs into the default configuration next to the bundle.
        CaCertificateLoader::loadExtraCaCertificates();
    }
    const QList<QSslCertificate> trusted = QSslConfiguration::defaultConfiguration().caCertificates();
    for (const QSslCertificate& certificate : bundle)
        ASSERT_TRUE(trusted.contains(certificate)) << certificate.subjectDisplayName().toStdString();
    // No TrustTestCa here, so these sends can succeed only through the CAs loaded from the store.
    startSender();
    {
        LogCapture log;
        send(Kind::Text, ClientType::iOS, QStringLiteral("dev-a"), QByteArray(), true);
        send(Kind::Text, ClientType::Android, QStringLiteral("dev-a"), QByteArray(), true);
        ASSERT_TRUE(m_standIn.waitForRequests(QStringLiteral("apns-production"), 1));
        ASSERT_TRUE(m_standIn.waitForRequests(QStringLiteral("fcm"), 1));
        // No critical line means no TLS error on either connection.
        EXPECT_TRUE(log.texts(QtCriticalMsg).isEmpty()) << log.texts().join(u'\n').toStdString();
    }

    // The sender is dropped and the configuration reset, so the second half starts from the bundle
    // alone.
    delete m_sender;
    m_sender = nullptr;
    QSslConfiguration::setDefaultConfiguration(pristine);
    {
        TestTrustStore emptyStore;
        CaCertificateLoader::loadExtraCaCertificates();
    }
    // Reloading from an empty store still keeps the bundle.
    const QList<QSslCertificate> bundleOnly = QSslConfiguration::defaultConfiguration().caCertificates();
    for (const QSslCertificate& certificate : bundle)
        ASSERT_TRUE(bundleOnly.contains(certificate)) << certificate.subjectDisplayName().toStdString();
    // A fresh sender, created after the reload.
    startSender();
    LogCapture log;
    // New device tokens, so any request from these sends could be told apart from the earlier
    // ones.
    send(Kind::Text, ClientType::iOS, QStringLiteral("dev-b"), QByteArray(), true);
    send(Kind::Text, ClientType::Android, QStringLiteral("dev-b"), QByteArray(), true);
    ASSERT_TRUE(push_test::waitUntil([&] { return log.texts(QtWarningMsg).size() >= 2; }))
        << log.texts().join(u'\n').toStdString();
    // Still one request each: the dev-b sends were refused, and the lists still hold the dev-a
    // requests from before.
    EXPECT_EQ(m_standIn.requests(QStringLiteral("apns-production")).size(), 1);
    EXPECT_EQ(m_standIn.requests(QStringLiteral("fcm")).size(), 1);
}

// A push queued while pushes were on goes out after a switch-off; the queue
// routes by client type like the immediate sends.
TEST_F(PushServiceClients, AQueuedPushOutlivesASwitchOff)
{
    push_test::TrustTestCa trust;
    ASSERT_TRUE(m_standIn.setTokenReply(200, TokensBody));
    // Captured by reference by the clock below, so changing now moves the queue's clock without
    // waiting.
    qint64 now = 1700000000000;
    // Built directly rather than through create, to inject that clock.
    m_sender
        = new PushNotificationSenderImpl(engine(), m_standIn.settings(), nullptr, [&now] { return now; });
    ASSERT_TRUE(
        push_test::waitUntil([&] { return m_sender->pushTokenManager()->fcmAccessToken() == "F-TOKEN"; }));
    // Web is queued too; enqueue filters nothing while pushes are on.
    for (const ClientType type : { ClientType::iOS, ClientType::Android, ClientType::Web }) {
        m_sender->enqueueTextMessagePushNotification(TextMessagePushNotification(type, QStringLiteral("t"),
            QStringLiteral("b"), QStringLiteral("queued"), 0, ServerId, 2, 9, 77, true, {}));
    }
    EXPECT_EQ(m_sender->queue()->pendingCount(), 3);
    // Switched off while all three are still pending.
    setPushesEnabled(false);
    // Exactly DelayMillis: entries stamped at 1700000000000 are due at 1700000005000, which equals
    // the new now, and the <= check sends them.
    now += 5000;
    // Called by hand instead of waiting for the 500 ms timer.
    m_sender->queue()->sendPendingNotifications();
    // All three leave the queue, Web included, though only iOS and Android reach a service.
    EXPECT_EQ(m_sender->queue()->pendingCount(), 0);
    ASSERT_TRUE(m_standIn.waitForRequests(QStringLiteral("apns-production"), 1));
    ASSERT_TRUE(m_standIn.waitForRequests(QStringLiteral("fcm"), 1));
    // The iOS push went to production APNs, because its production flag is true, with the queued
    // token in the path.
    EXPECT_EQ(
        m_standIn.requests(QStringLiteral("apns-production")).at(0).value(QLatin1String("path")).toString(),
        QStringLiteral("/3/device/queued"));
}

// Only Android and iOS records go anywhere; the setting is read on every
// call.
TEST_F(PushServiceClients, OtherClientTypesAndSwitchedOffPushesSendNothing)
{
    push_test::TrustTestCa trust;
    startSender();
    // Fifteen sends, five client types by three kinds, none of which may reach a service.
    for (const ClientType type : { ClientType::Unknown, ClientType::Windows, ClientType::MacOS,
             ClientType::LinuxDesktop, ClientType::Web }) {
        for (const Kind kind : { Kind::Text, Kind::Nudge, Kind::Call })
            send(kind, type, QStringLiteral("dev-other"), QByteArray(), true);
    }
    // From here, iOS and Android sends are dropped as well.
    setPushesEnabled(false);
    for (const ClientType type : { ClientType::Android, ClientType::iOS }) {
        for (const Kind kind : { Kind::Text, Kind::Nudge, Kind::Call })
            send(kind, type, QStringLiteral("dev-off"), QByteArray(), true);
        // Queueing while off stores nothing, as the count below checks.
        m_sender->enqueueTextMessagePushNotification(TextMessagePushNotification(type, QStringLiteral("t"),
            QStringLiteral("b"), QStringLiteral("dev-off"), 0, ServerId, 2, 9, 77, true, {}));
    }
    EXPECT_EQ(m_sender->queue()->pendingCount(), 0);
    // Back on: the next sends go out at once.
    setPushesEnabled(true);
    send(Kind::Text, ClientType::iOS, QStringLiteral("dev-on"), QByteArray(), true);
    send(Kind::Text, ClientType::Android, QStringLiteral("dev-on"), QByteArray(), true);
    ASSERT_TRUE(m_standIn.waitForRequests(QStringLiteral("apns-production"), 1));
    ASSERT_TRUE(m_standIn.waitForRequests(QStringLiteral("fcm"), 1));
    // Anything sent before would have been posted first; give it time all
    // the same.
    push_test::waitUntil([] { return false; }, 300);
    // APNs requests come first, then FCM, so index 0 is the iOS push and index 1 the Android one.
    const QList<QJsonObject> pushes
        = m_standIn.requests(QStringLiteral("apns-production")) + m_standIn.requests(QStringLiteral("fcm"));
    // Two in all: none of the 15 other-type sends or the 8 switched-off records were posted.
    ASSERT_EQ(pushes.size(), 2);
    // The path carries the device token, so only the dev-on send can match.
    EXPECT_EQ(pushes.at(0).value(QLatin1String("path")).toString(), QStringLiteral("/3/device/dev-on"));
    EXPECT_EQ(PushStandIn::body(pushes.at(1))
                  .value(QLatin1String("message"))
                  .toObject()
                  .value(QLatin1String("token")),
        QJsonValue(QStringLiteral("dev-on")));
}

} // namespace
