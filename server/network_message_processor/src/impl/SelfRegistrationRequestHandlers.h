#pragma once

#include "CheckEmailAddressVerificationCodeRequest.h"
#include "IsUserNameAvailableRequest.h"
#include "RequestHandlerOf.h"
#include "SendEmailAddressVerificationCodeError.h"
#include "SendEmailAddressVerificationCodeRequest.h"
#include "SmtpClientError.h"
#include "UserSelfRegistrationRequest.h"
#include "UserSelfRegistrationRequirementsRequest.h"

#include <QPointer>

class SmtpClient;

// How a person without an account creates one, when the administrator
// allows it. All five requests are login-free; every reply carries NoError
// and the outcome in a field of its own.
namespace network_message_processor_impl {

class EmailAddressVerificationDataPool;

// Whether self-registration is on and whether it needs a mailed code.
class UserSelfRegistrationRequirementsRequestHandler
    : public RequestHandlerOf<client_server_protocol::UserSelfRegistrationRequirementsRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// True when the name passes the plain user-name rules and nobody has it.
class IsUserNameAvailableRequestHandler
    : public RequestHandlerOf<client_server_protocol::IsUserNameAvailableRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Whether name, address and code match the pending code of that name
// exactly. Changes nothing.
class CheckEmailAddressVerificationCodeRequestHandler
    : public RequestHandlerOf<client_server_protocol::CheckEmailAddressVerificationCodeRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Creates the account: an active, plain user with the mailed address when
// verification is required, none otherwise. The password's stored text is
// made on the server's password workers, so the answer comes later; while
// the workers are full of background work the request is refused with
// UnspecifiedError, and a name taken meanwhile with InvalidUserName.
class UserSelfRegistrationRequestHandler
    : public RequestHandlerOf<client_server_protocol::UserSelfRegistrationRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    void start() override;

private:
    void store(const QString& passwordHash);

    // The verified address; null when verification is not required.
    QString m_emailAddress;
};

// Mails a new verification code through the configured SMTP server and
// answers when the mail is through or has failed, or after the time-out,
// whichever comes first. The code is kept whether or not the mail arrives.
class SendEmailAddressVerificationCodeRequestHandler
    : public RequestHandlerOf<client_server_protocol::SendEmailAddressVerificationCodeRequest>
{
    Q_OBJECT

public:
    static constexpr int kDefaultTimeoutMillis = 15000;

    using RequestHandlerOf::RequestHandlerOf;
    ~SendEmailAddressVerificationCodeRequestHandler() override;

    void start() override;

    // For tests: the time-out of the handlers started from now on.
    static void setTimeoutMillis(int timeoutMillis);
    static int timeoutMillis();

private slots:
    void onMailMessageSendingFinished(const QString& mailTag, SmtpClientError error);
    void onTimeout();

private:
    // Answers once; later calls do nothing.
    void reply(SendEmailAddressVerificationCodeError error, const QString& errorString = QString());

    QPointer<EmailAddressVerificationDataPool> m_mailSlotPool;
    SmtpClient* m_smtpClient = nullptr;
    bool m_hasReplied = false;
};

} // namespace network_message_processor_impl
