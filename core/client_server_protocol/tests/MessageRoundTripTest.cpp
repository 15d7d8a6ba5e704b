// Closing checks over every message class: each has a sample, survives its
// byte form through the factory with and without compression, answers a
// refused request with its own response type where it has one, and seeds the
// fuzz target.
#include "NetworkMessage.h"
#include "Request.h"
#include "Response.h"
#include "impl/NetworkMessageDispatch.h"

#include "LogCapture.h"
#include "MessageSamples.h"

#include "MessagePrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include <memory>
#include <typeinfo>

using namespace client_server_protocol;
using client_server_protocol_impl::NetworkMessageDispatch;

namespace {

std::unique_ptr<NetworkMessage> create(const QByteArray& bytes)
{
    return std::unique_ptr<NetworkMessage>(NetworkMessage::createFromByteArray(bytes));
}

// "CreatePublicRoomRequest" -> "create_public_room_request".
QString seedName(const NetworkMessageType& type)
{
    return type.name()
        .replace(QRegularExpression(QStringLiteral("(?<=[a-z0-9])([A-Z])")), QStringLiteral("_\\1"))
        .toLower();
}

} // namespace

TEST(MessageRoundTripTest, EveryClassHasOneSample)
{
    QMap<qint16, int> samplesByType;
    for (const auto& sample : messageSamples()) {
        EXPECT_FALSE(sample->isNull()) << qPrintable(sample->toString());
        ++samplesByType[sample->type().toInt()];
    }
    for (qint16 value : NetworkMessageType::values()) {
        const NetworkMessageType type(value);
        if (NetworkMessageDispatch::hasClass(type)) {
            EXPECT_EQ(samplesByType.value(value), 1) << qPrintable(type.name());
        } else {
            EXPECT_FALSE(samplesByType.contains(value)) << qPrintable(type.name());
        }
    }
}

TEST(MessageRoundTripTest, EveryClassReadsBackThroughTheFactory)
{
    for (const auto& sample : messageSamples()) {
        const QString name = sample->type().name();
        LogCapture log;
        for (bool isCompressionAllowed : { false, true }) {
            const QByteArray bytes = sample->toByteArray(isCompressionAllowed);
            const std::unique_ptr<NetworkMessage> read = create(bytes);
            ASSERT_NE(read, nullptr) << qPrintable(name) << " compressed: " << isCompressionAllowed;
            const NetworkMessage& readMessage = *read;
            const NetworkMessage& sampleMessage = *sample;
            EXPECT_EQ(typeid(readMessage), typeid(sampleMessage)) << qPrintable(name);
            EXPECT_EQ(read->type(), sample->type());
            EXPECT_FALSE(read->isNull()) << qPrintable(name);
            EXPECT_EQ(read->toArgs().toByteArray(), sample->toArgs().toByteArray()) << qPrintable(name);
            EXPECT_EQ(read->toString(), sample->toString());
            EXPECT_EQ(read->isRequest(), sample->isRequest());
            EXPECT_EQ(read->isResponse(), sample->isResponse());
        }
        EXPECT_TRUE(log.texts().isEmpty()) << qPrintable(name) << ": " << qPrintable(log.texts().join('\n'));
    }
}

// The factory reads bodies in place: a parsed message must hold its own
// copies, whatever happens to the bytes it came from afterwards.
TEST(MessageRoundTripTest, ParsedMessagesOutliveTheirBytes)
{
    for (const auto& sample : messageSamples()) {
        const QString name = sample->type().name();
        for (bool isCompressionAllowed : { false, true }) {
            const QByteArray written = sample->toByteArray(isCompressionAllowed);
            // A buffer of its own, overwritten and then freed after the parse.
            QByteArray received(written.constData(), written.size());
            const std::unique_ptr<NetworkMessage> read = create(received);
            ASSERT_NE(read, nullptr) << qPrintable(name);
            received.fill('\xff');
            received = QByteArray();
            EXPECT_EQ(read->toArgs().toByteArray(), sample->toArgs().toByteArray()) << qPrintable(name);
            EXPECT_EQ(read->toString(), sample->toString()) << qPrintable(name);
        }
    }
}

// A null object says so in its text. Some classes label their null pair
// "isNull()" and print their fields after it; those listed here print no
// null pair, or label it otherwise, and list their members (their null texts
// are pinned in their own tests).
TEST(MessageRoundTripTest, NullObjectsPrintTheirNullForm)
{
    const QList<NetworkMessageType> listMembersWhenNull = {
        NetworkMessageType::SetSmtpServerOptionsRequest,
        NetworkMessageType::SetPushNotificationOptionsRequest,
        NetworkMessageType::SetServerSslOptionsRequest,
        NetworkMessageType::SetDirectoryServerOptionsRequest,
        NetworkMessageType::SendTestEmailRequest,
        NetworkMessageType::TestPushNotificationRequest,
        NetworkMessageType::BasicGlobalPermissionsChangedEvent,
        NetworkMessageType::BasicPublicRoomPermissionsChangedEvent,
        NetworkMessageType::BasicPrivateRoomPermissionsChangedEvent,
        NetworkMessageType::SetMeetingDateTimeDurationRequest,
        NetworkMessageType::SetIssueTypeRequest,
        NetworkMessageType::SetIssueStatusRequest,
        NetworkMessageType::SetTextMessagePriorityRequest,
        NetworkMessageType::SetTextMessageTypeRequest,
        NetworkMessageType::SetTextMessageUserReactionRequest,
        NetworkMessageType::SetUserSelfRegistrationOptionsRequest,
    };
    for (const auto& sample : messageSamples()) {
        const std::unique_ptr<NetworkMessage> null(NetworkMessageDispatch::createNull(sample->type()));
        ASSERT_NE(null, nullptr);
        const QString name = sample->type().name();
        const QString text = null->toString();
        if (listMembersWhenNull.contains(sample->type())) {
            EXPECT_TRUE(text.startsWith(name + "[") && !text.startsWith(name + "[Null")) << qPrintable(text);
        } else {
            EXPECT_TRUE(text.startsWith(name + "[Null") || text.startsWith(name + "[isNull()=true, "))
                << qPrintable(text);
        }
    }
}

TEST(MessageRoundTripTest, RefusedRequestsGetTheirOwnResponseType)
{
    const ResponseError refusal("Access denied");
    const QList<NetworkMessageType> withoutErrorItem = { NetworkMessageType::TcpPingResponse,
        NetworkMessageType::InitConnectionResponse, NetworkMessageType::LoginResponse };
    for (const auto& sample : messageSamples()) {
        if (!sample->isRequest()) {
            continue;
        }
        const auto& request = static_cast<const Request&>(*sample);
        const QSharedPointer<Response> response = NetworkMessage::createErrorResponse(request, refusal);
        const QString name = sample->type().name();
        if (!sample->type().hasErrorResponse()) {
            EXPECT_TRUE(response.isNull()) << qPrintable(name);
            continue;
        }
        ASSERT_FALSE(response.isNull()) << qPrintable(name);
        EXPECT_EQ(response->type(), sample->type().responseType()) << qPrintable(name);
        EXPECT_FALSE(response->isNull());
        EXPECT_EQ(response->requestId(), request.requestId());
        EXPECT_EQ(response->error(), refusal);
        // The error travels in the body, except for the three responses whose
        // body has no error item: those read back as NoError.
        const std::unique_ptr<NetworkMessage> read = create(response->toByteArray(false));
        ASSERT_NE(read, nullptr) << qPrintable(name);
        EXPECT_EQ(read->toArgs(), response->toArgs()) << qPrintable(name);
        const bool carriesError
            = response->toArgs() != NetworkMessage::createErrorResponse(request, ResponseError())->toArgs();
        EXPECT_EQ(static_cast<const Response&>(*read).error(), carriesError ? refusal : ResponseError())
            << qPrintable(name);
        EXPECT_EQ(carriesError, !withoutErrorItem.contains(response->type())) << qPrintable(name);
    }
}

// The fuzz target starts from one seed per class, named after its type, that
// the factory reads as that class.
TEST(MessageRoundTripTest, FuzzCorpusHoldsASeedPerClass)
{
    const QDir corpus(QStringLiteral(HALVET_TEST_DATA_DIR "/fuzz/corpus_network_message"));
    ASSERT_TRUE(corpus.exists());
    for (const auto& sample : messageSamples()) {
        QFile seed(corpus.filePath(seedName(sample->type())));
        ASSERT_TRUE(seed.open(QIODevice::ReadOnly)) << qPrintable(seed.fileName());
        LogCapture log;
        const std::unique_ptr<NetworkMessage> read = create(seed.readAll());
        ASSERT_NE(read, nullptr) << qPrintable(seed.fileName());
        EXPECT_EQ(read->type(), sample->type());
    }
}
