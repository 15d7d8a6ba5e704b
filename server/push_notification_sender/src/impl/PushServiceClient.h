#pragma once

#include "PushServiceSettings.h"

#include <QJsonObject>
#include <QObject>
#include <QSslError>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace push_notification_sender_impl {

class PushTokenManager;

// What the APNs and FCM clients share: the network manager (replies deleted
// once finished, the settings' transfer time-out), the POST of one JSON
// body, and the reply handling: TLS errors logged critical, a failed reply
// logged once by the service's own warning, nothing retried. Main thread
// only.
class PushServiceClient : public QObject
{
    Q_OBJECT

public:
    // The token manager is not owned and must outlive the client.
    PushServiceClient(
        PushTokenManager* pushTokenManager, const PushServiceSettings& settings, QObject* parent);

protected:
    // Posts the object as indented JSON and watches the reply.
    void postJson(const QNetworkRequest& request, const QJsonObject& object);

    // The one warning for a reply that ended with an error (a transport
    // failure or an HTTP error status); its body is still unread.
    virtual void warnAboutFailedReply(QNetworkReply* reply) = 0;

    PushTokenManager* const m_pushTokenManager;
    const PushServiceSettings m_settings;

private slots:
    void onNetworkReplyFinished();
    void onSslErrors(const QList<QSslError>& errors);

private:
    QNetworkAccessManager* m_networkAccessManager;
};

} // namespace push_notification_sender_impl
