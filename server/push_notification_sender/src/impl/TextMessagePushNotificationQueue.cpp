/*
 * Delays each text-message push on a multimap keyed by due time, so that a push can still be
 * withdrawn before it goes out. enqueue stamps entries from the injected clock. The repeating
 * timer started in the constructor drains due entries from the front into the client.
 * onEngineEvent erases the entries whose message a recipient has read. All three work on
 * m_pending.
 */
#include "TextMessagePushNotificationQueue.h"

#include "Engine.h"
#include "EngineEvents.h"
#include "PushNotificationClient.h"
#include "text_message/TextMessage.h"

#include <QTimer>

namespace push_notification_sender_impl {

TextMessagePushNotificationQueue::TextMessagePushNotificationQueue(
    Engine* engine, PushNotificationClient* client, QObject* parent, MillisClock::Source utcSource)
    : QObject(parent)
    , m_client(client)
    , m_clock(MillisClock::Utc, std::move(utcSource))
    , m_timer(new QTimer(this))
{
    connect(engine, &Engine::engineEvent, this, &TextMessagePushNotificationQueue::onEngineEvent);
    connect(m_timer, &QTimer::timeout, this, &TextMessagePushNotificationQueue::sendPendingNotifications);
    // Due entries wait for the next tick, so a push leaves between DelayMillis and DelayMillis
    // plus one interval after enqueue.
    m_timer->setInterval(TimerIntervalMillis);
    m_timer->start();
}

void TextMessagePushNotificationQueue::enqueue(const TextMessagePushNotification& notification)
{
    const qint64 due = m_clock.nowMillis() + DelayMillis;
    // The hint is the first entry of the same due time: the new entry goes
    // in front of it.
    m_pending.emplace_hint(m_pending.lower_bound(due), due, notification);
}

void TextMessagePushNotificationQueue::sendPendingNotifications()
{
    const qint64 now = m_clock.nowMillis();
    // Keys are sorted, so the first entry still in the future ends the scan.
    while (!m_pending.empty() && m_pending.begin()->first <= now) {
        // Out of the queue before it is sent, whatever sending does.
        const TextMessagePushNotification notification = std::move(m_pending.begin()->second);
        m_pending.erase(m_pending.begin());
        m_client->send(notification);
    }
}

void TextMessagePushNotificationQueue::onEngineEvent(const EngineEvent& event)
{
    if (event.type() != EngineEvent::TextMessagesUpdated)
        return;
    const auto& updated = static_cast<const TextMessagesUpdatedEngineEvent&>(event);
    for (const TextMessage& textMessage : updated.textMessages()) {
        const TextMessageReadTimestamps& readers = textMessage.properties().textMessageReadTimestamps();
        // erase returns the following iterator, which keeps the scan going after a removal.
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            if (it->second.textMessageId() == textMessage.textMessageId()
                && readers.contains(it->second.userId()))
                it = m_pending.erase(it);
            else
                ++it;
        }
    }
}

} // namespace push_notification_sender_impl
