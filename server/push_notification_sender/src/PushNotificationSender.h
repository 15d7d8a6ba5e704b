#pragma once

#include "IncomingCallPushNotification.h"
#include "NudgePushNotification.h"
#include "PushServiceSettings.h"
#include "TextMessagePushNotification.h"

#include <QObject>

class Engine;

// The server's way to mobile devices: it takes the push records built for
// each receiving session and delivers them through the mobile push
// services (APNs for iOS, FCM for Android; other client types go nowhere).
// Every operation first reads the server's push setting and drops the
// record silently while pushes are switched off. The server hands it work
// and expects nothing back. Main thread only.
class PushNotificationSender : public QObject
{
    Q_OBJECT

public:
    explicit PushNotificationSender(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    // The sender the server uses, a child of `parent` (the server object),
    // reaching the services of `settings`. The engine must outlive it.
    static PushNotificationSender* create(
        Engine* engine, QObject* parent, const PushServiceSettings& settings = PushServiceSettings());

public slots:
    // Sends the incoming-call push at once.
    virtual void sendIncomingCallPushNotification(const IncomingCallPushNotification& notification) = 0;
    // Queues a new-message push for delivery five seconds later; it is
    // dropped when, meanwhile, the receiving user is recorded as having read
    // the message.
    virtual void enqueueTextMessagePushNotification(const TextMessagePushNotification& notification) = 0;
    // Sends a text-message push at once, without the delay.
    virtual void sendTextMessagePushNotification(const TextMessagePushNotification& notification) = 0;
    virtual void sendNudgePushNotification(const NudgePushNotification& notification) = 0;
};
