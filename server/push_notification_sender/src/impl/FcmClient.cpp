/*
 * Builds FCM HTTP v1 send requests for the three push kinds and posts them. Each send overload
 * picks one of two shapes by whether the record carries an encryption key. With a key, the private
 * fields go as one encrypted member of a data-only message. Without one, messages and nudges
 * become a notification the system shows with fixed texts, and calls become readable data. post
 * wraps the message, sets the address and the bearer token as the token manager holds it at that
 * moment, and hands the body to the shared postJson. Failed replies come back through
 * warnAboutFailedReply.
 */
#include "FcmClient.h"

#include "PushPayloadUtil.h"
#include "PushTokenManager.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace push_notification_sender_impl {

// The configured FCM address keeps its scheme, host and port, but post overwrites its path with
// this one.
const QString FcmClient::SendPath = QStringLiteral("/v1/projects/halvet-messenger/messages:send");

namespace {

// Delivery priority for data-only messages, shared by the encrypted messages and the unencrypted
// call data; the notification form sets its own.
const QJsonObject HighPriority { { QStringLiteral("priority"), QStringLiteral("high") } };

// A message whose private part the device decrypts: data only.
QJsonObject encryptedMessage(
    const QString& deviceToken, const QString& member, const QJsonObject& part, const QByteArray& key)
{
    // The data map holds only the one member named by the caller, whose value is the Base64 text
    // from encryptPushPayload.
    return QJsonObject {
        { QStringLiteral("token"), deviceToken },
        { QStringLiteral("data"), QJsonObject { { member, encryptPushPayload(part, key) } } },
        { QStringLiteral("android"), HighPriority },
    };
}

// A message the system shows by itself, with fixed texts.
QJsonObject notificationMessage(
    const QString& deviceToken, const QString& body, const QString& sound, const QString& channelId)
{
    // There is no data map here, so the device gets no ids or sender. It gets only a fixed title,
    // the given body, the sound and the channel.
    return QJsonObject {
        { QStringLiteral("token"), deviceToken },
        { QStringLiteral("android"),
            QJsonObject {
                { QStringLiteral("notification"),
                    QJsonObject {
                        { QStringLiteral("title"), QStringLiteral("Halvet") },
                        { QStringLiteral("body"), body },
                        { QStringLiteral("sound"), sound },
                        { QStringLiteral("channel_id"), channelId },
                    } },
                { QStringLiteral("priority"), QStringLiteral("high") },
            } },
    };
}

// The plaintext the device decrypts for a message or nudge. It holds the ids in the shared text
// forms plus the display texts, sound and channel, so the device can build the notification
// itself.
QJsonObject messagePart(const QString& title, const QString& body, const QString& sound,
    const QString& channelId, qint64 userId, qint64 roomId, const QByteArray& serverId)
{
    return QJsonObject {
        { QStringLiteral("serverId"), pushServerIdText(serverId) },
        { QStringLiteral("userId"), pushIdText(userId) },
        { QStringLiteral("roomId"), pushIdText(roomId) },
        { QStringLiteral("title"), title },
        { QStringLiteral("body"), body },
        { QStringLiteral("sound"), sound },
        { QStringLiteral("channel_id"), channelId },
    };
}

} // namespace

FcmClient::FcmClient(PushTokenManager* pushTokenManager, const PushServiceSettings& settings, QObject* parent)
    : PushServiceClient(pushTokenManager, settings, parent)
{
}

// With a key, the record's own title and body travel encrypted with the default sound and channel;
// without one, only a fixed generic text is shown.
void FcmClient::send(const TextMessagePushNotification& notification)
{
    QJsonObject message;
    // An empty key alone selects the plain form; the device token is used as given in both
    // branches.
    if (!notification.encryptionKey().isEmpty()) {
        message = encryptedMessage(notification.deviceToken(), QStringLiteral("halvet.message"),
            messagePart(notification.title(), notification.body(), QStringLiteral("default"),
                QStringLiteral("default"), notification.userId(), notification.roomId(),
                notification.serverId()),
            notification.encryptionKey());
    } else {
        message = notificationMessage(notification.deviceToken(), QStringLiteral("You have a new message"),
            QStringLiteral("default"), QStringLiteral("default"));
    }
    post(QJsonObject { { QStringLiteral("message"), message } });
}

// Same two shapes as a text message, but with the nudge sound file and channel. In the key-less
// case the fixed text reads as a call.
void FcmClient::send(const NudgePushNotification& notification)
{
    QJsonObject message;
    if (!notification.encryptionKey().isEmpty()) {
        message = encryptedMessage(notification.deviceToken(), QStringLiteral("halvet.message"),
            messagePart(notification.title(), notification.body(), QStringLiteral("nudge.wav"),
                QStringLiteral("nudge"), notification.userId(), notification.roomId(),
                notification.serverId()),
            notification.encryptionKey());
    } else {
        message = notificationMessage(notification.deviceToken(), QStringLiteral("Someone is calling you"),
            QStringLiteral("nudge.wav"), QStringLiteral("nudge"));
    }
    post(QJsonObject { { QStringLiteral("message"), message } });
}

// A call is never a system-shown notification: both branches send data only, so the app on the
// device handles the ring itself.
void FcmClient::send(const IncomingCallPushNotification& notification)
{
    QJsonObject message;
    if (!notification.encryptionKey().isEmpty()) {
        // The encrypted call object carries ids only, with no title or body.
        QJsonObject call {
            { QStringLiteral("serverId"), pushServerIdText(notification.serverId()) },
            { QStringLiteral("callId"), pushCallIdText(notification.callId()) },
            { QStringLiteral("callerUserId"), pushIdText(notification.callerUserId()) },
            { QStringLiteral("calleeUserId"), pushIdText(notification.calleeUserId()) },
            { QStringLiteral("roomId"), pushIdText(notification.roomId()) },
        };
        // An empty caller name is left out instead of sent as an empty member; the plain branch
        // keeps the same rule.
        if (!notification.callerUserName().isEmpty())
            call.insert(QStringLiteral("callerUserName"), notification.callerUserName());
        message = encryptedMessage(
            notification.deviceToken(), QStringLiteral("halvet.call"), call, notification.encryptionKey());
    } else {
        // Without a key the call ids travel readable, each as a flat string value under a common
        // key prefix, since FCM data values must be strings.
        QJsonObject data {
            { QStringLiteral("callkit.messageType"), QStringLiteral("incoming-call") },
            { QStringLiteral("callkit.serverId"), pushServerIdText(notification.serverId()) },
            { QStringLiteral("callkit.callId"), pushCallIdText(notification.callId()) },
            { QStringLiteral("callkit.callerUserId"), pushIdText(notification.callerUserId()) },
            { QStringLiteral("callkit.calleeUserId"), pushIdText(notification.calleeUserId()) },
            { QStringLiteral("callkit.roomId"), pushIdText(notification.roomId()) },
        };
        if (!notification.callerUserName().isEmpty())
            data.insert(QStringLiteral("callkit.callerUserName"), notification.callerUserName());
        message = QJsonObject {
            { QStringLiteral("token"), notification.deviceToken() },
            { QStringLiteral("data"), data },
            { QStringLiteral("android"), HighPriority },
        };
    }
    post(QJsonObject { { QStringLiteral("message"), message } });
}

// The bearer token is read at each post, so the next push uses a token the manager has just
// renewed. While the manager holds a null token, the header carries the bare prefix.
void FcmClient::post(const QJsonObject& object)
{
    QUrl url = m_settings.fcmUrl;
    url.setPath(SendPath);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; UTF-8"));
    request.setRawHeader(QByteArrayLiteral("Authorization"),
        QByteArrayLiteral("Bearer ") + m_pushTokenManager->fcmAccessToken());
    postJson(request, object);
}

// The base class calls this once per failed reply with the body still unread, so reading it here
// puts FCM's error description in the log.
void FcmClient::warnAboutFailedReply(QNetworkReply* reply)
{
    qWarning() << "Cannot send push notification to Android device:" << reply->errorString() << ";"
               << QString::fromUtf8(reply->readAll());
}

} // namespace push_notification_sender_impl
