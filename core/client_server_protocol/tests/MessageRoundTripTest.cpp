// Closing checks over every message type: each has a class and a sample,
// survives its byte form through the factory with and without compression,
// answers a refused request with its own response type where it has one,
// clones without copying its payload, and seeds the fuzz target.
#include "NetworkMessage.h"
#include "Request.h"
#include "Response.h"
#include "impl/MessageBodyCompression.h"
#include "impl/NetworkMessageClasses.h"
#include "impl/NetworkMessageDispatch.h"
#include "prime/ByteArrayUtil.h"

#include "LogCapture.h"
#include "MessageSamples.h"

#include "MessagePrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include <QSet>

#include <memory>
#include <typeinfo>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HALVET_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define HALVET_ASAN 1
#endif
#if HALVET_ASAN
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

using namespace client_server_protocol;
using client_server_protocol_impl::MessageBodyCompression;
using client_server_protocol_impl::NetworkMessageDispatch;

namespace {

// A clone allocates its object and nothing that grows with the payload.
constexpr qsizetype kMaxCloneBytes = 1024;

// Bytes currently allocated on the heap by the whole process.
qsizetype allocatedBytes()
{
#if HALVET_ASAN
    return qsizetype(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return qsizetype(info.uordblks + info.hblkhd);
#endif
}

constexpr quint16 kMark = NetworkMessageType::NetworkMessageWithCompressedArgsDataMark;

// A 16-bit word of the byte form (a type id or the mark), little-endian.
QByteArray typeWord(quint16 value)
{
    QByteArray bytes;
    ByteArrayUtil::appendUInt16(bytes, value);
    return bytes;
}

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

// The closing test over the whole type table: every message type has its
// class and one sample; each sample goes through its byte form, plain and
// compressed, and the factory gives back the same class with the same body
// and text, logging nothing; exactly the listed requests are answered by
// their own response type when refused; and a clone shares the payload
// bytes instead of copying them.
TEST(MessageRoundTripTest, EveryTypeOfTheTable)
{
    const QSet<qint16> withErrorResponse = { 1, 3, 7, 9, 74, 78, 137, 157, 159, 172, 174, 176, 178, 180, 182,
        184, 186, 188, 190, 192, 194, 198, 200, 202, 210, 214, 216, 218, 223, 225, 227, 229, 232, 234, 238,
        241, 245, 248, 251, 254, 259, 261, 264, 266, 268, 270, 272, 274, 276, 278, 280, 282, 284, 288, 295,
        298, 300, 302, 308, 372, 381 };
    ASSERT_EQ(withErrorResponse.size(), 61);

    QMap<qint16, std::shared_ptr<NetworkMessage>> sampleByType;
    for (const auto& sample : messageSamples()) {
        EXPECT_FALSE(sample->isNull()) << qPrintable(sample->toString());
        EXPECT_FALSE(sampleByType.contains(sample->type().toInt())) << qPrintable(sample->type().name());
        sampleByType.insert(sample->type().toInt(), sample);
    }

    const ResponseError refusal("Access denied");
    int messageTypes = 0;
    for (qint16 value : NetworkMessageType::values()) {
        const NetworkMessageType type(value);
        const QString name = type.name();
        if (type == NetworkMessageType::Unknown
            || type == NetworkMessageType::NetworkMessageWithCompressedArgsDataMark) {
            EXPECT_FALSE(NetworkMessageDispatch::hasClass(type));
            EXPECT_FALSE(sampleByType.contains(value));
            continue;
        }
        ++messageTypes;
        ASSERT_TRUE(NetworkMessageDispatch::hasClass(type)) << qPrintable(name);
        ASSERT_TRUE(sampleByType.contains(value)) << qPrintable(name);
        const NetworkMessage& sample = *sampleByType.value(value);

        LogCapture log;
        const QByteArray body = sample.toArgs().toByteArray();
        const QByteArray plain = sample.toByteArray(false);
        const QByteArray written = sample.toByteArray(true);
        EXPECT_EQ(plain, typeWord(value) + body) << qPrintable(name);
        // The server compresses exactly the compressible types whose body
        // passes the threshold; the media types go plain however large (their
        // samples are larger than the threshold, so this says something).
        if (type.isCompressible()) {
            EXPECT_EQ(
                written.startsWith(typeWord(kMark)), body.size() > NetworkMessage::MaxUncompressedBodySize)
                << qPrintable(name);
        } else {
            EXPECT_GT(body.size(), NetworkMessage::MaxUncompressedBodySize) << qPrintable(name);
            EXPECT_EQ(written, plain) << qPrintable(name);
        }
        // A peer may compress any body, short or not: every type also reads
        // from a compressed form, so each goes through decompression once.
        const QByteArray compressed
            = typeWord(kMark) + typeWord(value) + MessageBodyCompression::compress(body);
        for (const QByteArray& bytes : { plain, written, compressed }) {
            const std::unique_ptr<NetworkMessage> read = create(bytes);
            ASSERT_NE(read, nullptr) << qPrintable(name) << " " << qPrintable(bytes.left(8).toHex());
            const NetworkMessage& readMessage = *read;
            EXPECT_EQ(typeid(readMessage), typeid(sample)) << qPrintable(name);
            EXPECT_EQ(read->type(), type);
            EXPECT_FALSE(read->isNull()) << qPrintable(name);
            EXPECT_EQ(read->toArgs().toByteArray(), body) << qPrintable(name);
            EXPECT_EQ(read->toString(), sample.toString());
            EXPECT_EQ(read->isRequest(), sample.isRequest());
            EXPECT_EQ(read->isResponse(), sample.isResponse());
        }

        const std::unique_ptr<Response> errorResponse(
            NetworkMessageDispatch::createErrorResponse(type, 7, refusal));
        EXPECT_EQ(errorResponse != nullptr, withErrorResponse.contains(value)) << qPrintable(name);
        EXPECT_EQ(type.hasErrorResponse(), withErrorResponse.contains(value)) << qPrintable(name);
        if (errorResponse) {
            EXPECT_TRUE(sample.isRequest()) << qPrintable(name);
            EXPECT_EQ(errorResponse->type(), type.responseType()) << qPrintable(name);
            EXPECT_EQ(errorResponse->requestId(), 7);
            EXPECT_EQ(errorResponse->error(), refusal);
        }

        const qsizetype before = allocatedBytes();
        const std::unique_ptr<NetworkMessage> copy(sample.clone());
        const qsizetype cloneCost = allocatedBytes() - before;
        ASSERT_NE(copy, nullptr) << qPrintable(name);
        EXPECT_LE(cloneCost, kMaxCloneBytes) << qPrintable(name);
        EXPECT_EQ(copy->toArgs(), sample.toArgs()) << qPrintable(name);
        EXPECT_EQ(copy->toString(), sample.toString()) << qPrintable(name);
        EXPECT_TRUE(log.texts().isEmpty()) << qPrintable(name) << ": " << qPrintable(log.texts().join('\n'));
    }
    EXPECT_EQ(messageTypes, 297);
    EXPECT_EQ(sampleByType.size(), 297);

    // A clone of a message carrying a 3 MiB payload costs what any other
    // clone costs.
    const QByteArray payload(3 * 1024 * 1024, 'f');
    const SvcVideoFrame svcFrame(
        1, true, { SvcVideoFrameLayer(QSize(1280, 720), 2, payload) }, QSize(1280, 720));
    const HalvetVideoFrame videoFrame(
        VideoCodingFormat::H264, payload, 0, true, 40, 0, 0, QSize(1, 90000), QByteArray());
    const QList<std::shared_ptr<NetworkMessage>> heavy = {
        std::make_shared<TransmitAudioFrameCommand>(payload),
        std::make_shared<AudioFrameEvent>(8, 3, payload),
        std::make_shared<TransmitSvcVideoFrameRequest>(5, svcFrame),
        std::make_shared<SvcVideoFrameEvent>(5, 8, svcFrame),
        std::make_shared<TransmitVideoFrameRequest>(6, videoFrame),
        std::make_shared<VideoFrameEvent>(8, videoFrame),
        std::make_shared<SendScreenVideoFrameRequest>(7, 77, payload),
        std::make_shared<ScreenVideoFrameEvent>(77, 8, payload),
        std::make_shared<CameraSnapshotBroadcast>(8, payload),
        std::make_shared<RemoteUserInputEvent>(77, 2, 8, payload),
        std::make_shared<AttachmentChunkResponse>(9, ResponseError(), 40, 0, payload),
    };
    for (const auto& message : heavy) {
        const qsizetype before = allocatedBytes();
        const std::unique_ptr<NetworkMessage> copy(message->clone());
        EXPECT_LE(allocatedBytes() - before, kMaxCloneBytes) << qPrintable(message->type().name());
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
