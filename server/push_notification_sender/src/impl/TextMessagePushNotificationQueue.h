#pragma once

#include "MillisClock.h"
#include "TextMessagePushNotification.h"

#include <QObject>

#include <map>

class Engine;
class EngineEvent;
class QTimer;

namespace push_notification_sender_impl {

class PushNotificationClient;

// Holds each new-message push back for five seconds, so that a push whose
// message the user reads elsewhere meanwhile is never sent. A 500 ms timer
// hands every due push to the client, earliest first, and pushes due at the
// same millisecond newest first. Memory only: what is pending at
// destruction is dropped. Main thread only.
class TextMessagePushNotificationQueue : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 DelayMillis = 5000;
    static constexpr int TimerIntervalMillis = 500;

    // Listens to the engine's events and starts the timer. The engine and the
    // client are not owned and must outlive the queue. An empty clock is the
    // system's UTC clock.
    TextMessagePushNotificationQueue(
        Engine* engine, PushNotificationClient* client, QObject* parent, MillisClock::Source utcSource = {});

    // Stores a copy, due DelayMillis from now.
    void enqueue(const TextMessagePushNotification& notification);
    qsizetype pendingCount() const { return qsizetype(m_pending.size()); }

public slots:
    // Sends and removes every push due at or before now. The push setting is
    // not read again: a push queued while pushes were on still goes out.
    void sendPendingNotifications();
    // On updated messages, drops the pushes of each message to the users
    // its read timestamps now hold; every other event is ignored.
    void onEngineEvent(const EngineEvent& event);

private:
    PushNotificationClient* m_client;
    MillisClock m_clock;
    QTimer* m_timer;
    // Due time (UTC milliseconds) to push; within one due time the most
    // recently added comes first.
    std::multimap<qint64, TextMessagePushNotification> m_pending;
};

} // namespace push_notification_sender_impl
