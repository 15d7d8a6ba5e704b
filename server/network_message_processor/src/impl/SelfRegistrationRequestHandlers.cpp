/*
 * Answers the five login-free self-registration requests. The three plain ones read the
 * self-registration options, the user engine or the verification pool and answer at once.
 * Registration runs in two steps: start checks the options, the name, the password and, when
 * required, the mailed code against the pool, then hands the password to the server's hasher,
 * whose callback store creates the user. Sending a code reserves a mail slot from the pool,
 * creates the pending code, mails it and answers through reply. The SMTP result, a failed send or
 * a single-shot timer can each reach reply, which answers only once and frees the slot.
 */
#include "SelfRegistrationRequestHandlers.h"

#include "CheckEmailAddressVerificationCodeResponse.h"
#include "EmailAddressVerificationDataPool.h"
#include "Engine.h"
#include "HalvetServer.h"
#include "HalvetUserNameInputValidator.h"
#include "IsUserNameAvailableResponse.h"
#include "MailAddress.h"
#include "MailMessage.h"
#include "PasswordHasher.h"
#include "SendEmailAddressVerificationCodeResponse.h"
#include "ServerPropertyEngine.h"
#include "SmtpClient.h"
#include "SmtpClientConfigFromOptions.h"
#include "UserEngine.h"
#include "UserSelfRegistrationRequirementsResponse.h"
#include "UserSelfRegistrationResponse.h"
#include "input_validators/PasswordInputValidator.h"
#include "input_validators/UserNameInputValidator.h"

#include <QDateTime>
#include <QTimer>

#include <atomic>

namespace network_message_processor_impl {

using namespace client_server_protocol;

namespace {

// The password rules of the administrators' forms, strength included.
constexpr int kExtendedPasswordCheck = 1;

// Shared by every send handler and read once in each start, so a change through setTimeoutMillis
// reaches only handlers started afterwards.
std::atomic<int> g_sendTimeoutMillis {
    SendEmailAddressVerificationCodeRequestHandler::kDefaultTimeoutMillis
};

} // namespace

Response* UserSelfRegistrationRequirementsRequestHandler::handle()
{
    // Read fresh for each request, so an administrator's change applies from the next question on.
    const UserSelfRegistrationOptions options
        = server()->engine()->serverPropertyEngine()->userSelfRegistrationOptions();
    return new UserSelfRegistrationRequirementsResponse(m_request.requestId(),
        options.isUserSelfRegistrationEnabled(), options.isEmailVerificationRequired());
}

Response* IsUserNameAvailableRequestHandler::handle()
{
    const QString& userName = m_request.userName();
    // The plain rules come first, so a malformed name is reported unavailable without a lookup; a
    // name that passes is available only when no user has it.
    const bool isAvailable = UserNameInputValidator().validate(userName).isValid()
        && server()->engine()->userEngine()->userByUserName(userName).isNull();
    return new IsUserNameAvailableResponse(m_request.requestId(), isAvailable);
}

Response* CheckEmailAddressVerificationCodeRequestHandler::handle()
{
    // The pending entry is looked up by name alone; matches then compares all three values, so a
    // right code sent with another address still answers false.
    const EmailAddressVerificationData data
        = EmailAddressVerificationDataPool::instance(server())->verificationData(m_request.userName());
    const bool isValid
        = data.matches(m_request.userName(), m_request.emailAddress(), m_request.verificationCode());
    return new CheckEmailAddressVerificationCodeResponse(m_request.requestId(), isValid);
}

void UserSelfRegistrationRequestHandler::start()
{
    Engine* engine = server()->engine();
    // Each refusal finalizes the request with its error; returning the lambda's void result ends
    // start at the first failed check.
    const auto answer = [&](UserSelfRegistrationError error) {
        finalize(new UserSelfRegistrationResponse(m_request.requestId(), error));
    };
    const UserSelfRegistrationOptions options = engine->serverPropertyEngine()->userSelfRegistrationOptions();
    if (!options.isUserSelfRegistrationEnabled())
        return answer(UserSelfRegistrationError::UserSelfRegistrationDisabled);
    // This validator is given the engine, unlike the plain rules used by IsUserNameAvailable.
    if (!HalvetUserNameInputValidator(engine).validate(m_request.userName()).isValid())
        return answer(UserSelfRegistrationError::InvalidUserName);
    if (!PasswordInputValidator(kExtendedPasswordCheck).validate(m_request.password()).isValid())
        return answer(UserSelfRegistrationError::InvalidPassword);

    // The address is taken from the pool's entry, not from the request; without verification
    // m_emailAddress stays null and the new user gets no address.
    if (options.isEmailVerificationRequired()) {
        const EmailAddressVerificationData data
            = EmailAddressVerificationDataPool::instance(server())->verificationData(m_request.userName());
        if (!data.matches(m_request.userName(), m_request.emailAddress(), m_request.verificationCode()))
            return answer(UserSelfRegistrationError::EmailAddressVerificationFailed);
        m_emailAddress = data.emailAddress();
    }
    // The stored text is made on the password workers. Anyone may send this
    // request: when the workers have all the background work they may
    // queue, it is refused rather than queued.
    if (!server()->passwordHasher()->make(m_request.password(), PasswordHasher::Priority::Background, this,
            [this](const QString& passwordHash) { store(passwordHash); }))
        answer(UserSelfRegistrationError::UnspecifiedError);
}

// Runs as the hasher's callback after start has returned, so the answer for a successful hash is
// finalized here rather than in start.
void UserSelfRegistrationRequestHandler::store(const QString& passwordHash)
{
    Engine* engine = server()->engine();
    const auto answer = [&](UserSelfRegistrationError error) {
        finalize(new UserSelfRegistrationResponse(m_request.requestId(), error));
    };
    // Someone may have taken the name while the password was hashed.
    if (!HalvetUserNameInputValidator(engine).validate(m_request.userName()).isValid())
        return answer(UserSelfRegistrationError::InvalidUserName);
    UserProperties properties;
    if (!m_emailAddress.isNull())
        properties.setEmailAddress(m_emailAddress);
    UserEngine* users = engine->userEngine();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The id is taken before the call and looked up afterwards: whether that user now exists is
    // what tells success from a database failure, since createUser's outcome is not read.
    const qint64 userId = users->nextUserId();
    // Both time fields get the same moment, and the user is created active.
    users->createUser(
        User(userId, m_request.userName(), passwordHash, UserStatus::Active, false, properties, now, now));
    if (users->userById(userId).isNull())
        return answer(UserSelfRegistrationError::CannotCreateUserInDatabase);
    answer(UserSelfRegistrationError::NoError);
}

// Frees a slot the handler still holds when it is destroyed without having answered; after reply
// the pointer is already null, and as a QPointer it is also null once the pool is gone.
SendEmailAddressVerificationCodeRequestHandler::~SendEmailAddressVerificationCodeRequestHandler()
{
    if (m_mailSlotPool)
        m_mailSlotPool->releaseMailSlot();
}

void SendEmailAddressVerificationCodeRequestHandler::setTimeoutMillis(int timeoutMillis)
{
    g_sendTimeoutMillis = timeoutMillis;
}

int SendEmailAddressVerificationCodeRequestHandler::timeoutMillis()
{
    return g_sendTimeoutMillis;
}

void SendEmailAddressVerificationCodeRequestHandler::start()
{
    // Started before any check and bound to this handler, so every path ends within the time-out.
    // With the default 15000 ms and a mail finished after 3 s, the answer is NoError and the
    // timer's reply at 15 s does nothing.
    QTimer::singleShot(timeoutMillis(), this, &SendEmailAddressVerificationCodeRequestHandler::onTimeout);

    Engine* engine = server()->engine();
    const UserSelfRegistrationOptions registration
        = engine->serverPropertyEngine()->userSelfRegistrationOptions();
    if (!registration.isUserSelfRegistrationEnabled())
        return reply(SendEmailAddressVerificationCodeError::UserSelfRegistrationDisabled);
    if (!registration.isEmailVerificationRequired())
        return reply(SendEmailAddressVerificationCodeError::EmailAddressVerificationDisabled);
    // Checked before anything is reserved or created, so a taken name or address is refused
    // without a new code.
    if (!engine->userEngine()->userByUserName(m_request.userName()).isNull())
        return reply(SendEmailAddressVerificationCodeError::UsernameIsAlreadyInUse);
    if (!engine->userEngine()->userByEmailAddress(m_request.emailAddress()).isNull())
        return reply(SendEmailAddressVerificationCodeError::EmailAddressIsAlreadyInUse);
    const SmtpServerOptions smtp = engine->serverPropertyEngine()->smtpServerOptions();
    if (smtp.isNull())
        return reply(SendEmailAddressVerificationCodeError::InvalidSmtpServerOptions);

    // Anyone may ask, without an account: the number of SMTP sessions this
    // opens at once is bounded, and past the bound nothing is mailed or kept.
    EmailAddressVerificationDataPool* pool = EmailAddressVerificationDataPool::instance(server());
    if (!pool->reserveMailSlot())
        return reply(SendEmailAddressVerificationCodeError::UnspecifiedError);
    // Remembered only after a successful reservation, so reply and the destructor release only a
    // slot this handler really holds.
    m_mailSlotPool = pool;

    // The display name falls back to a fixed text when the stored one is empty.
    const MailAddress sender(smtp.senderEmail(),
        smtp.senderDisplayName().isEmpty() ? QStringLiteral("Halvet Server") : smtp.senderDisplayName());
    const MailAddress recipient(m_request.emailAddress(), m_request.userName());
    // The code is stored in the pool before the mail goes out, so a later check can match it even
    // when the send fails or times out.
    const EmailAddressVerificationData data
        = pool->createVerificationData(m_request.userName(), m_request.emailAddress());
    const MailMessage message(sender, { recipient }, QStringLiteral("Email Address Verification Code"),
        QStringLiteral("Your verification code is: ") + data.verificationCode(), MailBodyFormat::PlainText);

    m_smtpClient = SmtpClient::create(smtpClientConfigFromOptions(smtp), QString(), this);
    // Connected before send is called, so the result of this one mail comes back to
    // onMailMessageSendingFinished.
    connect(m_smtpClient, &SmtpClient::mailMessageSendingFinished, this,
        &SendEmailAddressVerificationCodeRequestHandler::onMailMessageSendingFinished);
    // An address the client refuses (line breaks, angle brackets) would
    // otherwise wait out the whole time-out.
    if (!m_smtpClient->send(message, QString()))
        reply(SendEmailAddressVerificationCodeError::EmailSendingError,
            QStringLiteral("SmtpClient::send failed"));
}

void SendEmailAddressVerificationCodeRequestHandler::onMailMessageSendingFinished(
    const QString& /*mailTag*/, SmtpClientError error)
{
    // The client's error is passed on as its number in the error string, for example
    // "SmtpClient::ErrorCode: 3".
    if (error != SmtpClientError::NoError) {
        reply(SendEmailAddressVerificationCodeError::EmailSendingError,
            QStringLiteral("SmtpClient::ErrorCode: ") + QString::number(error.intValue()));
        return;
    }
    reply(SendEmailAddressVerificationCodeError::NoError);
}

void SendEmailAddressVerificationCodeRequestHandler::onTimeout()
{
    reply(SendEmailAddressVerificationCodeError::TimedOut);
}

void SendEmailAddressVerificationCodeRequestHandler::reply(
    SendEmailAddressVerificationCodeError error, const QString& errorString)
{
    // Whichever of a refused check, a failed send, the SMTP result or the timer comes first wins;
    // disconnecting the client keeps a late result from arriving here again.
    if (m_hasReplied)
        return;
    m_hasReplied = true;
    if (m_smtpClient)
        m_smtpClient->disconnect(this);
    // The place is free again as soon as the outcome is known.
    if (m_mailSlotPool) {
        m_mailSlotPool->releaseMailSlot();
        m_mailSlotPool = nullptr;
    }
    finalize(new SendEmailAddressVerificationCodeResponse(m_request.requestId(), error, errorString));
}

} // namespace network_message_processor_impl
