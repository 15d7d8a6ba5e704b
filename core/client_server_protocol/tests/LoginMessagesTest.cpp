/*
 * Tests how the login and logout messages are read from argument lists, how they are written back,
 * and what they log along the way. Each table test builds an ArgList, runs the message's fromArgs
 * inside a LogCapture, and compares the result with its row: the null flag, the decoded fields and
 * the critical lines logged. wrongArgsLine builds each expected failure line. The other tests pin
 * the texts of toString and toLogString, where passwords, text items and session ids are kept out
 * or masked. The last test checks that a failure line is cut at 1024 characters and ends with the
 * full length.
 */
#include "LoginRequest.h"
#include "LoginResponse.h"
#include "LogoutRequest.h"
#include "serialization/ArgList.h"

#include "LogCapture.h"
#include "TestArgs.h"

#include "MessagePrinters.h"

#include <gtest/gtest.h>

using namespace client_server_protocol;

// The rows show how fromArgs reads the items. Request id, user name and password are required.
// Client type and device token are read only as a pair, so a lone fourth item is skipped. The
// signed flag comes from a sixth item, and anything past six is not read. When the optional items
// are absent, a non-null request has Unknown, an empty token and signed true. For example, "six
// items" carries Int8 4 and false, which gives Android and unsigned.
TEST(LoginRequestTest, OptionalItemsDependOnTheItemCount)
{
    struct Case
    {
        const char* name;
        ArgList args;
        bool isNull;
        ClientType::Value clientType;
        QString deviceToken;
        bool isSigned;
        // Critical lines expected in order; an empty list means nothing may be logged.
        QStringList log;
    };
    // These short strings fill the user name and password slots; the failure lines show them only
    // as String[***].
    const QString a = "a";
    const QString b = "b";
    const QString t = "t";
    // A client type out of range leaves the request standing: it falls back to Unknown, logs one
    // line and still keeps the token. A wrong item type makes the request null, and a null request
    // reports signed false, unlike the true default of a non-null one.
    const QList<Case> cases = {
        { "three items", argsOf(qint32(5), a, b), false, ClientType::Unknown, "", true, {} },
        { "fourth item never read", argsOf(qint32(5), a, b, qint64(99)), false, ClientType::Unknown, "", true,
            {} },
        { "five items", argsOf(qint32(5), a, b, qint8(1), t), false, ClientType::Windows, "t", true, {} },
        { "six items", argsOf(qint32(5), a, b, qint8(4), t, false), false, ClientType::Android, "t", false,
            {} },
        { "seventh item ignored", argsOf(qint32(5), a, b, qint8(5), t, true, a), false, ClientType::iOS, "t",
            true, {} },
        { "client type out of range", argsOf(qint32(5), a, b, qint8(9), t), false, ClientType::Unknown, "t",
            true, { "Unexpected intValue: 9" } },
        { "flag not a Bool", argsOf(qint32(5), a, b, qint8(1), t, qint32(0)), true, ClientType::Unknown, "",
            false,
            { wrongArgsLine("ArgList[Int32:5, String[***], String[***], Int8:1, String[***], Int32:0]") } },
        { "client type not an Int8", argsOf(qint32(5), a, b, qint32(1), t), true, ClientType::Unknown, "",
            false, { wrongArgsLine("ArgList[Int32:5, String[***], String[***], Int32:1, String[***]]") } },
        { "password not a String", argsOf(qint32(5), a, qint32(7)), true, ClientType::Unknown, "", false,
            { wrongArgsLine("ArgList[Int32:5, String[***], Int32:7]") } },
    };
    for (const Case& c : cases) {
        // A fresh capture per row, made before fromArgs, so each row's lines are compared on their
        // own.
        LogCapture log;
        const LoginRequest request = LoginRequest::fromArgs(c.args);
        EXPECT_EQ(request.isNull(), c.isNull) << c.name;
        // type() keeps the request type even when parsing failed.
        EXPECT_EQ(request.type(), NetworkMessageType::LoginRequest) << c.name;
        EXPECT_EQ(request.clientType(), c.clientType) << c.name;
        EXPECT_EQ(request.clientDeviceToken(), c.deviceToken) << c.name;
        EXPECT_EQ(request.isClientSignedByProductionCertificate(), c.isSigned) << c.name;
        EXPECT_EQ(log.texts(QtCriticalMsg), c.log) << c.name;
        // Id, user name and password are pinned only for requests that parsed.
        if (!c.isNull) {
            EXPECT_EQ(request.requestId(), 5);
            EXPECT_EQ(request.userName(), "a");
            EXPECT_EQ(request.password(), "b");
        }
    }
}

// toString leaves out the password field altogether, not just its value, and the null request
// prints a bare Null.
TEST(LoginRequestTest, PasswordStaysOutOfTextsAndLogs)
{
    const QString password = "hunter2-ü";
    const LoginRequest request(3, "jdoe", password, ClientType::Windows, "", true);
    EXPECT_EQ(request.toString(),
        "LoginRequest[requestId()=3, m_userName=jdoe, m_clientType.name()=Windows, "
        "m_clientDeviceToken=, m_isClientSignedByProductionCertificate=true]");
    EXPECT_EQ(LoginRequest().toString(), "LoginRequest[Null]");

    // A malformed login from an unknown peer: the failure line shows no text
    // item, nested lists included, and stays short however long the body.
    ArgList nested = argsOf(password);
    // The Int32 in the client type slot makes parsing fail, so the whole list, including the
    // StringList, the nested list and the 5000-character string, goes into the failure line.
    ArgList args = argsOf(qint32(3), QString("jdoe"), password, qint32(1), QStringList { password });
    args.append(nested);
    args.append(QString(5000, QLatin1Char('p')));
    LogCapture log;
    EXPECT_TRUE(LoginRequest::fromArgs(args).isNull());
    const QStringList lines = log.texts();
    // Exactly one line, so the password cannot show up in a second message either.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0],
        wrongArgsLine("ArgList[Int32:3, String[***], String[***], Int32:1, StringList[***], "
                      "ArgList[***], String[***]]"));
}

// The response needs a request id, an Int8 status and the session id bytes. A user id (Int64,
// default -1) and a cloud flag (default false) may follow. A status out of range, such as 12 or
// -1, falls back to UnknownError with one line but the response stays usable. A wrong item type
// makes it null, and a null response reports user id 0 rather than -1. The failure line keeps the
// byte count, ByteArray(2), but masks the content, while this String item is printed as is.
TEST(LoginResponseTest, ReadsOptionalTrailingItems)
{
    const QByteArray s = QByteArray::fromHex("0a1b");
    struct Case
    {
        const char* name;
        ArgList args;
        bool isNull;
        LoginResponseStatus::Value status;
        qint64 userId;
        bool isCloud;
        QStringList log;
    };
    const QList<Case> cases = {
        { "three items", argsOf(qint32(3), qint8(0), s), false, LoginResponseStatus::Success, -1, false, {} },
        { "user id", argsOf(qint32(3), qint8(0), s, qint64(42)), false, LoginResponseStatus::Success, 42,
            false, {} },
        { "cloud flag", argsOf(qint32(3), qint8(0), s, qint64(42), true), false, LoginResponseStatus::Success,
            42, true, {} },
        { "status out of range", argsOf(qint32(3), qint8(12), s), false, LoginResponseStatus::UnknownError,
            -1, false, { "Unexpected value: 12" } },
        { "negative status", argsOf(qint32(3), qint8(-1), s), false, LoginResponseStatus::UnknownError, -1,
            false, { "Unexpected value: -1" } },
        // The session id is masked in the failure line.
        { "user id not an Int64", argsOf(qint32(3), qint8(0), s, QString("x")), true,
            LoginResponseStatus::UnknownError, 0, false,
            { wrongArgsLine("ArgList[Int32:3, Int8:0, ByteArray(2)[***], String[x]]") } },
    };
    for (const Case& c : cases) {
        LogCapture log;
        const LoginResponse response = LoginResponse::fromArgs(c.args);
        EXPECT_EQ(response.isNull(), c.isNull) << c.name;
        EXPECT_EQ(response.status(), c.status) << c.name;
        EXPECT_EQ(response.userId(), c.userId) << c.name;
        EXPECT_EQ(response.isCloudModeEnabled(), c.isCloud) << c.name;
        // fromArgs never fills the error field; every row reads back NoError.
        EXPECT_EQ(response.error().errorCode(), ResponseErrorCode::NoError) << c.name;
        EXPECT_EQ(log.texts(QtCriticalMsg), c.log) << c.name;
        if (!c.isNull) {
            // The session id bytes are compared only when the response parsed.
            EXPECT_EQ(response.userSessionId(), s) << c.name;
        }
    }
}

// A response made from a ResponseError keeps the text for local use only. toArgs writes the
// request id, a status byte, an empty session id, user id 0 and false, with no error item. Reading
// that back gives UnknownError and a default error, so the text never reaches the peer.
TEST(LoginResponseTest, ErrorIsNeverSentAndSessionIdIsRedactedForLogs)
{
    const LoginResponse refused(3, ResponseError("denied"));
    EXPECT_EQ(refused.error().errorText(), "denied");
    EXPECT_EQ(refused.toArgs(), argsOf(qint32(3), qint8(3), QByteArray(), qint64(0), false));
    const LoginResponse readBack = LoginResponse::fromArgs(refused.toArgs());
    EXPECT_EQ(readBack.status(), LoginResponseStatus::UnknownError);
    EXPECT_EQ(readBack.error(), ResponseError());

    const LoginResponse success(3, LoginResponseStatus::Success, QByteArray::fromHex("0a1b"), 42, false);
    // toString prints the session id as hex, while toLogString prints only its length, as "<2
    // bytes>".
    EXPECT_EQ(success.toString(),
        "LoginResponse[m_requestId=3, m_error=ResponseError[m_errorCode.name()=NoError, "
        "m_errorText=], m_status.name()=Success, m_userSessionId=0a1b, m_userId=42, "
        "m_isCloudModeEnabled=false]");
    EXPECT_EQ(success.toLogString(),
        "LoginResponse[m_requestId=3, m_error=ResponseError[m_errorCode.name()=NoError, "
        "m_errorText=], m_status.name()=Success, m_userSessionId=<2 bytes>, "
        "m_userId=42, m_isCloudModeEnabled=false]");
    // Even the null response prints its status, session id, user id and cloud flag, with the null
    // defaults.
    EXPECT_EQ(LoginResponse().toString(),
        "LoginResponse[Null, m_status.name()=UnknownError, m_userSessionId=, "
        "m_userId=0, m_isCloudModeEnabled=false]");
    // Messages without credentials log their plain text.
    EXPECT_EQ(LogoutRequest(7).toLogString(), "LogoutRequest[requestId()=7]");
}

// fromInt(7) is not a known value. It falls back to UnknownError and logs "Unexpected value".
// Forcing 7 straight into the constructor instead makes name() return "7" and log a second,
// different line.
TEST(LoginResponseStatusTest, NamesAndFallback)
{
    LogCapture log;
    EXPECT_EQ(LoginResponseStatus::fromInt(11).name(), "DirectoryServerUnsupportedUserNameError");
    EXPECT_EQ(LoginResponseStatus::fromInt(7), LoginResponseStatus::UnknownError);
    EXPECT_EQ(LoginResponseStatus(static_cast<LoginResponseStatus::Value>(7)).name(), "7");
    EXPECT_EQ(log.texts(QtCriticalMsg), (QStringList { "Unexpected value: 7", "Unexpected m_value: \"7\"" }));
}

// A logout response is the request id followed by the bytes of a serialized ResponseError. Empty
// bytes mean NoError, and the bytes of an ArgList holding an Int8 code and a text decode to that
// error. Undecodable bytes log their own line but leave a non-null response with NoError. Only a
// missing item makes the response null.
TEST(LogoutMessagesTest, BodiesAndTexts)
{
    struct Case
    {
        const char* name;
        ArgList args;
        bool isNull;
        ResponseErrorCode::Value code;
        QString text;
        QStringList log;
    };
    const QList<Case> cases = {
        { "no error", argsOf(qint32(7), QByteArray()), false, ResponseErrorCode::NoError, "", {} },
        { "common error", argsOf(qint32(7), argsOf(qint8(1), QString("denied")).toByteArray()), false,
            ResponseErrorCode::CommonError, "denied", {} },
        // Bad error bytes log their own line and leave the response standing.
        { "bad error bytes", argsOf(qint32(7), QByteArray::fromHex("ff")), false, ResponseErrorCode::NoError,
            "", { "Invalid serializedResponseError" } },
        { "error item missing", argsOf(qint32(7)), true, ResponseErrorCode::NoError, "",
            { wrongArgsLine("ArgList[Int32:7]") } },
    };
    for (const Case& c : cases) {
        LogCapture log;
        const LogoutResponse response = LogoutResponse::fromArgs(c.args);
        EXPECT_EQ(response.isNull(), c.isNull) << c.name;
        EXPECT_EQ(response.error().errorCode(), c.code) << c.name;
        EXPECT_EQ(response.error().errorText(), c.text) << c.name;
        EXPECT_EQ(log.texts(QtCriticalMsg), c.log) << c.name;
    }
    EXPECT_EQ(LogoutResponse().toString(), "LogoutResponse[Null]");
    EXPECT_EQ(LogoutResponse(7, ResponseError()).toString(),
        "LogoutResponse[m_requestId=7, m_error=ResponseError[m_errorCode.name()=NoError, m_errorText=]]");

    // LogoutRequest reads just the request id and ignores the trailing String.
    const LogoutRequest logout = LogoutRequest::fromArgs(argsOf(qint32(7), QString("x")));
    EXPECT_EQ(logout.toString(), "LogoutRequest[requestId()=7]");
    LogCapture log;
    // An empty list gives the null request and one wrong-args line for "ArgList[]".
    EXPECT_EQ(LogoutRequest::fromArgs(ArgList()).toString(), "LogoutRequest[Null]");
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { wrongArgsLine("ArgList[]") });
}

// Failure lines of any message stay within a kilobyte and say how long the
// full text was.
TEST(WrongArgsLineTest, LongBodiesAreCut)
{
    // This message prints its String item unmasked, so 3000 characters push the args text past the
    // 1024-character limit.
    const ArgList args = argsOf(qint32(7), QString(3000, QLatin1Char('z')));
    LogCapture log;
    EXPECT_TRUE(LogoutResponse::fromArgs(args).isNull());
    // The expected line is built from the same args text: its first 1024 characters plus the
    // suffix with the full size.
    const QString full = args.toString();
    ASSERT_EQ(log.texts().size(), 1);
    EXPECT_EQ(log.texts()[0],
        wrongArgsLine(full.left(1024) + QString("...[%1 characters in all]").arg(full.size())));
}
