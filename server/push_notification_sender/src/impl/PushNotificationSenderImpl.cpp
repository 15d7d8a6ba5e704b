/*
 * Wires the push pipeline together and gates every entry point on the server's push setting.
 * Construction follows the member order: the token manager first because the client needs it, the
 * queue last because it sends through the client. All three are children of this object. Each
 * public method checks the setting, then either sends through the client at once or hands the
 * record to the queue.
 */
#include "PushNotificationSenderImpl.h"

#include "Engine.h"
#include "PushNotificationClient.h"
#include "PushTokenManager.h"
#include "ServerPropertyEngine.h"
#include "TextMessagePushNotificationQueue.h"

namespace push_notification_sender_impl {

PushNotificationSenderImpl::PushNotificationSenderImpl(Engine* engine, const PushServiceSettings& settings,
    QObject* parent, const MillisClock::Source& utcSource)
    : PushNotificationSender(parent)
    , m_engine(engine)
    , m_pushTokenManager(new PushTokenManager(engine, settings, this, utcSource))
    , m_client(new PushNotificationClient(m_pushTokenManager, settings, this))
    , m_queue(new TextMessagePushNotificationQueue(engine, m_client, this, utcSource))
{
}

bool PushNotificationSenderImpl::isEnabled() const
{
    // Read on every call: a server without the stored setting counts as
    // enabled, one whose setting does not parse as disabled.
    return m_engine->serverPropertyEngine()->pushNotificationOptions().isPushNotificationsEnabled();
}

void PushNotificationSenderImpl::sendIncomingCallPushNotification(
    const IncomingCallPushNotification& notification)
{
    // A push asked for while pushes are off is dropped, not kept for later.
    if (isEnabled())
        m_client->send(notification);
}

void PushNotificationSenderImpl::enqueueTextMessagePushNotification(
    const TextMessagePushNotification& notification)
{
    // Only text messages can be delayed. The queue was given the same client, so a queued push
    // goes through the same routing.
    if (isEnabled())
        m_queue->enqueue(notification);
}

void PushNotificationSenderImpl::sendTextMessagePushNotification(
    const TextMessagePushNotification& notification)
{
    if (isEnabled())
        m_client->send(notification);
}

void PushNotificationSenderImpl::sendNudgePushNotification(const NudgePushNotification& notification)
{
    if (isEnabled())
        m_client->send(notification);
}

} // namespace push_notification_sender_impl
