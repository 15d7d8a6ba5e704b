#pragma once

#include "IncomingCallPushNotification.h"
#include "NudgePushNotification.h"
#include "PushServiceSettings.h"
#include "TextMessagePushNotification.h"

#include <QObject>

namespace push_notification_sender_impl {

class ApnsClient;
class FcmClient;
class PushTokenManager;

// Routes each record by its client type: Android to FCM, iOS to APNs, any
// other type nowhere. Main thread only.
class PushNotificationClient : public QObject
{
    Q_OBJECT

public:
    // The token manager is not owned and must outlive the client.
    PushNotificationClient(
        PushTokenManager* pushTokenManager, const PushServiceSettings& settings, QObject* parent);

    // Virtual so that the delayed queue can be watched on its own.
    virtual void send(const TextMessagePushNotification& notification);
    virtual void send(const NudgePushNotification& notification);
    virtual void send(const IncomingCallPushNotification& notification);

private:
    template <typename Notification> void route(const Notification& notification);

    ApnsClient* m_apnsClient;
    FcmClient* m_fcmClient;
};

} // namespace push_notification_sender_impl
