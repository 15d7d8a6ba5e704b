/*
 * The transport both push clients share: one network manager per client, a JSON POST, and handling
 * when the reply ends. Subclasses build the request and call postJson. The finished signal lands
 * in onNetworkReplyFinished, which passes only failed replies to the subclass's warning.
 */
#include "PushServiceClient.h"

#include "SslErrorUtil.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace push_notification_sender_impl {

PushServiceClient::PushServiceClient(
    PushTokenManager* pushTokenManager, const PushServiceSettings& settings, QObject* parent)
    : QObject(parent)
    , m_pushTokenManager(pushTokenManager)
    , m_settings(settings)
    , m_networkAccessManager(new QNetworkAccessManager(this))
{
    // Replies delete themselves once finished, so nothing here keeps or frees them, and the slots
    // use a reply only while its signal is being handled.
    m_networkAccessManager->setAutoDeleteReplies(true);
    m_networkAccessManager->setTransferTimeout(m_settings.transferTimeoutMillis);
}

void PushServiceClient::postJson(const QNetworkRequest& request, const QJsonObject& object)
{
    QNetworkReply* reply
        = m_networkAccessManager->post(request, QJsonDocument(object).toJson(QJsonDocument::Indented));
    // TLS errors are logged but not ignored, so the connection then fails and the reply is
    // reported once more by the warning.
    connect(reply, &QNetworkReply::sslErrors, this, &PushServiceClient::onSslErrors);
    connect(reply, &QNetworkReply::finished, this, &PushServiceClient::onNetworkReplyFinished);
}

void PushServiceClient::onNetworkReplyFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    // A successful reply's body is never read, and success is not logged.
    if (!reply || reply->error() == QNetworkReply::NoError)
        return;
    warnAboutFailedReply(reply);
}

void PushServiceClient::onSslErrors(const QList<QSslError>& errors)
{
    qCritical().noquote() << SslErrorUtil::toString(errors);
}

} // namespace push_notification_sender_impl
