/*
 * Owns one APNs and one FCM client, both children of this object and sharing the token manager and
 * settings. It forwards each push record to one of them by the record's client type. All three
 * public send overloads go through the one route template.
 */
#include "PushNotificationClient.h"

#include "ApnsClient.h"
#include "FcmClient.h"

namespace push_notification_sender_impl {

PushNotificationClient::PushNotificationClient(
    PushTokenManager* pushTokenManager, const PushServiceSettings& settings, QObject* parent)
    : QObject(parent)
    , m_apnsClient(new ApnsClient(pushTokenManager, settings, this))
    , m_fcmClient(new FcmClient(pushTokenManager, settings, this))
{
}

// Both clients have a send overload for every record kind, so this template compiles for all
// three.
template <typename Notification> void PushNotificationClient::route(const Notification& notification)
{
    switch (notification.clientType().toInt()) {
    case ClientType::Android:
        m_fcmClient->send(notification);
        break;
    case ClientType::iOS:
        m_apnsClient->send(notification);
        break;
    // Records of any other client type are dropped silently, with no log.
    default:
        break;
    }
}

void PushNotificationClient::send(const TextMessagePushNotification& notification)
{
    route(notification);
}

void PushNotificationClient::send(const NudgePushNotification& notification)
{
    route(notification);
}

void PushNotificationClient::send(const IncomingCallPushNotification& notification)
{
    route(notification);
}

} // namespace push_notification_sender_impl
