#pragma once

#include "RequestHandlerOf.h"
#include "SendTestEmailRequest.h"
#include "SetPushNotificationEncryptionKeyRequest.h"
#include "SetVoIPDeviceTokenRequest.h"
#include "SmtpClientError.h"

class SmtpClient;

// What mobile sessions tell the server for their pushes, and the test
// e-mail by which an administrator checks the SMTP settings.
namespace network_message_processor_impl {

// Stores the VoIP device token in the requester's own session, when it
// differs. Answers without an error, session or not.
class SetVoIPDeviceTokenRequestHandler
    : public RequestHandlerOf<client_server_protocol::SetVoIPDeviceTokenRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// The same for the key that encrypts the session's push payloads.
class SetPushNotificationEncryptionKeyRequestHandler
    : public RequestHandlerOf<client_server_protocol::SetPushNotificationEncryptionKeyRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Mails a fixed text to the given address through the configured SMTP
// server and answers with the outcome: an empty error text on success, the
// e-mail client's error text otherwise. The client reports every message
// within its deadline, so an answer always comes.
class SendTestEmailRequestHandler : public RequestHandlerOf<client_server_protocol::SendTestEmailRequest>
{
    Q_OBJECT

public:
    using RequestHandlerOf::RequestHandlerOf;

    void start() override;

    // For tests: the mail deadline of the handlers started from now on.
    static void setDeadlineMillis(int deadlineMillis);
    static int deadlineMillis();

private slots:
    void onMailMessageSendingFinished(const QString& mailTag, SmtpClientError error);

private:
    void reply(const QString& errorText);

    SmtpClient* m_smtpClient = nullptr;
    bool m_hasReplied = false;
};

} // namespace network_message_processor_impl
