#pragma once

#include "TextMessagePushNotification.h"

#include <QObject>

// The server's way to mobile devices: it takes the push records built for
// each receiving session and delivers them through the mobile push
// services. The server hands it work and expects nothing back. Main thread
// only.
class PushNotificationSender : public QObject
{
    Q_OBJECT

public:
    explicit PushNotificationSender(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    // Queues a new-message notification for delivery after a short delay
    // (later messages of the room may replace it); does nothing while push
    // notifications are switched off in the server's options.
    virtual void enqueueTextMessagePushNotification(const TextMessagePushNotification& notification) = 0;
};
