#pragma once

#include "IncomingCallPushNotification.h"
#include "NudgePushNotification.h"
#include "PushServiceClient.h"
#include "TextMessagePushNotification.h"

#include <QJsonObject>

namespace push_notification_sender_impl {

// Delivers pushes to iOS devices through APNs: one HTTP/2 POST per record,
// authorised by the token manager's current APNs token, to the production
// or the sandbox endpoint as the device's build requires. Only failures are
// logged; nothing is retried. Main thread only.
class ApnsClient : public PushServiceClient
{
    Q_OBJECT

public:
    // The bundle identifier of the iOS client: the topic of its alerts; its
    // VoIP pushes use it followed by ".voip".
    static const QString ApplicationTopic;

    // The token manager is not owned and must outlive the client.
    ApnsClient(PushTokenManager* pushTokenManager, const PushServiceSettings& settings, QObject* parent);

    void send(const TextMessagePushNotification& notification);
    void send(const NudgePushNotification& notification);
    void send(const IncomingCallPushNotification& notification);

    // Posts one push: `pushType` "alert" or "voip", the topic, the device
    // and the payload, which goes as indented JSON.
    void post(const QString& pushType, const QString& topic, const QString& deviceToken,
        const QJsonObject& payload, bool isClientSignedByProductionCertificate);

protected:
    void warnAboutFailedReply(QNetworkReply* reply) override;

private:
    const QString& voipTopic();

    QString m_voipTopic;
};

} // namespace push_notification_sender_impl
