/*
 * Creates the concrete sender; callers only ever see the abstract slots.
 */
#include "PushNotificationSender.h"

#include "impl/PushNotificationSenderImpl.h"

PushNotificationSender* PushNotificationSender::create(
    Engine* engine, QObject* parent, const PushServiceSettings& settings)
{
    return new push_notification_sender_impl::PushNotificationSenderImpl(engine, settings, parent);
}
