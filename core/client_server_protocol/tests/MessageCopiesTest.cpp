#include "LoginRequest.h"
#include "LoginResponse.h"
#include "LogoutRequest.h"
#include "ServerErrorEvent.h"
#include "impl/NetworkMessageDispatch.h"
#include "serialization/ArgList.h"

#include "LogCapture.h"
#include "MessageSamples.h"
#include "ProbeMessage.h"

#include "MessagePrinters.h"

#include <gtest/gtest.h>

#include <QSet>

#include <memory>
#include <typeinfo>

using namespace client_server_protocol;
using client_server_protocol_impl::NetworkMessageDispatch;

namespace {

void expectSameMessage(const NetworkMessage& copy, const NetworkMessage& source)
{
    EXPECT_EQ(typeid(copy), typeid(source));
    EXPECT_EQ(copy.type(), source.type());
    EXPECT_EQ(copy.isNull(), source.isNull());
    EXPECT_EQ(copy.toArgs(), source.toArgs());
    EXPECT_EQ(copy.toString(), source.toString());
}

} // namespace

TEST(MessageCopiesTest, CloneOfEveryClass)
{
    QSet<qint16> sampled;
    for (const auto& sample : messageSamples()) {
        sampled.insert(sample->type().toInt());
        const std::unique_ptr<NetworkMessage> copy(sample->clone());
        ASSERT_NE(copy, nullptr) << qPrintable(sample->type().name());
        expectSameMessage(*copy, *sample);
    }
    for (qint16 value : NetworkMessageType::values()) {
        const NetworkMessageType type(value);
        if (!NetworkMessageDispatch::hasClass(type)) {
            continue;
        }
        EXPECT_TRUE(sampled.contains(value)) << "no sample of " << qPrintable(type.name());
        // The null object of each class copies to a null object of that class.
        const std::unique_ptr<NetworkMessage> null(NetworkMessageDispatch::createNull(type));
        ASSERT_NE(null, nullptr);
        EXPECT_TRUE(null->isNull());
        EXPECT_EQ(null->type(), type) << "the null constructor must set its own type";
        const std::unique_ptr<NetworkMessage> copy(null->clone());
        ASSERT_NE(copy, nullptr);
        expectSameMessage(*copy, *null);
    }
}

// Sending one message to many connections clones it once per connection: the
// payload must be shared, not copied.
TEST(MessageCopiesTest, CloneSharesPayloadBytes)
{
    const LoginResponse source(4, LoginResponseStatus::Success, QByteArray(1024 * 1024, 'm'), 42, false);
    const std::unique_ptr<NetworkMessage> copy(source.clone());
    const auto* response = dynamic_cast<const LoginResponse*>(copy.get());
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->userSessionId().constData(), source.userSessionId().constData());
}

TEST(MessageCopiesTest, CloneOfTypesWithoutClass)
{
    struct Case
    {
        NetworkMessageType type;
        QString line;
    };
    const QList<Case> cases = {
        { NetworkMessageType::Unknown, "Unknown is unexpected" },
        { NetworkMessageType::NetworkMessageWithCompressedArgsDataMark,
            "NetworkMessageWithCompressedArgsDataMark is unexpected" },
        { NetworkMessageType(qint16(5)), "Unhandled case: \"5\"" },
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(ProbeMessage(c.type).clone(), nullptr);
        EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { c.line });
    }
}

TEST(MessageCopiesTest, ErrorResponses)
{
    const ResponseError denied("denied");
    {
        const QSharedPointer<Response> response = NetworkMessage::createErrorResponse(
            LoginRequest(7, "u", "p", ClientType::Web, "", false), denied);
        ASSERT_FALSE(response.isNull());
        EXPECT_EQ(response->type(), NetworkMessageType::LoginResponse);
        EXPECT_NE(response.dynamicCast<LoginResponse>(), nullptr);
        EXPECT_FALSE(response->isNull());
        EXPECT_EQ(response->requestId(), 7);
        EXPECT_EQ(response->error(), denied);
    }
    {
        // A null request gives a response to request id 0; the error is kept
        // whatever its code.
        const QSharedPointer<Response> response
            = NetworkMessage::createErrorResponse(LogoutRequest(), ResponseError());
        ASSERT_FALSE(response.isNull());
        EXPECT_NE(response.dynamicCast<LogoutResponse>(), nullptr);
        EXPECT_EQ(response->requestId(), 0);
        EXPECT_EQ(response->toArgs(), LogoutResponse(0, ResponseError()).toArgs());
    }

    // Every type without an error response, and every non-request, gives
    // none, silently.
    LogCapture log;
    for (qint16 value : NetworkMessageType::values()) {
        const NetworkMessageType type(value);
        if (type.hasErrorResponse()) {
            continue;
        }
        const std::unique_ptr<Response> none(NetworkMessageDispatch::createErrorResponse(type, 1, denied));
        EXPECT_EQ(none, nullptr) << value;
    }
    EXPECT_TRUE(log.texts().isEmpty());
}
