/*
 * Tests the messages that carry media: SVC and plain video frames, audio frames, screen sharing
 * frames and the control messages around screen sharing. The helpers build a sample SVC frame and
 * a VP9 frame whose payload can be swapped for a large buffer. parse reads a message from args and
 * returns it together with the lines it logged, and roundTrip reads back what a message wrote. The
 * checks pin the exact item layout of toArgs and the texts. They show that bad or missing items
 * give the null message with one wrong-args line. They show that frame messages go out
 * uncompressed while other messages may be compressed. They also show that a clone of a parsed
 * frame message shares its frame bytes.
 */
#include "AudioFrameEvent.h"
#include "CameraSnapshotBroadcast.h"
#include "KeyFrameForScreenSharingRequiredEvent.h"
#include "KeyFrameForScreenSharingRequiredRequest.h"
#include "NotifyScreenSharingFinishedCommand.h"
#include "RemoteUserInputEvent.h"
#include "ScreenVideoFrameEvent.h"
#include "SendScreenVideoFrameRequest.h"
#include "SvcVideoFrameEvent.h"
#include "SvcVideoFrameEventConfirmationCommand.h"
#include "TransmitAudioFrameCommand.h"
#include "TransmitSvcVideoFrameRequest.h"
#include "TransmitSvcVideoFrameResponse.h"
#include "TransmitVideoFrameRequest.h"
#include "TransmitVideoFrameResponse.h"
#include "VideoFrameEvent.h"
#include "impl/SvcVideoFrameSerializer.h"
#include "impl/VideoFrameSerializer.h"

#include "MessageChecks.h"
#include "TestArgs.h"

#include "MessagePrinters.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <functional>
#include <memory>

using namespace client_server_protocol;
using client_server_protocol_impl::SvcVideoFrameSerializer;
using client_server_protocol_impl::VideoFrameSerializer;

namespace {

// Two layers, the 320x180 base first and the 1280x720 top last. The top layer's data can be
// replaced, so a big payload always sits in layers().last().
SvcVideoFrame svcFrame(const QByteArray& topLayer = QByteArray("top"))
{
    return SvcVideoFrame(12, true,
        { SvcVideoFrameLayer(QSize(320, 180), 1, QByteArray("base")),
            SvcVideoFrameLayer(QSize(1280, 720), 2, topLayer) },
        QSize(1280, 720));
}

// Only the encoded data varies between calls; the other arguments are fixed sample values, so
// equality after a round trip covers every field.
HalvetVideoFrame videoFrame(const QByteArray& data = QByteArray("frame"))
{
    return HalvetVideoFrame(
        VideoCodingFormat::VP9, data, 0, true, 40, 1000, 960, QSize(1, 90000), QByteArray("aux"));
}

// Bytes that are a list but no frame of either kind.
ArgList notAFrame()
{
    // The bytes of this list decode as a valid ArgList but as neither kind of frame, so they
    // exercise the frame decoding rather than the list reading.
    return argsOf(QString("frame"));
}

} // namespace

// Empty frame bytes stand for the null frame and make a message; bytes that
// are no frame make the null message and one line.
TEST(SvcVideoFrameMessagesTest, FrameItem)
{
    // The body is the request id followed by the frame bytes exactly as SvcVideoFrameSerializer
    // writes them.
    const TransmitSvcVideoFrameRequest request(5, svcFrame());
    EXPECT_EQ(request.toArgs(), argsOf(qint32(5), SvcVideoFrameSerializer::toByteArray(svcFrame())));
    EXPECT_EQ(roundTrip(request).svcVideoFrame(), svcFrame());
    EXPECT_EQ(request.toString(),
        "TransmitSvcVideoFrameRequest[requestId()=5, m_svcVideoFrame=" + svcFrame().toString() + "]");

    // An empty bytes item is accepted. It gives a non-null message holding the null frame and logs
    // nothing.
    const Parsed<TransmitSvcVideoFrameRequest> empty
        = parse<TransmitSvcVideoFrameRequest>(argsOf(qint32(5), QByteArray()));
    EXPECT_FALSE(empty.message.isNull());
    EXPECT_TRUE(empty.message.svcVideoFrame().isNull());
    EXPECT_TRUE(empty.lines.isEmpty());

    // Four ways to fail: list bytes that are no frame, a single 0xff byte that is no list, a
    // missing item, and a String where bytes belong. Each gives the null message with the null
    // frame and exactly one line naming the whole args.
    for (const ArgList& args : { argsOf(qint32(5), notAFrame().toByteArray()),
             argsOf(qint32(5), QByteArray("\xff")), argsOf(qint32(5)), argsOf(qint32(5), QString("x")) }) {
        const Parsed<TransmitSvcVideoFrameRequest> read = parse<TransmitSvcVideoFrameRequest>(args);
        EXPECT_TRUE(read.message.isNull()) << qPrintable(args.toString());
        EXPECT_TRUE(read.message.svcVideoFrame().isNull());
        EXPECT_EQ(read.lines, QStringList { wrongArgsLine(args) });
    }

    // The event body is the event id, the sender user id, then the same frame bytes.
    const SvcVideoFrameEvent event(41, 8, svcFrame());
    EXPECT_EQ(
        event.toArgs(), argsOf(qint64(41), qint64(8), SvcVideoFrameSerializer::toByteArray(svcFrame())));
    EXPECT_EQ(roundTrip(event).svcVideoFrame(), svcFrame());
    EXPECT_EQ(event.toString(),
        "SvcVideoFrameEvent[m_svcVideoFrameEventId=41, m_senderUserId=8, m_svcVideoFrame="
            + svcFrame().toString() + "]");
    EXPECT_EQ(SvcVideoFrameEvent().toString(), "SvcVideoFrameEvent[Null]");
    // Frame bytes that do not decode make the event null, just as they do for the request.
    const ArgList badEventFrame = argsOf(qint64(41), qint64(8), notAFrame().toByteArray());
    const Parsed<SvcVideoFrameEvent> refused = parse<SvcVideoFrameEvent>(badEventFrame);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.lines, QStringList { wrongArgsLine(badEventFrame) });

    // The quality control fills a null event by assignment.
    SvcVideoFrameEvent filled;
    // Assignment must clear the null state as well as replace the fields; the toArgs below shows
    // the new id, 42, going out.
    filled = SvcVideoFrameEvent(42, 8, svcFrame());
    EXPECT_FALSE(filled.isNull());
    EXPECT_EQ(
        filled.toArgs(), argsOf(qint64(42), qint64(8), SvcVideoFrameSerializer::toByteArray(svcFrame())));
}

TEST(SvcVideoFrameMessagesTest, ResponseAndConfirmation)
{
    // No error item: exactly the request id and the server's clock.
    const TransmitSvcVideoFrameResponse response(5, 1700000000123);
    EXPECT_EQ(response.toArgs(), argsOf(qint32(5), qint64(1700000000123)));
    EXPECT_EQ(response.toString(),
        "TransmitSvcVideoFrameResponse[m_requestId=5, m_error=ResponseError[m_errorCode.name()=NoError, "
        "m_errorText=], m_serverUtcTimestampInMillis=1700000000123]");
    const TransmitSvcVideoFrameResponse read = roundTrip(response);
    EXPECT_EQ(read.serverUtcTimestampInMillis(), 1700000000123);
    EXPECT_EQ(read.error(), ResponseError());
    // Error bytes in the slot of the Int64 time do not parse, so the response is null; no error
    // item is ever read here.
    const ArgList errorInPlaceOfTime = argsOf(qint32(5), ResponseError("x").toByteArray());
    const Parsed<TransmitSvcVideoFrameResponse> refused
        = parse<TransmitSvcVideoFrameResponse>(errorInPlaceOfTime);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.lines, QStringList { wrongArgsLine(errorInPlaceOfTime) });
    // The null response still prints its timestamp, with value 0.
    EXPECT_EQ(TransmitSvcVideoFrameResponse().toString(),
        "TransmitSvcVideoFrameResponse[Null, m_serverUtcTimestampInMillis=0]");

    // The confirmation body is the event id and the client's time, both Int64; without the time it
    // is null.
    const SvcVideoFrameEventConfirmationCommand confirmation(41, 1700000000456);
    EXPECT_EQ(confirmation.toArgs(), argsOf(qint64(41), qint64(1700000000456)));
    EXPECT_EQ(confirmation.toString(),
        "SvcVideoFrameEventConfirmationCommand[m_svcVideoFrameEventId=41, "
        "m_clientUtcTimestampInMillis=1700000000456]");
    EXPECT_TRUE(parse<SvcVideoFrameEventConfirmationCommand>(argsOf(qint64(41))).message.isNull());
}

// The plain video messages follow the SVC pattern but use VideoFrameSerializer, and the event has
// no event id, only the sender.
TEST(VideoFrameMessagesTest, FrameItemAndResponse)
{
    const TransmitVideoFrameRequest request(6, videoFrame());
    EXPECT_EQ(request.toArgs(), argsOf(qint32(6), VideoFrameSerializer::toByteArray(videoFrame())));
    EXPECT_EQ(roundTrip(request).videoFrame(), videoFrame());
    EXPECT_EQ(request.toString(),
        "TransmitVideoFrameRequest[requestId()=6, m_videoFrame=" + videoFrame().toString() + "]");
    // As for SVC, empty frame bytes give a non-null request that holds the null frame.
    EXPECT_TRUE(
        parse<TransmitVideoFrameRequest>(argsOf(qint32(6), QByteArray())).message.videoFrame().isNull());
    EXPECT_FALSE(parse<TransmitVideoFrameRequest>(argsOf(qint32(6), QByteArray())).message.isNull());

    const VideoFrameEvent event(8, videoFrame());
    EXPECT_EQ(event.toArgs(), argsOf(qint64(8), VideoFrameSerializer::toByteArray(videoFrame())));
    EXPECT_EQ(roundTrip(event).videoFrame(), videoFrame());
    EXPECT_EQ(
        event.toString(), "VideoFrameEvent[m_senderUserId=8, m_videoFrame=" + videoFrame().toString() + "]");
    // Non-frame bytes and a missing item both make the event null, with its null frame and one
    // line.
    for (const ArgList& args : { argsOf(qint64(8), notAFrame().toByteArray()), argsOf(qint64(8)) }) {
        const Parsed<VideoFrameEvent> read = parse<VideoFrameEvent>(args);
        EXPECT_TRUE(read.message.isNull());
        EXPECT_TRUE(read.message.videoFrame().isNull());
        EXPECT_EQ(read.lines, QStringList { wrongArgsLine(args) });
    }

    // The response is the request id alone; anything after it is ignored.
    EXPECT_EQ(TransmitVideoFrameResponse(6).toArgs(), argsOf(qint32(6)));
    // A trailing bytes item or Bool is ignored, and the error always reads back as NoError.
    for (const ArgList& args :
        { argsOf(qint32(6)), argsOf(qint32(6), QByteArray("x")), argsOf(qint32(6), true) }) {
        const Parsed<TransmitVideoFrameResponse> read = parse<TransmitVideoFrameResponse>(args);
        EXPECT_FALSE(read.message.isNull());
        EXPECT_EQ(read.message.requestId(), 6);
        EXPECT_EQ(read.message.error(), ResponseError());
        EXPECT_EQ(read.message.toString(),
            "TransmitVideoFrameResponse[m_requestId=6, m_error=ResponseError[m_errorCode.name()=NoError, "
            "m_errorText=]]");
    }
    // The request id must be an Int32; an Int64 in its place makes the response null.
    EXPECT_TRUE(parse<TransmitVideoFrameResponse>(argsOf(qint64(6))).message.isNull());
}

// The relay hands the command's bytes on unchanged; no text shows them.
TEST(AudioFrameMessagesTest, BytesPassUnchanged)
{
    // A 4-byte header and 200 bytes of 0x01 make 204 bytes, the size the texts below print.
    const QByteArray frame = QByteArray::fromHex("4f707573") + QByteArray(200, '\x01');
    // The command's whole body is the frame bytes.
    const TransmitAudioFrameCommand command = parse<TransmitAudioFrameCommand>(argsOf(frame)).message;
    EXPECT_EQ(command.toString(), "TransmitAudioFrameCommand[m_serializedAudioFrame.size()=204]");
    // The event passes the command's bytes on untouched, after the sender id and an Int32 channel
    // id.
    const AudioFrameEvent event(8, 3, command.serializedAudioFrame());
    EXPECT_EQ(event.toArgs(), argsOf(qint64(8), qint32(3), frame));
    EXPECT_EQ(event.toString(),
        "AudioFrameEvent[m_senderUserId=8, m_audioChannelId=3, m_serializedAudioFrame.size()=204]");
    EXPECT_EQ(roundTrip(event).serializedAudioFrame(), frame);

    // A channel id sent as Int64 is refused, so the type of each item is checked, not just the
    // count.
    const ArgList int64Channel = argsOf(qint64(8), qint64(3), frame);
    const Parsed<AudioFrameEvent> refused = parse<AudioFrameEvent>(int64Channel);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.lines, QStringList { wrongArgsLine(int64Channel) });
    EXPECT_TRUE(parse<TransmitAudioFrameCommand>(argsOf(QString("x"))).message.isNull());
    EXPECT_EQ(TransmitAudioFrameCommand().toString(), "TransmitAudioFrameCommand[Null]");
}

TEST(ScreenSharingMessagesTest, FramesKeyFramesAndTheEnd)
{
    // The body is the request id, the Int64 room id and the frame bytes; the text shows only their
    // length.
    const SendScreenVideoFrameRequest request(7, 77, QByteArray(500, 's'));
    EXPECT_EQ(request.toArgs(), argsOf(qint32(7), qint64(77), QByteArray(500, 's')));
    EXPECT_EQ(request.toString(),
        "SendScreenVideoFrameRequest[requestId()=7, m_roomId=77, m_screenVideoFrameData.length()=500]");
    // Without the frame bytes the request is null, and a null request reports room id -1.
    const ArgList noFrame = argsOf(qint32(7), qint64(77));
    const Parsed<SendScreenVideoFrameRequest> refused = parse<SendScreenVideoFrameRequest>(noFrame);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.message.roomId(), -1);
    EXPECT_EQ(refused.lines, QStringList { wrongArgsLine(noFrame) });

    const ScreenVideoFrameEvent event(77, 8, request.screenVideoFrameData());
    EXPECT_EQ(event.toArgs(), argsOf(qint64(77), qint64(8), QByteArray(500, 's')));
    EXPECT_EQ(event.toString(),
        "ScreenVideoFrameEvent[m_roomId=77, m_screenPublisherUserId=8, m_screenVideoFrameData.length()=500]");
    // A default event reports -1 for both the room and the publisher.
    EXPECT_EQ(ScreenVideoFrameEvent().roomId(), -1);
    EXPECT_EQ(ScreenVideoFrameEvent().screenPublisherUserId(), -1);

    // The body is the request id, the room id and the publisher user id.
    const KeyFrameForScreenSharingRequiredRequest keyFrame(9, 77, 8);
    EXPECT_EQ(keyFrame.toArgs(), argsOf(qint32(9), qint64(77), qint64(8)));
    EXPECT_EQ(keyFrame.toString(),
        "KeyFrameForScreenSharingRequiredRequest[requestId()=9, m_roomId=77, m_screenPublisherUserId=8]");
    // A missing publisher makes the request null, and then the room reads -1 too, even though it
    // was present in the args.
    const KeyFrameForScreenSharingRequiredRequest noPublisher
        = parse<KeyFrameForScreenSharingRequiredRequest>(argsOf(qint32(9), qint64(77))).message;
    EXPECT_TRUE(noPublisher.isNull());
    EXPECT_EQ(noPublisher.roomId(), -1);
    EXPECT_EQ(noPublisher.screenPublisherUserId(), -1);

    // Same body, told apart by the type id; the key-frame event prints its
    // room even when null.
    const KeyFrameForScreenSharingRequiredEvent required(77);
    const NotifyScreenSharingFinishedCommand finished(77);
    EXPECT_EQ(required.toArgs(), finished.toArgs());
    EXPECT_EQ(required.toArgs(), argsOf(qint64(77)));
    EXPECT_EQ(required.toString(), "KeyFrameForScreenSharingRequiredEvent[isNull()=false, m_roomId=77]");
    // The null key-frame event prints its room as -1, while the null finished command prints a
    // bare Null and reports room 0.
    EXPECT_EQ(KeyFrameForScreenSharingRequiredEvent().toString(),
        "KeyFrameForScreenSharingRequiredEvent[isNull()=true, m_roomId=-1]");
    EXPECT_EQ(finished.toString(), "NotifyScreenSharingFinishedCommand[m_roomId=77]");
    EXPECT_EQ(NotifyScreenSharingFinishedCommand().toString(), "NotifyScreenSharingFinishedCommand[Null]");
    EXPECT_EQ(NotifyScreenSharingFinishedCommand().roomId(), 0);
    // A room sent as Int32 is refused by both messages that share this body.
    const ArgList int32Room = argsOf(qint32(77));
    const Parsed<NotifyScreenSharingFinishedCommand> refusedEnd
        = parse<NotifyScreenSharingFinishedCommand>(int32Room);
    EXPECT_TRUE(refusedEnd.message.isNull());
    EXPECT_EQ(refusedEnd.lines, QStringList { wrongArgsLine(int32Room) });
    EXPECT_TRUE(parse<KeyFrameForScreenSharingRequiredEvent>(int32Room).message.isNull());
}

// Media bodies of several megabytes go out as they are, even where the
// connection allows compression: [u16 type id][body], no mark.
TEST(MediaFrameMessagesTest, NeverCompressed)
{
    // Zeros would shrink to almost nothing if anything tried.
    const QByteArray big(3 * 1024 * 1024, '\0');
    // Each message carries the same 3 MiB of zeros as its frame or payload.
    const QList<std::shared_ptr<NetworkMessage>> messages = {
        std::make_shared<TransmitAudioFrameCommand>(big),
        std::make_shared<AudioFrameEvent>(8, 3, big),
        std::make_shared<TransmitSvcVideoFrameRequest>(5, svcFrame(big)),
        std::make_shared<SvcVideoFrameEvent>(41, 8, svcFrame(big)),
        std::make_shared<TransmitVideoFrameRequest>(6, videoFrame(big)),
        std::make_shared<VideoFrameEvent>(8, videoFrame(big)),
        std::make_shared<SendScreenVideoFrameRequest>(7, 77, big),
        std::make_shared<ScreenVideoFrameEvent>(77, 8, big),
        std::make_shared<CameraSnapshotBroadcast>(8, big),
    };
    for (const auto& message : messages) {
        // true allows compression; frame messages are expected to ignore it.
        const QByteArray bytes = message->toByteArray(true);
        const QByteArray body = message->toArgs().toByteArray();
        // The body holds the whole buffer plus the other items, so it must be larger than the
        // buffer.
        ASSERT_GT(body.size(), big.size()) << qPrintable(message->type().name());
        // The only addition is the 2-byte type id, so no compression mark and no length prefix.
        EXPECT_EQ(bytes.size(), 2 + body.size()) << qPrintable(message->type().name());
        // The type id is stored little-endian in the first two bytes.
        EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData()), quint16(message->type().toInt()));
        EXPECT_EQ(bytes.mid(2), body);
    }
    // A relayed input event is compressible like any other message.
    const QByteArray compressed = RemoteUserInputEvent(77, 2, 8, big).toByteArray(true);
    EXPECT_LT(compressed.size(), big.size() / 100);
    EXPECT_EQ(qFromLittleEndian<quint16>(compressed.constData()),
        quint16(NetworkMessageType::NetworkMessageWithCompressedArgsDataMark));
}

// A copy of a frame message shares the frame's bytes with the original.
TEST(MediaFrameMessagesTest, ClonesShareFrameBytes)
{
    const QByteArray big(3 * 1024 * 1024, 'f');
    struct Row
    {
        // The original message; it is only serialized, and the checks run on the parsed copy.
        std::shared_ptr<NetworkMessage> message;
        // Returns the address of the frame bytes inside a message, so equal addresses mean one
        // shared buffer.
        std::function<const char*(const NetworkMessage&)> payload;
    };
    // The bytes of the frame each message carries.
    auto payloadOf = [](auto pick) {
        // Wraps a picker that returns a QByteArray reference, so each row only has to say where
        // its frame sits.
        return [pick](const NetworkMessage& message) { return pick(message).constData(); };
    };
    const QList<Row> rows = {
        { std::make_shared<AudioFrameEvent>(8, 3, big),
            payloadOf([](const NetworkMessage& m) -> const QByteArray& {
                return static_cast<const AudioFrameEvent&>(m).serializedAudioFrame();
            }) },
        { std::make_shared<TransmitAudioFrameCommand>(big),
            payloadOf([](const NetworkMessage& m) -> const QByteArray& {
                return static_cast<const TransmitAudioFrameCommand&>(m).serializedAudioFrame();
            }) },
        { std::make_shared<TransmitSvcVideoFrameRequest>(5, svcFrame(big)),
            payloadOf([](const NetworkMessage& m) -> const QByteArray& {
                // The big payload is the top layer, which svcFrame puts last.
                return static_cast<const TransmitSvcVideoFrameRequest&>(m)
                    .svcVideoFrame()
                    .layers()
                    .last()
                    .encodedData();
            }) },
        { std::make_shared<SvcVideoFrameEvent>(41, 8, svcFrame(big)),
            payloadOf([](const NetworkMessage& m) -> const QByteArray& {
                return static_cast<const SvcVideoFrameEvent&>(m)
                    .svcVideoFrame()
                    .layers()
                    .last()
                    .encodedData();
            }) },
        { std::make_shared<TransmitVideoFrameRequest>(6, videoFrame(big)),
            payloadOf([](const NetworkMessage& m) -> const QByteArray& {
                return static_cast<const TransmitVideoFrameRequest&>(m).videoFrame().encodedData();
            }) },
        { std::make_shared<VideoFrameEvent>(8, videoFrame(big)),
            payloadOf([](const NetworkMessage& m) -> const QByteArray& {
                return static_cast<const VideoFrameEvent&>(m).videoFrame().encodedData();
            }) },
        { std::make_shared<SendScreenVideoFrameRequest>(7, 77, big),
            payloadOf([](const NetworkMessage& m) -> const QByteArray& {
                return static_cast<const SendScreenVideoFrameRequest&>(m).screenVideoFrameData();
            }) },
        { std::make_shared<ScreenVideoFrameEvent>(77, 8, big),
            payloadOf([](const NetworkMessage& m) -> const QByteArray& {
                return static_cast<const ScreenVideoFrameEvent&>(m).screenVideoFrameData();
            }) },
    };
    for (const Row& row : rows) {
        // Parsed first, so the frame is the message's own copy, not `big`.
        const std::unique_ptr<NetworkMessage> parsed(
            NetworkMessage::createFromByteArray(row.message->toByteArray(false)));
        ASSERT_NE(parsed, nullptr) << qPrintable(row.message->type().name());
        EXPECT_NE(row.payload(*parsed), big.constData());
        // clone is expected to copy the QByteArray, which, being implicitly shared, points at the
        // same data rather than duplicating 3 MiB.
        const std::unique_ptr<NetworkMessage> copy(parsed->clone());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(row.payload(*copy), row.payload(*parsed)) << qPrintable(row.message->type().name());
    }
}
