#include "CheckEmailAddressVerificationCodeRequest.h"
#include "CheckEmailAddressVerificationCodeResponse.h"
#include "IsUserNameAvailableRequest.h"
#include "IsUserNameAvailableResponse.h"
#include "SendEmailAddressVerificationCodeError.h"
#include "SendEmailAddressVerificationCodeRequest.h"
#include "SendEmailAddressVerificationCodeResponse.h"
#include "SetUserSelfRegistrationOptionsRequest.h"
#include "UserSelfRegistrationError.h"
#include "UserSelfRegistrationOptionsChangedEvent.h"
#include "UserSelfRegistrationOptionsRequest.h"
#include "UserSelfRegistrationOptionsResponse.h"
#include "UserSelfRegistrationRequest.h"
#include "UserSelfRegistrationRequirementsRequest.h"
#include "UserSelfRegistrationRequirementsResponse.h"
#include "UserSelfRegistrationResponse.h"

#include "LogCapture.h"
#include "MessageChecks.h"
#include "TestArgs.h"

#include "MessagePrinters.h"

#include <gtest/gtest.h>

using namespace client_server_protocol;

// Both outcome enumerations fall back to their last value, UnspecifiedError,
// with an "Unhandled case:" line; a listed value passes silently.
TEST(SelfRegistrationErrorsTest, FallBackToTheirLastValue)
{
    struct Row
    {
        qint8 byte;
        int value;
        QStringList lines;
    };
    for (const Row& row : QList<Row> { { 9, 6, { "Unhandled case: 9" } }, { 6, 6, {} }, { 3, 3, {} },
             { -1, 6, { "Unhandled case: -1" } } }) {
        const Parsed<UserSelfRegistrationResponse> read
            = parse<UserSelfRegistrationResponse>(argsOf(qint32(2), row.byte));
        EXPECT_FALSE(read.message.isNull()) << int(row.byte);
        EXPECT_EQ(read.message.userSelfRegistrationError().toInt(), row.value) << int(row.byte);
        EXPECT_EQ(read.lines, row.lines) << int(row.byte);
    }
    for (const Row& row : QList<Row> { { -1, 8, { "Unhandled case: -1" } }, { 8, 8, {} },
             { 9, 8, { "Unhandled case: 9" } }, { 7, 7, {} } }) {
        const Parsed<SendEmailAddressVerificationCodeResponse> read
            = parse<SendEmailAddressVerificationCodeResponse>(argsOf(qint32(2), row.byte, QString("why")));
        EXPECT_FALSE(read.message.isNull()) << int(row.byte);
        EXPECT_EQ(read.message.sendEmailAddressVerificationCodeError().toInt(), row.value) << int(row.byte);
        EXPECT_EQ(read.message.errorString(), "why");
        EXPECT_EQ(read.lines, row.lines) << int(row.byte);
    }
    EXPECT_EQ(UserSelfRegistrationError().toInt(), 0);
    EXPECT_EQ(SendEmailAddressVerificationCodeError(SendEmailAddressVerificationCodeError::TimedOut).name(),
        "TimedOut");

    // A name outside the list logs and prints the number.
    LogCapture log;
    EXPECT_EQ(UserSelfRegistrationResponse(2, UserSelfRegistrationError(UserSelfRegistrationError::Value(12)))
                  .toString(),
        "UserSelfRegistrationResponse[m_requestId=2, m_error=ResponseError[m_errorCode.name()=NoError, "
        "m_errorText=], "
        "m_userSelfRegistrationError.name()=12]");
    EXPECT_EQ(log.texts(), QStringList { "Unexpected m_value: 12" });
}

TEST(SendEmailAddressVerificationCodeTest, ItemsAndTexts)
{
    const ArgList twoItems = argsOf(qint32(2), qint8(0));
    const Parsed<SendEmailAddressVerificationCodeResponse> refused
        = parse<SendEmailAddressVerificationCodeResponse>(twoItems);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.lines, QStringList { wrongArgsLine(twoItems) });

    const SendEmailAddressVerificationCodeResponse response(
        2, SendEmailAddressVerificationCodeError::EmailSendingError, "550");
    EXPECT_EQ(response.toArgs(), argsOf(qint32(2), qint8(6), QString("550")));
    EXPECT_EQ(response.toString(),
        "SendEmailAddressVerificationCodeResponse[m_requestId=2, "
        "m_error=ResponseError[m_errorCode.name()=NoError, "
        "m_errorText=], m_sendEmailAddressVerificationCodeError.name()=EmailSendingError, "
        "m_errorString=550]");

    const SendEmailAddressVerificationCodeRequest request(3, "newbie", "n@example.org");
    EXPECT_EQ(request.toString(),
        "SendEmailAddressVerificationCodeRequest[requestId()=3, m_userName=newbie, "
        "m_emailAddress=n@example.org]");
    EXPECT_TRUE(parse<SendEmailAddressVerificationCodeRequest>(argsOf(qint32(3), QString("newbie")))
                    .message.isNull());
    EXPECT_EQ(SendEmailAddressVerificationCodeRequest().toString(),
        "SendEmailAddressVerificationCodeRequest[Null]");
}

// The registration steps report their outcome in their own members and
// write no error item: exactly the id and the Bool.
TEST(SelfRegistrationStepsTest, ResultResponsesWriteTwoItems)
{
    EXPECT_EQ(IsUserNameAvailableResponse(4, true).toArgs(), argsOf(qint32(4), true));
    EXPECT_EQ(CheckEmailAddressVerificationCodeResponse(4, false).toArgs(), argsOf(qint32(4), false));
    EXPECT_EQ(
        UserSelfRegistrationRequirementsResponse(4, true, false).toArgs(), argsOf(qint32(4), true, false));
    EXPECT_EQ(UserSelfRegistrationResponse(4, UserSelfRegistrationError::NoError).toArgs(),
        argsOf(qint32(4), qint8(0)));

    EXPECT_EQ(CheckEmailAddressVerificationCodeResponse(4, true).toString(),
        "CheckEmailAddressVerificationCodeResponse[m_requestId=4, "
        "m_error=ResponseError[m_errorCode.name()=NoError, "
        "m_errorText=], m_isVerificationCodeValid=true]");
    EXPECT_TRUE(roundTrip(IsUserNameAvailableResponse(4, true)).isUserNameAvailable());
    EXPECT_TRUE(parse<IsUserNameAvailableResponse>(argsOf(qint32(4), qint8(1))).message.isNull());
    EXPECT_TRUE(parse<CheckEmailAddressVerificationCodeResponse>(argsOf(qint32(4))).message.isNull());

    const UserSelfRegistrationRequirementsResponse requirements
        = roundTrip(UserSelfRegistrationRequirementsResponse(4, true, false));
    EXPECT_TRUE(requirements.isUserSelfRegistrationEnabled());
    EXPECT_FALSE(requirements.isEmailVerificationRequired());
    EXPECT_TRUE(parse<UserSelfRegistrationRequirementsResponse>(argsOf(qint32(4), true)).message.isNull());
}

TEST(SelfRegistrationRequestsTest, TextsAndMalformedBodies)
{
    // The user-name request prints no request id.
    const IsUserNameAvailableRequest nameRequest(4, "newbie");
    EXPECT_EQ(nameRequest.toString(), "IsUserNameAvailableRequest[m_userName=newbie]");
    EXPECT_EQ(IsUserNameAvailableRequest().toString(), "IsUserNameAvailableRequest[Null]");
    const ArgList noName = argsOf(qint32(4));
    const Parsed<IsUserNameAvailableRequest> refusedName = parse<IsUserNameAvailableRequest>(noName);
    EXPECT_TRUE(refusedName.message.isNull());
    EXPECT_EQ(refusedName.lines, QStringList { wrongArgsLine(noName) });

    const CheckEmailAddressVerificationCodeRequest check(5, "newbie", "n@example.org", "123456");
    EXPECT_EQ(check.toString(),
        "CheckEmailAddressVerificationCodeRequest[requestId()=5, m_userName=newbie, "
        "m_emailAddress=n@example.org, m_verificationCode=123456]");
    EXPECT_TRUE(parse<CheckEmailAddressVerificationCodeRequest>(
        argsOf(qint32(5), QString("newbie"), QString("n@example.org")))
                    .message.isNull());

    EXPECT_EQ(UserSelfRegistrationRequirementsRequest(6).toString(),
        "UserSelfRegistrationRequirementsRequest[requestId()=6]");
    EXPECT_EQ(UserSelfRegistrationOptionsRequest(6).toString(),
        "UserSelfRegistrationOptionsRequest[requestId()=6]");
    EXPECT_TRUE(parse<UserSelfRegistrationOptionsRequest>(argsOf(QString("6"))).message.isNull());
}

// The password never reaches a text form or a log line.
TEST(UserSelfRegistrationRequestTest, PasswordStaysOutOfTextsAndLogs)
{
    const UserSelfRegistrationRequest request(7, "newbie", "Secret-42", "n@example.org", "123456");
    EXPECT_EQ(request.toString(),
        "UserSelfRegistrationRequest[requestId()=7, m_userName=newbie, m_password.size()=9, "
        "m_emailAddress=n@example.org, m_verificationCode=123456]");
    EXPECT_EQ(roundTrip(request).password(), "Secret-42");

    // Four items: the code is required.
    const Parsed<UserSelfRegistrationRequest> refused = parse<UserSelfRegistrationRequest>(
        argsOf(qint32(7), QString("newbie"), QString("Secret-42"), QString("n@example.org")));
    EXPECT_TRUE(refused.message.isNull());
    ASSERT_EQ(refused.lines.size(), 1);
    EXPECT_TRUE(refused.lines.first().startsWith("Wrong args: "));
    EXPECT_FALSE(refused.lines.first().contains("Secret-42")) << qPrintable(refused.lines.first());
    EXPECT_EQ(refused.message.toString(), "UserSelfRegistrationRequest[Null]");
}

TEST(UserSelfRegistrationOptionsMessagesTest, OptionBytes)
{
    // Enabled, verification not required: tag, 1, tag, 0.
    const QByteArray optionBytes = UserSelfRegistrationOptions(true, false).toByteArray();
    ASSERT_EQ(optionBytes.size(), 4);
    EXPECT_EQ(optionBytes.at(1), 1);
    EXPECT_EQ(optionBytes.at(3), 0);
    EXPECT_EQ(optionBytes.at(0), optionBytes.at(2));

    // Bytes the options reject leave a message holding the null options,
    // after the options' own line.
    const Parsed<SetUserSelfRegistrationOptionsRequest> emptyOptions
        = parse<SetUserSelfRegistrationOptionsRequest>(argsOf(qint32(8), QByteArray()));
    EXPECT_FALSE(emptyOptions.message.isNull());
    EXPECT_TRUE(emptyOptions.message.userSelfRegistrationOptions().isNull());
    EXPECT_EQ(emptyOptions.lines.size(), 1);
    EXPECT_EQ(emptyOptions.message.toString(),
        "SetUserSelfRegistrationOptionsRequest[requestId()=8, "
        "m_userSelfRegistrationOptions=UserSelfRegistrationOptions[Null]]");

    const Parsed<UserSelfRegistrationOptionsChangedEvent> event
        = parse<UserSelfRegistrationOptionsChangedEvent>(argsOf(QByteArray("junk")));
    EXPECT_FALSE(event.message.isNull());
    EXPECT_TRUE(event.message.userSelfRegistrationOptions().isNull());
    EXPECT_TRUE(parse<UserSelfRegistrationOptionsChangedEvent>(argsOf(true)).message.isNull());

    const UserSelfRegistrationOptionsResponse response = roundTrip(UserSelfRegistrationOptionsResponse(
        9, ResponseError("denied"), UserSelfRegistrationOptions(false, true)));
    EXPECT_EQ(response.error(), ResponseError("denied"));
    EXPECT_EQ(response.userSelfRegistrationOptions(), UserSelfRegistrationOptions(false, true));
    const Parsed<UserSelfRegistrationOptionsResponse> badOptions
        = parse<UserSelfRegistrationOptionsResponse>(argsOf(qint32(9), QByteArray(), QByteArray("x")));
    EXPECT_FALSE(badOptions.message.isNull());
    EXPECT_TRUE(badOptions.message.userSelfRegistrationOptions().isNull());
    const ArgList twoItems = argsOf(qint32(9), QByteArray());
    EXPECT_EQ(
        parse<UserSelfRegistrationOptionsResponse>(twoItems).lines, QStringList { wrongArgsLine(twoItems) });

    EXPECT_EQ(roundTrip(SetUserSelfRegistrationOptionsResponse(9, ResponseError("denied"))).error(),
        ResponseError("denied"));
}
