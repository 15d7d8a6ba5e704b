#include "DeviceTokenAndTestEmailRequestHandlers.h"

#include "Engine.h"
#include "HalvetServer.h"
#include "MailAddress.h"
#include "MailMessage.h"
#include "SendTestEmailResponse.h"
#include "ServerPropertyEngine.h"
#include "SmtpClient.h"
#include "SmtpClientConfigFromOptions.h"
#include "UserSession.h"

#include <atomic>

namespace network_message_processor_impl {

using namespace client_server_protocol;

namespace {

std::atomic<int> g_testEmailDeadlineMillis { SmtpClient::DefaultOneMessageDeadlineMillis };

} // namespace

Response* SetVoIPDeviceTokenRequestHandler::handle()
{
    if (UserSession* session = userSession())
        session->setVoIpDeviceToken(m_request.voIPDeviceToken());
    return new SetVoIPDeviceTokenResponse(m_request.requestId(), ResponseError());
}

Response* SetPushNotificationEncryptionKeyRequestHandler::handle()
{
    if (UserSession* session = userSession())
        session->setPushNotificationEncryptionKey(m_request.encryptionKey());
    return new SetPushNotificationEncryptionKeyResponse(m_request.requestId(), ResponseError());
}

void SendTestEmailRequestHandler::setDeadlineMillis(int deadlineMillis)
{
    g_testEmailDeadlineMillis = deadlineMillis;
}

int SendTestEmailRequestHandler::deadlineMillis()
{
    return g_testEmailDeadlineMillis;
}

void SendTestEmailRequestHandler::start()
{
    const SmtpServerOptions options = server()->engine()->serverPropertyEngine()->smtpServerOptions();
    const MailAddress sender(options.senderEmail(), options.senderDisplayName());
    const MailAddress recipient(m_request.recipientEmailAddress(), m_request.recipientEmailAddress());
    const MailMessage message(sender, { recipient }, QStringLiteral("Test Email from Halvet server"),
        QStringLiteral(
            "If you receive this message, it means that SMTP for Halvet server settings are correct."),
        MailBodyFormat::PlainText);

    // A client for one message: its deadline guarantees an outcome even
    // from a server that accepts the connection and never speaks.
    m_smtpClient
        = SmtpClient::createForOneMessage(smtpClientConfigFromOptions(options), this, deadlineMillis());
    connect(m_smtpClient, &SmtpClient::mailMessageSendingFinished, this,
        &SendTestEmailRequestHandler::onMailMessageSendingFinished);
    if (!m_smtpClient->send(message, QString()))
        reply(QStringLiteral("SmtpClient::send failed"));
}

void SendTestEmailRequestHandler::onMailMessageSendingFinished(
    const QString& /*mailTag*/, SmtpClientError error)
{
    reply(error.description());
}

void SendTestEmailRequestHandler::reply(const QString& errorText)
{
    if (m_hasReplied)
        return;
    m_hasReplied = true;
    m_smtpClient->disconnect(this);
    finalize(new SendTestEmailResponse(m_request.requestId(), errorText));
}

} // namespace network_message_processor_impl
