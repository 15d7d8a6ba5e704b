#pragma once

#include "MillisClock.h"
#include "PushNotificationSender.h"

class Engine;

namespace push_notification_sender_impl {

class PushNotificationClient;
class PushTokenManager;
class TextMessagePushNotificationQueue;

// The server's push sender: reads the push setting on every call, sends
// calls, nudges and immediate messages through the client at once and
// queues new-message pushes. Owns the token manager, the client and the
// queue. Main thread only.
class PushNotificationSenderImpl : public PushNotificationSender
{
    Q_OBJECT

public:
    // The engine must outlive the sender. The clock (the system's UTC clock
    // when empty) drives the token renewal and the queue's delay.
    PushNotificationSenderImpl(Engine* engine, const PushServiceSettings& settings, QObject* parent,
        const MillisClock::Source& utcSource = {});

    void sendIncomingCallPushNotification(const IncomingCallPushNotification& notification) override;
    void enqueueTextMessagePushNotification(const TextMessagePushNotification& notification) override;
    void sendTextMessagePushNotification(const TextMessagePushNotification& notification) override;
    void sendNudgePushNotification(const NudgePushNotification& notification) override;

    PushTokenManager* pushTokenManager() const { return m_pushTokenManager; }
    TextMessagePushNotificationQueue* queue() const { return m_queue; }

private:
    bool isEnabled() const;

    Engine* m_engine;
    PushTokenManager* m_pushTokenManager;
    PushNotificationClient* m_client;
    TextMessagePushNotificationQueue* m_queue;
};

} // namespace push_notification_sender_impl
