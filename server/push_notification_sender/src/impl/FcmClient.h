#pragma once

#include "IncomingCallPushNotification.h"
#include "NudgePushNotification.h"
#include "PushServiceClient.h"
#include "TextMessagePushNotification.h"

#include <QJsonObject>

namespace push_notification_sender_impl {

// Delivers pushes to Android devices through FCM's HTTP v1 send interface:
// one POST per record, authorised by the token manager's current FCM token.
// With a device key every push is data-only and encrypted; without one,
// messages and nudges carry a notification with fixed texts. Only failures
// are logged; nothing is retried. Main thread only.
class FcmClient : public PushServiceClient
{
    Q_OBJECT

public:
    static const QString SendPath;

    // The token manager is not owned and must outlive the client.
    FcmClient(PushTokenManager* pushTokenManager, const PushServiceSettings& settings, QObject* parent);

    void send(const TextMessagePushNotification& notification);
    void send(const NudgePushNotification& notification);
    void send(const IncomingCallPushNotification& notification);

    // Posts {"message": message} as indented JSON.
    void post(const QJsonObject& object);

protected:
    void warnAboutFailedReply(QNetworkReply* reply) override;
};

} // namespace push_notification_sender_impl
