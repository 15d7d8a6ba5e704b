/*
 * Tests the shared pieces that the messages build on: ResponseError and its byte form, the
 * ResponseErrorCode names, ServerErrorEvent, the request id counter and the session id hash. A
 * ResponseError travels as the bytes of an ArgList holding an Int8 code and a String text, and
 * NoError is written as empty bytes. The table test shows how each unusual or broken input decodes
 * and what it logs. The counter tests pin the first ids and the wrap from the largest qint32 to
 * the smallest. They also check that Request::nextRequestId gives distinct ids across threads.
 */
#include "LogoutRequest.h"
#include "ServerErrorEvent.h"
#include "UserSessionIdHash.h"
#include "impl/RequestIdCounter.h"
#include "serialization/ArgList.h"

#include "LogCapture.h"

#include <QSet>

#include "MessagePrinters.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

using namespace client_server_protocol;

namespace {

// Lays out a ResponseError's byte form by hand: the Int8 code, then the text.
ArgList errorArgs(qint8 code, const QString& text)
{
    ArgList args;
    args.append(code);
    args.append(text);
    return args;
}

} // namespace

TEST(ResponseErrorTest, ByteFormLeavesNoErrorEmpty)
{
    EXPECT_TRUE(ResponseError().toByteArray().isEmpty());
    // An error built from a text alone is written with code 1 and that text.
    EXPECT_EQ(ResponseError("x").toByteArray(), errorArgs(1, "x").toByteArray());
    // A NoError that somehow carries a text still writes nothing.
    const ResponseError noErrorWithText = ResponseError::fromByteArray(errorArgs(0, "ignored").toByteArray());
    EXPECT_EQ(noErrorWithText.errorCode(), ResponseErrorCode::NoError);
    EXPECT_EQ(noErrorWithText.errorText(), "ignored");
    EXPECT_TRUE(noErrorWithText.toByteArray().isEmpty());
}

// Unknown codes, such as 7, become CommonError with a logged line, and items after the text are
// ignored. Bytes that are no list give NoError with "Invalid serializedResponseError". A list
// missing the text gives NoError, and the reader's line names index 1 as the failed read.
TEST(ResponseErrorTest, FromByteArrayFallsBackToNoError)
{
    ArgList codeOnly;
    codeOnly.append(qint8(2));
    ArgList withExtra = errorArgs(3, "x");
    withExtra.append(qint32(5));
    struct Case
    {
        const char* name;
        QByteArray bytes;
        ResponseErrorCode::Value code;
        QString text;
        QStringList log;
    };
    const QList<Case> cases = {
        { "empty", QByteArray(), ResponseErrorCode::NoError, "", {} },
        { "common", errorArgs(1, "denied").toByteArray(), ResponseErrorCode::CommonError, "denied", {} },
        { "client", errorArgs(2, "bad").toByteArray(), ResponseErrorCode::ClientError, "bad", {} },
        { "unknown code", errorArgs(7, "x").toByteArray(), ResponseErrorCode::CommonError, "x",
            { "Unexpected value: 7" } },
        { "extra items ignored", withExtra.toByteArray(), ResponseErrorCode::ServerError, "x", {} },
        { "no list", QByteArray::fromHex("0601"), ResponseErrorCode::NoError, "",
            { "Invalid serializedResponseError" } },
        { "text missing", codeOnly.toByteArray(), ResponseErrorCode::NoError, "",
            { "\"Wrong args; it=ArgReader[m_args=ArgList[Int8:2], m_nextIndex=1, "
              "m_errorText=Cannot read QString by index 1]\"" } },
    };
    for (const Case& c : cases) {
        LogCapture log;
        const ResponseError error = ResponseError::fromByteArray(c.bytes);
        EXPECT_EQ(error.errorCode(), c.code) << c.name;
        EXPECT_EQ(error.errorText(), c.text) << c.name;
        EXPECT_EQ(log.texts(QtCriticalMsg), c.log) << c.name;
    }
}

TEST(ResponseErrorTest, CodeNamesAndTextForms)
{
    LogCapture log;
    EXPECT_EQ(ResponseErrorCode(ResponseErrorCode::ServerError).name(), "ServerError");
    // An unnamed value prints its number as its name and logs one line.
    EXPECT_EQ(ResponseErrorCode(static_cast<ResponseErrorCode::Value>(9)).name(), "9");
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { "Unexpected m_value: \"9\"" });

    EXPECT_EQ(ResponseError().toString(), "ResponseError[m_errorCode.name()=NoError, m_errorText=]");
    EXPECT_EQ(ResponseError("Access denied").toString(),
        "ResponseError[m_errorCode.name()=CommonError, m_errorText=Access denied]");
    // The qualified call reaches the base Response text, which has its own Null form.
    EXPECT_EQ(LogoutResponse().Response::toString(), "Response[Null]");
    EXPECT_EQ(LogoutResponse(7, ResponseError()).Response::toString(),
        "Response[m_requestId=7, m_error=ResponseError[m_errorCode.name()=NoError, m_errorText=]]");
}

TEST(ServerErrorEventTest, BodyTextAndRefusal)
{
    // The body is a single String; the event counts as neither a request nor a response.
    const ServerErrorEvent event("Login required");
    EXPECT_FALSE(event.isNull());
    EXPECT_FALSE(event.isRequest());
    EXPECT_FALSE(event.isResponse());
    EXPECT_EQ(event.type(), NetworkMessageType::ServerErrorEvent);
    EXPECT_EQ(event.toString(), "ServerErrorEvent[m_explanation=Login required]");
    const ServerErrorEvent read = ServerErrorEvent::fromArgs(event.toArgs());
    EXPECT_FALSE(read.isNull());
    EXPECT_EQ(read.explanation(), "Login required");

    ArgList notAString;
    notAString.append(qint32(1));
    // An empty list and an Int32 in place of the text both give the null event of the same type.
    // Each logs "Wrong args:" with the quoted args text, a different format from wrongArgsLine.
    for (const ArgList& args : { ArgList(), notAString }) {
        LogCapture log;
        const ServerErrorEvent refused = ServerErrorEvent::fromArgs(args);
        EXPECT_TRUE(refused.isNull());
        EXPECT_EQ(refused.type(), NetworkMessageType::ServerErrorEvent);
        EXPECT_EQ(refused.toString(), "ServerErrorEvent[Null]");
        EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { "Wrong args: \"" + args.toString() + "\"" });
    }
}

TEST(RequestIdTest, CounterStartsAtOneAndWraps)
{
    // A default counter hands out 1 first, then counts up by one.
    client_server_protocol_impl::RequestIdCounter counter;
    EXPECT_EQ(counter.next(), 1);
    EXPECT_EQ(counter.next(), 2);

    // next returns the start value first, then wraps to the smallest qint32, so ids can be
    // negative after a wrap.
    client_server_protocol_impl::RequestIdCounter nearEnd(std::numeric_limits<qint32>::max());
    EXPECT_EQ(nearEnd.next(), std::numeric_limits<qint32>::max());
    EXPECT_EQ(nearEnd.next(), std::numeric_limits<qint32>::min());
}

TEST(RequestIdTest, ConcurrentCallersGetDistinctIds)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    // Each thread appends only to its own inner list, ids[t], and the lists are merged after every
    // join.
    QList<QList<qint32>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&ids, t] {
            for (int i = 0; i < kPerThread; ++i) {
                ids[t].append(Request::nextRequestId());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    QSet<qint32> distinct;
    for (const QList<qint32>& list : ids) {
        for (qint32 id : list) {
            distinct.insert(id);
        }
    }
    // 4 threads times 2000 calls is 8000 ids, so an equal set size means no id was handed out
    // twice.
    EXPECT_EQ(distinct.size(), kThreads * kPerThread);
}

TEST(UserSessionIdHashTest, FirstSixteenBytesOfSha1)
{
    const QByteArray emptyDigest = QByteArray::fromHex("da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // The hash of empty input must equal the first 16 of the 20 bytes held in emptyDigest.
    EXPECT_EQ(calculateUserSessionIdHash(QByteArray()), emptyDigest.left(16));
    // SHA-1 of "abc" is a9993e364706816aba3e25717850c26c9cd0d89d.
    EXPECT_EQ(calculateUserSessionIdHash("abc"), QByteArray::fromHex("a9993e364706816aba3e25717850c26c"));
}
