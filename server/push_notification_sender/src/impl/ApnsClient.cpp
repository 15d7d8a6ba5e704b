/*
 * Turns the three push records into APNs requests. Each send builds a JSON payload, and post
 * addresses it to the device on the production or sandbox host, adds the APNs headers with an
 * access token from PushTokenManager, and hands it to postJson. Message and nudge pushes show a
 * fixed alert; when the session has an encryption key, they also carry the real title and body in
 * an encrypted member. Call pushes go to the VoIP topic, either as one encrypted object or as
 * plain fields. warnAboutFailedReply logs a failed reply with its error name and its body.
 */
#include "ApnsClient.h"

#include "PushPayloadUtil.h"
#include "PushTokenManager.h"

#include <QMetaEnum>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUuid>

namespace push_notification_sender_impl {

// The bundle topic for alert pushes; the VoIP topic is derived from it.
const QString ApnsClient::ApplicationTopic = QStringLiteral("app.halvet.messenger");

namespace {

// The private members that travel encrypted in "halvet.message".
QJsonObject messagePart(const QString& title, const QString& body, const QString& sound, qint64 userId,
    qint64 roomId, const QByteArray& serverId)
{
    // Message and nudge pushes share these fields; only the sound passed in differs between them.
    return QJsonObject {
        { QStringLiteral("title"), title },
        { QStringLiteral("body"), body },
        { QStringLiteral("sound"), sound },
        { QStringLiteral("userId"), pushIdText(userId) },
        { QStringLiteral("roomId"), pushIdText(roomId) },
        { QStringLiteral("serverId"), pushServerIdText(serverId) },
    };
}

} // namespace

ApnsClient::ApnsClient(
    PushTokenManager* pushTokenManager, const PushServiceSettings& settings, QObject* parent)
    : PushServiceClient(pushTokenManager, settings, parent)
{
}

const QString& ApnsClient::voipTopic()
{
    // Built on first use and kept in m_voipTopic, so every later call returns the same string.
    if (m_voipTopic.isEmpty())
        m_voipTopic = ApplicationTopic + QStringLiteral(".voip");
    return m_voipTopic;
}

void ApnsClient::send(const TextMessagePushNotification& notification)
{
    qDebug() << "Sending push notification for iOS device...";
    // The visible alert is fixed; what the message says reaches only a
    // device that can decrypt it.
    QJsonObject payload {
        { QStringLiteral("aps"),
            QJsonObject {
                { QStringLiteral("alert"),
                    QJsonObject { { QStringLiteral("title"), QStringLiteral("Halvet") },
                        { QStringLiteral("body"), QStringLiteral("You have a new message") } } },
                { QStringLiteral("sound"), QStringLiteral("default") },
                { QStringLiteral("badge"), notification.badge() },
                { QStringLiteral("mutable-content"), 1 },
                { QStringLiteral("category"), QStringLiteral("message") },
            } },
    };
    // Without a key the payload holds only the fixed alert, and the device sees nothing of the
    // message itself.
    if (!notification.encryptionKey().isEmpty()) {
        payload.insert(QStringLiteral("halvet.message"),
            encryptPushPayload(
                messagePart(notification.title(), notification.body(), QStringLiteral("default"),
                    notification.userId(), notification.roomId(), notification.serverId()),
                notification.encryptionKey()));
    }
    // Message and nudge pushes both use the alert push type and the application topic; the
    // production flag chooses the host in post.
    post(QStringLiteral("alert"), ApplicationTopic, notification.deviceToken(), payload,
        notification.isClientSignedByProductionCertificate());
}

void ApnsClient::send(const NudgePushNotification& notification)
{
    qDebug() << "Sending nudge push notification for iOS device...";
    // The nudge differs from a message by its sound file, its category and its text, and it
    // carries no badge.
    QJsonObject payload {
        { QStringLiteral("aps"),
            QJsonObject {
                { QStringLiteral("alert"),
                    QJsonObject { { QStringLiteral("title"), QStringLiteral("Halvet") },
                        { QStringLiteral("body"), QStringLiteral("Someone is calling you") } } },
                { QStringLiteral("sound"), QStringLiteral("nudge.wav") },
                { QStringLiteral("mutable-content"), 1 },
                { QStringLiteral("category"), QStringLiteral("nudge") },
            } },
    };
    if (!notification.encryptionKey().isEmpty()) {
        payload.insert(QStringLiteral("halvet.message"),
            encryptPushPayload(
                messagePart(notification.title(), notification.body(), QStringLiteral("nudge.wav"),
                    notification.userId(), notification.roomId(), notification.serverId()),
                notification.encryptionKey()));
    }
    post(QStringLiteral("alert"), ApplicationTopic, notification.deviceToken(), payload,
        notification.isClientSignedByProductionCertificate());
}

void ApnsClient::send(const IncomingCallPushNotification& notification)
{
    // A call wakes the app through PushKit, which shows nothing itself:
    // there is no "aps" object in either form.
    QJsonObject payload;
    // With a key, all call fields travel in one encrypted object, which holds no caller name.
    // Without a key, they go as separate plain callkit fields, and the caller's name is added only
    // when it is not empty.
    if (!notification.encryptionKey().isEmpty()) {
        const QJsonObject call {
            { QStringLiteral("serverId"), pushServerIdText(notification.serverId()) },
            { QStringLiteral("callId"), pushCallIdText(notification.callId()) },
            { QStringLiteral("callerUserId"), pushIdText(notification.callerUserId()) },
            { QStringLiteral("calleeUserId"), pushIdText(notification.calleeUserId()) },
            { QStringLiteral("roomId"), pushIdText(notification.roomId()) },
        };
        payload.insert(QStringLiteral("halvet.call"), encryptPushPayload(call, notification.encryptionKey()));
    } else {
        payload.insert(QStringLiteral("callkit.messageType"), QStringLiteral("incoming-call"));
        payload.insert(QStringLiteral("callkit.serverId"), pushServerIdText(notification.serverId()));
        payload.insert(QStringLiteral("callkit.callId"), pushCallIdText(notification.callId()));
        payload.insert(QStringLiteral("callkit.callerUserId"), pushIdText(notification.callerUserId()));
        payload.insert(QStringLiteral("callkit.calleeUserId"), pushIdText(notification.calleeUserId()));
        payload.insert(QStringLiteral("callkit.roomId"), pushIdText(notification.roomId()));
        if (!notification.callerUserName().isEmpty())
            payload.insert(QStringLiteral("callkit.callerUserName"), notification.callerUserName());
    }
    // Call pushes use the voip push type with the VoIP topic instead of the application topic.
    post(QStringLiteral("voip"), voipTopic(), notification.deviceToken(), payload,
        notification.isClientSignedByProductionCertificate());
}

void ApnsClient::post(const QString& pushType, const QString& topic, const QString& deviceToken,
    const QJsonObject& payload, bool isClientSignedByProductionCertificate)
{
    // The production flag picks which configured host gets the request; setPath then replaces any
    // path that the setting already holds.
    QUrl url
        = isClientSignedByProductionCertificate ? m_settings.apnsProductionUrl : m_settings.apnsSandboxUrl;
    // The token is the client's text: percent-encoded, so that a "/", "?"
    // or "#" in it stays inside the one path segment. A real token (hex
    // digits) passes unchanged.
    url.setPath(QStringLiteral("/3/device/") + QString::fromLatin1(QUrl::toPercentEncoding(deviceToken)),
        QUrl::TolerantMode);
    QNetworkRequest request(url);
    // APNs accepts requests only over HTTP/2.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, true);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // The token is fetched from PushTokenManager at each request, so a renewed token is used
    // without recreating the client.
    request.setRawHeader(QByteArrayLiteral("authorization"),
        QByteArrayLiteral("bearer ") + m_pushTokenManager->apnsAccessToken());
    // A fresh UUID for each request gives every push its own apns-id.
    request.setRawHeader(
        QByteArrayLiteral("apns-id"), QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1());
    request.setRawHeader(QByteArrayLiteral("apns-push-type"), pushType.toLatin1());
    // An expiration of 0 asks APNs to try once and not to store the push when the device cannot be
    // reached; priority 10 asks for immediate delivery.
    request.setRawHeader(QByteArrayLiteral("apns-expiration"), QByteArrayLiteral("0"));
    request.setRawHeader(QByteArrayLiteral("apns-priority"), QByteArrayLiteral("10"));
    request.setRawHeader(QByteArrayLiteral("apns-topic"), topic.toUtf8());
    postJson(request, payload);
}

void ApnsClient::warnAboutFailedReply(QNetworkReply* reply)
{
    // valueToKey returns null for a code the enum does not name, which is why the log falls back
    // to "UnknownError".
    const char* errorName = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
    qWarning() << "Unable to send push notification to iOS device. " << reply->errorString() << " ( "
               << (errorName ? errorName : "UnknownError") << " )"
               << "\n"
               << QString::fromUtf8(reply->readAll());
}

} // namespace push_notification_sender_impl
