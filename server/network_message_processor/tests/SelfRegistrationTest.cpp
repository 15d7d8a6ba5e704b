// Self-registration with mailed verification codes, the device-token
// requests and the test e-mail, through the message processor, with a real
// SMTP server (aiosmtpd) on loopback where mail is sent.
#include "CheckEmailAddressVerificationCodeRequest.h"
#include "CheckEmailAddressVerificationCodeResponse.h"
#include "IsUserNameAvailableRequest.h"
#include "IsUserNameAvailableResponse.h"
#include "ProcessorTestSupport.h"
#include "SendEmailAddressVerificationCodeRequest.h"
#include "SendEmailAddressVerificationCodeResponse.h"
#include "SendTestEmailRequest.h"
#include "SendTestEmailResponse.h"
#include "ServerProcess.h"
#include "ServerPropertyEngine.h"
#include "SetPushNotificationEncryptionKeyRequest.h"
#include "SetVoIPDeviceTokenRequest.h"
#include "SmtpTestSupport.h"
#include "TestTimeLimit.h"
#include "UserSelfRegistrationRequest.h"
#include "UserSelfRegistrationRequirementsRequest.h"
#include "UserSelfRegistrationRequirementsResponse.h"
#include "UserSelfRegistrationResponse.h"
#include "impl/DeviceTokenAndTestEmailRequestHandlers.h"
#include "impl/EmailAddressVerificationDataPool.h"
#include "impl/SelfRegistrationRequestHandlers.h"
#include "user/PasswordHash.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>

#include <csignal>
#include <iostream>

#include <gtest/gtest.h>

using namespace client_server_protocol;
using network_message_processor_impl::EmailAddressVerificationData;
using network_message_processor_impl::EmailAddressVerificationDataPool;
using network_message_processor_impl::SendEmailAddressVerificationCodeRequestHandler;
using network_message_processor_impl::SendTestEmailRequestHandler;
using processor_test::Messages;

namespace {

const QString StrongPassword = QStringLiteral("Sunny-River-42!");

// Decodes the "=?UTF-8?B?...?=" words of a header line.
QString decodedHeader(const QString& line)
{
    // Matches only base64 ("B") encoded words with the charset written exactly as upper-case
    // UTF-8, so any other encoded word stays as it is. The group captures the base64 text between
    // the markers. Being static, the expression is compiled once for all calls.
    static const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([A-Za-z0-9+/=]*)\\?="));
    QString text = line;
    // Each pass decodes the first encoded word left in the text and then searches again from the
    // start. For example, "=?UTF-8?B?SGk=?= there" becomes "Hi there". Whitespace between two
    // adjacent encoded words is kept in the result.
    for (QRegularExpressionMatch m = word.match(text); m.hasMatch(); m = word.match(text))
        text.replace(m.capturedStart(), m.capturedLength(),
            QString::fromUtf8(QByteArray::fromBase64(m.captured(1).toLatin1())));
    return text;
}

// The decoded value of header name in a received message.
QString header(const QByteArray& message, const QString& name)
{
    // Splitting on '\n' leaves each line's '\r' in place, and trimmed() removes it. Continuation
    // lines of a folded header are not joined, so only the value's first physical line is
    // returned. The first line that matches wins, so the header block is found before any body
    // line that happens to look the same.
    for (const QByteArray& line : message.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        // The name is compared case-sensitively and needs exactly ": " after it, so "Subject:x" or
        // "subject: x" would not match.
        if (text.startsWith(name + QStringLiteral(": ")))
            return decodedHeader(text.mid(name.size() + 2));
    }
    // An empty string for a missing header makes the calling EXPECT_EQ fail and show the empty
    // value.
    return QString();
}

// Finds the code as 16 lower-case hex digits ending a line, with or without '\r'. A code of
// another length or case gives an empty string, which the caller's size check of 16 turns into a
// failure that prints the whole mail.
QString verificationCodeIn(const QByteArray& message)
{
    static const QRegularExpression code(QStringLiteral("Your verification code is: ([0-9a-f]{16})\\r?\\n"));
    const QRegularExpressionMatch m = code.match(QString::fromUtf8(message));
    return m.hasMatch() ? m.captured(1) : QString();
}

// Runs with three users: 1 and 2 from addUser, and bob with a stored address. A client connected
// with an empty session id sends the self-registration requests through the helpers below. The
// test mail test shows that user 1 is accepted as an administrator and user 2 is refused.
class SelfRegistrationTest : public processor_test::ProcessorFixture
{
protected:
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        // The flag true matches addUser(10, true) below, which is made for the administrator who
        // sends a test mail.
        addUser(1, true);
        addUser(2);
        UserProperties bobProperties;
        bobProperties.setEmailAddress(QStringLiteral("bob@example.org"));
        // Bob is made directly through the user engine so that he has an e-mail address. His name
        // and address are the taken ones in the code request and registration tests.
        engine()->userEngine()->createUser(User(
            3, QStringLiteral("bob"), QStringLiteral("h"), UserStatus::Active, false, bobProperties, 1, 1));
        // Those three took their ids by hand.
        for (int i = 0; i < 3; ++i)
            engine()->userEngine()->nextUserId();
        // connectClient hands back a reference. The pointer keeps it for requestCode, checkCode
        // and registerUser.
        m_client = &connectClient(QByteArray());
    }
    // The time-out and deadline are static settings of the handlers, so they are put back to their
    // defaults here before the base teardown. Otherwise a value set by one test would carry over
    // to the tests after it in the same process.
    void TearDown() override
    {
        SendEmailAddressVerificationCodeRequestHandler::setTimeoutMillis(
            SendEmailAddressVerificationCodeRequestHandler::kDefaultTimeoutMillis);
        SendTestEmailRequestHandler::setDeadlineMillis(SmtpClient::DefaultOneMessageDeadlineMillis);
        ProcessorFixture::TearDown();
    }

    // The first flag turns self-registration on and the second requires e-mail verification, as
    // the requirements response in the first test reports them back.
    void setRegistration(bool enabled, bool verification)
    {
        engine()->serverPropertyEngine()->setUserSelfRegistrationOptions(
            UserSelfRegistrationOptions(enabled, verification));
    }
    // SMTP options for a server on loopback with the test account.
    void setSmtp(quint16 port, bool smtps = false, bool unencryptedAllowed = false,
        const QString& senderName = QString())
    {
        engine()->serverPropertyEngine()->setSmtpServerOptions(SmtpServerOptions(QStringLiteral("127.0.0.1"),
            port, RealSmtpServer::UserName, RealSmtpServer::Password, QStringLiteral("server@example.org"),
            senderName, smtps, unencryptedAllowed));
    }

    // Sends the code request and waits for its answer.
    std::unique_ptr<SendEmailAddressVerificationCodeResponse> requestCode(
        const QString& userName, const QString& address)
    {
        // The id is pre-incremented, so the requests of one test carry ids 1, 2, 3 and so on, each
        // one fresh.
        deliver(*m_client, SendEmailAddressVerificationCodeRequest(++m_requestId, userName, address));
        return nextAs<SendEmailAddressVerificationCodeResponse>(*m_client);
    }
    bool checkCode(const QString& userName, const QString& address, const QString& code)
    {
        deliver(*m_client, CheckEmailAddressVerificationCodeRequest(++m_requestId, userName, address, code));
        const auto reply = nextAs<CheckEmailAddressVerificationCodeResponse>(*m_client);
        // A missing reply gives false, the same as a code that is refused.
        return reply && reply->isVerificationCodeValid();
    }
    UserSelfRegistrationError registerUser(
        const QString& userName, const QString& password, const QString& address, const QString& code)
    {
        deliver(*m_client, UserSelfRegistrationRequest(++m_requestId, userName, password, address, code));
        const auto reply = nextAs<UserSelfRegistrationResponse>(*m_client);
        // A missing reply maps to UnspecifiedError. No test here expects that value, so a missing
        // reply fails the comparison.
        return reply ? reply->userSelfRegistrationError() : UserSelfRegistrationError::UnspecifiedError;
    }

    // The next reply of that type, past the events the change of options
    // and sessions bring.
    template <typename MessageClass>
    std::unique_ptr<MessageClass> replyOf(session_test::Client& client, int limitMillis = 60000)
    {
        // Reads messages until one of the wanted type arrives. Other messages whose type name ends
        // in "Event" are skipped, because option and session changes bring them. Anything else
        // ends the search with a recorded failure, and so does a ServerErrorEvent, even though its
        // name ends in "Event". A time-out also records a failure and returns null.
        for (;;) {
            std::unique_ptr<NetworkMessage> message = client.next(limitMillis);
            if (!message) {
                ADD_FAILURE() << "no " << MessageClass().type().name().toStdString();
                return nullptr;
            }
            // A default-constructed MessageClass is made only to read its type. Once the types
            // match, release() hands ownership of the message to the returned pointer of the
            // derived type.
            if (message->type() == MessageClass().type())
                return std::unique_ptr<MessageClass>(static_cast<MessageClass*>(message.release()));
            if (!message->type().name().endsWith(QStringLiteral("Event"))
                || message->type() == NetworkMessageType::ServerErrorEvent) {
                ADD_FAILURE() << "unexpected " << message->toString().toStdString();
                return nullptr;
            }
        }
    }

    // The pool is looked up by its server. The bound test shows that repeated calls return the
    // same object.
    EmailAddressVerificationDataPool* verificationPool()
    {
        return EmailAddressVerificationDataPool::instance(m_server.get());
    }

    session_test::Client* m_client = nullptr;
    // The running request id used by the helpers; deliveries written straight in a test may use
    // ids of their own.
    qint32 m_requestId = 0;
};

// Codes kept in memory with a clock the test sets.
class PoolClock
{
public:
    // The pool reads the time through this lambda, which captures this. Changing now therefore
    // moves the pool's clock at once, with no waiting, for as long as the pool holds the lambda.
    explicit PoolClock(EmailAddressVerificationDataPool* pool)
    {
        pool->setClock([this] { return now; });
    }
    // A fixed starting time in milliseconds; only the differences from it matter, such as +300000
    // for five minutes.
    qint64 now = 1700000000000;
};

} // namespace

TEST_F(SelfRegistrationTest, APersonRegistersWithTheMailedCodeAndOnlyWithIt)
{
    TrustTestCa trust;
    // The SMTP server receives the mail so the test can read the code out of it.
    RealSmtpServer smtp;
    ASSERT_TRUE(smtp.start());
    setSmtp(smtp.port());
    setRegistration(true, true);

    // The requirements answer reports the two flags that setRegistration has just stored.
    deliver(*m_client, UserSelfRegistrationRequirementsRequest(++m_requestId));
    const auto requirements = nextAs<UserSelfRegistrationRequirementsResponse>(*m_client);
    ASSERT_TRUE(requirements);
    EXPECT_TRUE(requirements->isUserSelfRegistrationEnabled());
    EXPECT_TRUE(requirements->isEmailVerificationRequired());

    deliver(*m_client, IsUserNameAvailableRequest(++m_requestId, QStringLiteral("carol")));
    const auto available = nextAs<IsUserNameAvailableResponse>(*m_client);
    ASSERT_TRUE(available);
    EXPECT_TRUE(available->isUserNameAvailable());

    // The address is given in mixed case so the test can show that the mail, the envelope and the
    // stored user all keep that case.
    const auto sent = requestCode(QStringLiteral("carol"), QStringLiteral("Carol@Example.org"));
    ASSERT_TRUE(sent);
    // Success shows on all three levels: the specific error, the error string and the generic
    // response error code.
    EXPECT_EQ(sent->sendEmailAddressVerificationCodeError(), SendEmailAddressVerificationCodeError::NoError);
    EXPECT_EQ(sent->errorString(), QString());
    EXPECT_EQ(sent->error().errorCode(), ResponseErrorCode::NoError);

    // Exactly one mail, so the code request sent only the verification mail.
    ASSERT_EQ(smtp.messages().size(), 1);
    const QByteArray mail = smtp.messages().first();
    EXPECT_EQ(header(mail, QStringLiteral("Subject")), QStringLiteral("Email Address Verification Code"));
    // Without a configured sender name the server names itself.
    EXPECT_EQ(header(mail, QStringLiteral("From")), QStringLiteral("Halvet Server <server@example.org>"));
    // The recipient is named by the requested user name, followed by the address as it was given.
    EXPECT_EQ(header(mail, QStringLiteral("To")), QStringLiteral("carol <Carol@Example.org>"));
    // The SMTP envelope recipient keeps the given case too, not only the To header.
    EXPECT_EQ(smtp.envelope(1).value(QStringLiteral("rcpt_tos")).toArray().first().toString(),
        QStringLiteral("Carol@Example.org"));
    // The code is read from the mail body. This is the only place the test learns it.
    const QString code = verificationCodeIn(mail);
    ASSERT_EQ(code.size(), 16) << mail.toStdString();

    // Every text is compared exactly.
    EXPECT_TRUE(checkCode(QStringLiteral("carol"), QStringLiteral("Carol@Example.org"), code));
    // A different letter case in the name, the address or the code each makes the check fail.
    EXPECT_FALSE(checkCode(QStringLiteral("Carol"), QStringLiteral("Carol@Example.org"), code));
    EXPECT_FALSE(checkCode(QStringLiteral("carol"), QStringLiteral("carol@example.org"), code));
    EXPECT_FALSE(checkCode(QStringLiteral("carol"), QStringLiteral("Carol@Example.org"), code.toUpper()));

    // A code of the right form but the wrong value is refused, and no user is made.
    EXPECT_EQ(registerUser(QStringLiteral("carol"), StrongPassword, QStringLiteral("Carol@Example.org"),
                  QStringLiteral("0000000000000000")),
        UserSelfRegistrationError::EmailAddressVerificationFailed);
    // The right code together with the same name, password and address registers the user.
    EXPECT_EQ(
        registerUser(QStringLiteral("carol"), StrongPassword, QStringLiteral("Carol@Example.org"), code),
        UserSelfRegistrationError::NoError);
    const User carol = engine()->userEngine()->userByUserName(QStringLiteral("carol"));
    ASSERT_FALSE(carol.isNull());
    EXPECT_EQ(carol.status(), UserStatus::Active);
    EXPECT_FALSE(carol.isAdmin());
    EXPECT_EQ(carol.properties().emailAddress(), QStringLiteral("Carol@Example.org"));
    // The stored hash is salted and verifies the password that was given, so the password is not
    // kept as plain text.
    EXPECT_TRUE(PasswordHash::isSalted(carol.passwordHash())) << carol.passwordHash().toStdString();
    EXPECT_TRUE(PasswordHash::verify(StrongPassword, carol.passwordHash()).accepted);
    // The entry outlives the registration, but the name is taken now.
    EXPECT_TRUE(checkCode(QStringLiteral("carol"), QStringLiteral("Carol@Example.org"), code));
    // The check still succeeds, but registering a second time is refused because the name now
    // exists.
    EXPECT_EQ(
        registerUser(QStringLiteral("carol"), StrongPassword, QStringLiteral("Carol@Example.org"), code),
        UserSelfRegistrationError::InvalidUserName);
}

// The code request's checks, each row failing the ones after it too, so the
// first one decides. (Options that cannot be read never come back null:
// storage keeps an unreadable blob as empty options, which fail at sending.)
TEST_F(SelfRegistrationTest, ACodeRequestIsRefusedByTheFirstCheckThatFails)
{
    // One case: the two option flags, the name and address to request a code for, and the refusal
    // expected.
    struct Row
    {
        const char* name;
        bool enabled;
        bool verification;
        QString userName;
        QString address;
        SendEmailAddressVerificationCodeError expected;
    };
    const QString taken = QStringLiteral("bob");
    // Bob's address in a different case, which still counts as taken.
    const QString takenAddress = QStringLiteral("BOB@example.ORG");
    // Each row also meets every condition of the rows below it: for example, "off" uses a taken
    // name and a taken address. The expected error therefore shows which check runs first.
    const Row rows[] = {
        { "off", false, false, taken, takenAddress,
            SendEmailAddressVerificationCodeError::UserSelfRegistrationDisabled },
        { "no verification", true, false, taken, takenAddress,
            SendEmailAddressVerificationCodeError::EmailAddressVerificationDisabled },
        { "name taken", true, true, taken, takenAddress,
            SendEmailAddressVerificationCodeError::UsernameIsAlreadyInUse },
        // The address test ignores case.
        { "address taken", true, true, QStringLiteral("dora"), takenAddress,
            SendEmailAddressVerificationCodeError::EmailAddressIsAlreadyInUse },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Options are changed between rows on the same client, and each reply must still arrive.
        setRegistration(row.enabled, row.verification);
        const auto reply = requestCode(row.userName, row.address);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->sendEmailAddressVerificationCodeError(), row.expected);
        // A refusal shows only in the specific error field; the error string stays empty and the
        // generic code stays NoError.
        EXPECT_EQ(reply->errorString(), QString());
        EXPECT_EQ(reply->error().errorCode(), ResponseErrorCode::NoError);
    }
    // None of the refusals left a code in the pool.
    EXPECT_EQ(verificationPool()->size(), 0);
}

TEST_F(SelfRegistrationTest, RegistrationIsRefusedForEachReasonInTurn)
{
    // With registration off, the request is refused before the empty address and code are looked
    // at.
    setRegistration(false, false);
    EXPECT_EQ(registerUser(QStringLiteral("erin"), StrongPassword, QString(), QString()),
        UserSelfRegistrationError::UserSelfRegistrationDisabled);
    setRegistration(true, true);
    // A taken name, in any letter case, and a name the rules refuse.
    for (const QString& name :
        { QStringLiteral("bob"), QStringLiteral("BOB"), QStringLiteral("has space"), QString() })
        EXPECT_EQ(registerUser(name, StrongPassword, QString(), QString()),
            UserSelfRegistrationError::InvalidUserName)
            << name.toStdString();
    // Passwords that are empty, contain a space, or contain a letter outside ASCII all come back
    // as InvalidPassword, while StrongPassword is accepted.
    for (const QString& password :
        { QString(), QStringLiteral("with space"), QStringLiteral("caf\u00e9-Latte-42") })
        EXPECT_EQ(registerUser(QStringLiteral("erin"), password, QString(), QString()),
            UserSelfRegistrationError::InvalidPassword)
            << password.toStdString();
    // With verification on, a valid name and password are still refused when the code is missing.
    EXPECT_EQ(
        registerUser(QStringLiteral("erin"), StrongPassword, QStringLiteral("erin@example.org"), QString()),
        UserSelfRegistrationError::EmailAddressVerificationFailed);
    EXPECT_TRUE(engine()->userEngine()->userByUserName(QStringLiteral("erin")).isNull());

    // Without verification neither address nor code matter, and none is kept.
    setRegistration(true, false);
    // Without verification the request succeeds despite a code that was never issued.
    EXPECT_EQ(registerUser(QStringLiteral("erin"), StrongPassword, QStringLiteral("erin@example.org"),
                  QStringLiteral("whatever")),
        UserSelfRegistrationError::NoError);
    const User erin = engine()->userEngine()->userByUserName(QStringLiteral("erin"));
    ASSERT_FALSE(erin.isNull());
    // The user is created without the address given in the request.
    EXPECT_TRUE(erin.properties().emailAddress().isEmpty());
}

// A new code for the same name, or for the same address under another
// name, replaces the older one: the older code then fails.
TEST_F(SelfRegistrationTest, ANewCodeReplacesTheCodesOfItsNameAndOfItsAddress)
{
    setRegistration(true, true);
    // Entries are created straight in the pool, without any mail, so the test sees the codes
    // directly.
    EmailAddressVerificationDataPool* pool = verificationPool();
    const EmailAddressVerificationData first
        = pool->createVerificationData(QStringLiteral("fay"), QStringLiteral("fay@example.org"));
    const EmailAddressVerificationData other
        = pool->createVerificationData(QStringLiteral("gus"), QStringLiteral("gus@example.org"));
    // Same name, new address: this replaces the entry made for first.
    const EmailAddressVerificationData sameName
        = pool->createVerificationData(QStringLiteral("fay"), QStringLiteral("fay2@example.org"));
    EXPECT_NE(first.verificationCode(), sameName.verificationCode());
    EXPECT_FALSE(
        checkCode(QStringLiteral("fay"), QStringLiteral("fay@example.org"), first.verificationCode()));
    EXPECT_TRUE(
        checkCode(QStringLiteral("fay"), QStringLiteral("fay2@example.org"), sameName.verificationCode()));

    // Gus's address under the new name hal: this replaces gus's entry.
    const EmailAddressVerificationData sameAddress
        = pool->createVerificationData(QStringLiteral("hal"), QStringLiteral("gus@example.org"));
    EXPECT_FALSE(
        checkCode(QStringLiteral("gus"), QStringLiteral("gus@example.org"), other.verificationCode()));
    EXPECT_EQ(registerUser(QStringLiteral("gus"), StrongPassword, QStringLiteral("gus@example.org"),
                  other.verificationCode()),
        UserSelfRegistrationError::EmailAddressVerificationFailed);
    EXPECT_EQ(registerUser(QStringLiteral("hal"), StrongPassword, QStringLiteral("gus@example.org"),
                  sameAddress.verificationCode()),
        UserSelfRegistrationError::NoError);
    // Two entries remain: fay's second one and hal's. Hal's entry outlives his registration, as
    // the first test shows.
    EXPECT_EQ(pool->size(), 2);
}

// A code is good through its 300000th millisecond, whether or not the sweep
// has run, and gone after it.
TEST_F(SelfRegistrationTest, ACodeExpiresAfterFiveMinutesAtLookupAndAtTheSweep)
{
    setRegistration(true, true);
    EmailAddressVerificationDataPool* pool = verificationPool();
    // The clock is installed before the entry is created, so the entry's creation time is
    // clock.now.
    PoolClock clock(pool);
    const qint64 created = clock.now;
    const QString code
        = pool->createVerificationData(QStringLiteral("ivy"), QStringLiteral("ivy@example.org"))
              .verificationCode();
    const auto valid
        = [&] { return checkCode(QStringLiteral("ivy"), QStringLiteral("ivy@example.org"), code); };

    // At exactly 300000 ms the code is still accepted, and the sweep keeps it.
    clock.now = created + 300000;
    EXPECT_TRUE(valid());
    pool->service();
    EXPECT_EQ(pool->size(), 1);
    EXPECT_TRUE(valid());

    // One millisecond later both the check and the registration fail before any sweep runs, so a
    // lookup checks the age by itself. The sweep afterwards empties the pool.
    clock.now = created + 300001;
    EXPECT_FALSE(valid()) << "before any sweep";
    EXPECT_EQ(registerUser(QStringLiteral("ivy"), StrongPassword, QStringLiteral("ivy@example.org"), code),
        UserSelfRegistrationError::EmailAddressVerificationFailed);
    pool->service();
    EXPECT_EQ(pool->size(), 0);
}

TEST_F(SelfRegistrationTest, ThePoolHoldsAtMostItsBoundDroppingTheOldest)
{
    EmailAddressVerificationDataPool* pool = verificationPool();
    const QString firstCode
        = pool->createVerificationData(QStringLiteral("n0"), QStringLiteral("n0@example.org"))
              .verificationCode();
    // Together with n0, this makes kMaxEntries + 1 entries, one more than the bound, so exactly
    // one entry must be dropped.
    for (int i = 1; i <= EmailAddressVerificationDataPool::kMaxEntries; ++i)
        pool->createVerificationData(QStringLiteral("n%1").arg(i), QStringLiteral("n%1@example.org").arg(i));
    EXPECT_EQ(pool->size(), EmailAddressVerificationDataPool::kMaxEntries);
    // The dropped entry is n0, the oldest; n1 is the oldest one kept.
    EXPECT_TRUE(pool->verificationData(QStringLiteral("n0")).isNull());
    EXPECT_FALSE(pool->verificationData(QStringLiteral("n1")).isNull());
    EXPECT_FALSE(pool->verificationData(QStringLiteral("n10000")).isNull());
    // The same object is found again under the server.
    EXPECT_EQ(EmailAddressVerificationDataPool::instance(m_server.get()), pool);
    // n1 got a code of its own, not the code that n0 had.
    EXPECT_NE(firstCode, pool->verificationData(QStringLiteral("n1")).verificationCode());
}

// An address the e-mail client refuses is answered at once, not after the
// time-out, and nothing reaches the server.
TEST_F(SelfRegistrationTest, AnAddressTheMailClientRefusesIsAnsweredAtOnce)
{
    TrustTestCa trust;
    RealSmtpServer smtp;
    ASSERT_TRUE(smtp.start());
    setSmtp(smtp.port());
    setRegistration(true, true);
    // One address carries a CRLF followed by an extra RCPT command, the other is wrapped in angle
    // brackets. Both are expected to be refused by the mail client.
    for (const QString& address :
        { QStringLiteral("jo@example.org\r\nRCPT TO:<x@example.org>"), QStringLiteral("<jo@example.org>") }) {
        QElapsedTimer timer;
        timer.start();
        const auto reply = requestCode(QStringLiteral("jo"), address);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->sendEmailAddressVerificationCodeError(),
            SendEmailAddressVerificationCodeError::EmailSendingError);
        EXPECT_EQ(reply->errorString(), QStringLiteral("SmtpClient::send failed"));
        // Under 5000 ms, well below the time-out, so the refusal came before any waiting.
        EXPECT_LT(timer.elapsed(), 5000);
    }
    // Once pending events have run, the SMTP server has received nothing and no mail slot is left
    // occupied.
    drainEvents();
    EXPECT_TRUE(smtp.messages().isEmpty());
    EXPECT_EQ(verificationPool()->mailsInFlight(), 0);
}

// The SMTPS and plain-connection settings reach the e-mail client: each
// server below speaks only its own way.
TEST_F(SelfRegistrationTest, CodesAndTestMailsTravelAsTheOptionsSay)
{
    TrustTestCa trust;
    struct Row
    {
        const char* name;
        QStringList serverOptions;
        bool smtps;
        bool unencryptedAllowed;
    };
    // Each row pairs the options handed to the test SMTP server with the smtps and
    // unencryptedAllowed settings given to the Halvet server.
    const Row rows[] = {
        { "smtps", { QStringLiteral("--implicit-tls") }, true, false },
        { "plain with authentication allowed", { QStringLiteral("--plain-auth") }, false, true },
    };
    setRegistration(true, true);
    // Sending a test mail needs an administrator, so user 10 is made one and given a session and
    // client of its own.
    addUser(10, true);
    UserSession* admin = createSession(10, ClientType::Windows);
    session_test::Client& adminClient = connectClient(admin->userSessionId());
    // n gives each row a fresh name and address, so the second code request replaces nothing from
    // the first.
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new SMTP server for each row, stopped when the iteration ends, so mails from one row
        // never reach another.
        RealSmtpServer smtp;
        ASSERT_TRUE(smtp.start(true, row.serverOptions));
        // A configured sender name, "Mail Room", which the From header of the code mail must show.
        setSmtp(smtp.port(), row.smtps, row.unencryptedAllowed, QStringLiteral("Mail Room"));
        ++n;
        const auto reply
            = requestCode(QStringLiteral("kim%1").arg(n), QStringLiteral("kim%1@example.org").arg(n));
        ASSERT_TRUE(reply);
        EXPECT_EQ(
            reply->sendEmailAddressVerificationCodeError(), SendEmailAddressVerificationCodeError::NoError)
            << reply->errorString().toStdString();

        deliver(adminClient, SendTestEmailRequest(++m_requestId, QStringLiteral("admin@example.org")));
        // replyOf skips the events that the option change and the sessions bring on the
        // administrator's client.
        const auto test = replyOf<SendTestEmailResponse>(adminClient);
        ASSERT_TRUE(test);
        EXPECT_EQ(test->errorText(), QString());
        EXPECT_EQ(test->error().errorCode(), ResponseErrorCode::NoError);

        const QList<QByteArray> mails = smtp.messages();
        // The code mail comes first, then the test mail.
        ASSERT_EQ(mails.size(), 2);
        EXPECT_EQ(header(mails[0], QStringLiteral("From")), QStringLiteral("Mail Room <server@example.org>"));
        EXPECT_EQ(
            header(mails[1], QStringLiteral("Subject")), QStringLiteral("Test Email from Halvet server"));
        // The test mail names the recipient by its address.
        EXPECT_EQ(
            header(mails[1], QStringLiteral("To")), QStringLiteral("admin@example.org <admin@example.org>"));
        EXPECT_TRUE(mails[1].contains(
            "If you receive this message, it means that SMTP for Halvet server settings are correct."));
    }
}

TEST_F(SelfRegistrationTest, TheTestMailReportsAnUnreachableServerAndIsForAdministratorsOnly)
{
    // Listening on port 0 and then closing gives a port that nothing is listening on.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    setSmtp(port);
    // A short deadline for the test mail, put back in TearDown.
    SendTestEmailRequestHandler::setDeadlineMillis(3000);

    UserSession* admin = createSession(1, ClientType::Windows);
    session_test::Client& adminClient = connectClient(admin->userSessionId());
    deliver(adminClient, SendTestEmailRequest(++m_requestId, QStringLiteral("admin@example.org")));
    const auto reply = replyOf<SendTestEmailResponse>(adminClient);
    ASSERT_TRUE(reply);
    // The failure is reported in errorText, while the generic code stays NoError.
    EXPECT_EQ(reply->errorText(), QStringLiteral("Connection to SMTP server failed"));
    EXPECT_EQ(reply->error().errorCode(), ResponseErrorCode::NoError);

    // The reply type carries no error: the refusal comes as an event.
    UserSession* plain = createSession(2, ClientType::Windows);
    session_test::Client& plainClient = connectClient(plain->userSessionId());
    deliver(plainClient, SendTestEmailRequest(++m_requestId, QStringLiteral("admin@example.org")));
    // The reply is already there right after delivery, so the refusal is given without waiting.
    const Messages replies = repliesSoFar(plainClient);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(explanationOf(*replies[0]), QStringLiteral("Permission denied: Admin rights required."));
}

// A server that accepts and never speaks: every code request ends with the
// time-out, at most the bound of them waits at once, the rest are refused
// at once without a code, and pings go on being answered meanwhile.
TEST_F(SelfRegistrationTest, ASilentMailServerTimesOutAndTheMailsInFlightAreBounded)
{
    // This server accepts connections but never writes, so every mail stays waiting until the
    // time-out.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    // The accepted sockets are kept open until the end of the test, when they are deleted.
    QList<QTcpSocket*> accepted;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = silent.nextPendingConnection())
            accepted.append(socket);
    });
    setSmtp(silent.serverPort());
    setRegistration(true, true);
    // 4000 ms, so the waiting requests time out well within the 30000 ms read limit used below.
    SendEmailAddressVerificationCodeRequestHandler::setTimeoutMillis(4000);

    const int bound = EmailAddressVerificationDataPool::kMaxMailsInFlight;
    // 50 more requests than the pool lets wait at once. Distinct names and addresses mean that
    // none replaces another.
    const int requests = bound + 50;
    for (int i = 0; i < requests; ++i)
        deliver(*m_client,
            SendEmailAddressVerificationCodeRequest(
                1000 + i, QStringLiteral("user-%1").arg(i), QStringLiteral("u%1@example.org").arg(i)));
    // Those past the bound are answered right away.
    const Messages atOnce = repliesSoFar(*m_client);
    // Exactly the 50 past the bound are answered at once.
    ASSERT_EQ(int(atOnce.size()), requests - bound);
    for (const auto& reply : atOnce)
        EXPECT_EQ(static_cast<const SendEmailAddressVerificationCodeResponse&>(*reply)
                      .sendEmailAddressVerificationCodeError(),
            SendEmailAddressVerificationCodeError::UnspecifiedError);
    // The requests refused at once left no code, and every waiting request holds both a code and a
    // slot.
    EXPECT_EQ(verificationPool()->size(), bound);
    EXPECT_EQ(verificationPool()->mailsInFlight(), bound);

    // Waits for the bound's worth of time-out answers, skipping background events. Each answer
    // must be TimedOut.
    int timedOut = 0;
    while (timedOut < bound) {
        std::unique_ptr<NetworkMessage> reply = m_client->next(30000);
        ASSERT_TRUE(reply) << timedOut;
        if (isBackgroundEvent(*reply))
            continue;
        ASSERT_EQ(reply->type(), NetworkMessageType::SendEmailAddressVerificationCodeResponse);
        EXPECT_EQ(static_cast<const SendEmailAddressVerificationCodeResponse&>(*reply)
                      .sendEmailAddressVerificationCodeError(),
            SendEmailAddressVerificationCodeError::TimedOut);
        ++timedOut;
    }
    // Every slot is released once its time-out answer has been sent.
    EXPECT_EQ(verificationPool()->mailsInFlight(), 0);
    // The places are free again.
    const auto again = [&] {
        // Sends one more request. It returns true when nothing is answered right away, meaning the
        // request took a slot instead of being refused.
        deliver(*m_client,
            SendEmailAddressVerificationCodeRequest(
                5000, QStringLiteral("late"), QStringLiteral("late@example.org")));
        return repliesSoFar(*m_client).empty();
    };
    EXPECT_TRUE(again());
    EXPECT_EQ(verificationPool()->mailsInFlight(), 1);
    // This request also ends with the time-out, since the server still never answers.
    const auto last = nextAs<SendEmailAddressVerificationCodeResponse>(*m_client);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->sendEmailAddressVerificationCodeError(), SendEmailAddressVerificationCodeError::TimedOut);
    qDeleteAll(accepted);
}

TEST_F(SelfRegistrationTest, DeviceTokenAndKeyChangeTheSessionOnceAndSurviveARestart)
{
    // An iOS session created with a starting token, which the requests below replace.
    UserSession* ios = createSession(2, ClientType::iOS, QStringLiteral("apns-token"));
    const QByteArray sessionId = ios->userSessionId();
    session_test::Client& client = connectClient(sessionId);
    QSignalSpy tokenChanges(ios, &UserSession::voIpDeviceTokenChanged);
    QSignalSpy keyChanges(ios, &UserSession::pushNotificationEncryptionKeyChanged);
    // The same token and key are sent twice. Each signal fires once, so setting an unchanged value
    // emits nothing.
    for (int i = 0; i < 2; ++i) {
        deliver(client, SetVoIPDeviceTokenRequest(++m_requestId, QStringLiteral("pushkit-token")));
        ASSERT_TRUE(nextAs<SetVoIPDeviceTokenResponse>(client));
        deliver(client, SetPushNotificationEncryptionKeyRequest(++m_requestId, QByteArray(32, 'k')));
        ASSERT_TRUE(nextAs<SetPushNotificationEncryptionKeyResponse>(client));
    }
    EXPECT_EQ(tokenChanges.count(), 1);
    EXPECT_EQ(keyChanges.count(), 1);

    // The server is stopped and the engine reopened, so the session found afterwards comes from
    // storage, not from memory.
    stopServer();
    m_engine->close();
    m_engine->open();
    startServer();
    UserSession* restored = pool()->userSessionByUserSessionId(sessionId);
    ASSERT_TRUE(restored);
    // The token and key set through the requests survived the restart.
    EXPECT_EQ(restored->voIpDeviceToken(), QStringLiteral("pushkit-token"));
    EXPECT_EQ(restored->pushNotificationEncryptionKey(), QByteArray(32, 'k'));
}

// The real executable over TLS: a person registers with the code mailed
// through a server that takes authentication in the clear (allowed by the
// options), signs in, and the server sleeps while the code is pending.
TEST(SelfRegistrationEndToEnd, APersonRegistersWithAMailedCodeAndSignsIn)
{
    // The whole test is limited to 150 seconds.
    setTestTimeLimit(std::chrono::seconds(150));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString storage = dir.filePath(QStringLiteral("storage"));
    ASSERT_TRUE(QDir().mkpath(storage));
    RealSmtpServer smtp;
    // The SMTP server is started with "--plain-auth", matching the unencryptedAllowed flag set to
    // true below.
    ASSERT_TRUE(smtp.start(true, { QStringLiteral("--plain-auth") }));
    {
        // The holder sits in an inner block, so it is gone before the server process starts on the
        // same storage.
        server_test::EngineHolder holder(storage);
        ServerPropertyEngine* properties = holder.engine()->serverPropertyEngine();
        properties->setUserSelfRegistrationOptions(UserSelfRegistrationOptions(true, true));
        properties->setSmtpServerOptions(
            SmtpServerOptions(QStringLiteral("127.0.0.1"), smtp.port(), RealSmtpServer::UserName,
                RealSmtpServer::Password, QStringLiteral("server@example.org"), QString(), false, true));
    }
    // The free port is found the same way as above, then handed to the server process through
    // --listen.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    ServerProcess server(dir.path());
    server.start({ QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port),
        QStringLiteral("--storage-dir"), storage });
    ASSERT_TRUE(server.waitUntilRunning()) << server.output().toStdString();

    // The script receives the host, the port, the SMTP server's output directory and the server's
    // process id.
    const server_test::ProcessRun run = server_test::runProcess(QStringLiteral("python3"),
        { QStringLiteral(HALVET_TEST_DATA_DIR "/self_registration_e2e.py"), QStringLiteral("127.0.0.1"),
            QString::number(port), smtp.outputDir(), QString::number(server.processId()) });
    EXPECT_EQ(run.exitCode, 0) << run.describe() << server.output().toStdString();
    std::cout << run.standardOutput.toStdString();

    // SIGTERM is expected to stop the server with exit code 0.
    server.sendSignal(SIGTERM);
    EXPECT_EQ(server.waitForExit(), 0) << server.output().toStdString();
    // The storage is opened again after the process has exited, to check the user the script
    // registered. The address is kept in its given case.
    server_test::EngineHolder holder(storage);
    const User newbie = holder.engine()->userEngine()->userByUserName(QStringLiteral("newbie"));
    ASSERT_FALSE(newbie.isNull());
    EXPECT_EQ(newbie.properties().emailAddress(), QStringLiteral("Newbie@Example.org"));
}
