/*
 * Tests relayed records: the video coding format enumeration, server health, the intercom summary,
 * text message broadcast recipients and the two video frame kinds. Most checks compare exact
 * toString output. Broadcast recipients are also round-tripped through toByteArray and
 * fromByteArray. LogCapture shows that good input logs nothing, while malformed input gives a null
 * record and exactly one critical line.
 */
#include "broadcast/TextMessageBroadcastRecipients.h"
#include "health/HalvetServerHealth.h"
#include "intercom/UserIntercomSummary.h"
#include "serialization/ArgList.h"
#include "video/HalvetVideoFrame.h"
#include "video/SvcVideoFrame.h"

#include "EntityTestSupport.h"
#include "EnumerationChecks.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

namespace {

TEST(VideoCodingFormatTest, TableFallbackAndLogLines)
{
    // Int values 0 to 4 are paired with their names; 5, -1 and 255 lie outside that table.
    expectEnumeration<VideoCodingFormat>(
        { { 0, "Undefined" }, { 1, "H264" }, { 2, "H265" }, { 3, "VP9" }, { 4, "AV1" } }, 0,
        "Unexpected intValue:", { 5, -1, 255 }, true, "Unhandled case:");
}

TEST(HalvetServerHealthTest, TextForms)
{
    EXPECT_EQ(HalvetServerHealth().toString(), "HalvetServerHealth[Null]");
    // The values include 1.0 / 3, zero, -1 and the largest qint32 to pin down formatting. A double
    // prints with six significant digits (0.333333), and negative or extreme integers print
    // unchanged.
    const HalvetServerHealth health(
        1000, 1700000000000, 500, 40, 60, 8000, 3000, 700, 12.5, 1.0 / 3, 0, 100, 200, -1, 2147483647);
    EXPECT_EQ(health.toString(),
        "HalvetServerHealth[m_serverUptimeInMillis=1000, m_samplingTimestampInMillis=1700000000000, "
        "m_totalDiskSpaceInBytes=500, m_diskSpaceUsedByDatabaseInBytes=40, "
        "m_diskSpaceUsedByAttachmentsInBytes=60, m_totalRamInBytes=8000, m_freeRamInBytes=3000, "
        "m_ramUsedByCurrentProcessInBytes=700, m_totalCpuUsageInPercents=12.5, "
        "m_cpuUsageByCurrentProcessInPercents=0.333333, m_cpuUsageByMainThreadInPercents=0, "
        "m_tcpDataInputInBytesPerSecond=100, m_tcpDataOutputInBytesPerSecond=200, "
        "m_udpDataInputInBytesPerSecond=-1, m_udpDataOutputInBytesPerSecond=2147483647]");
}

TEST(UserIntercomSummaryTest, InequalityAndTextForm)
{
    const UserIntercomSummary base(4, { 1, 2 }, { 2 }, {}, { 3 });
    // The room id lists compare as sets: {2, 1, 1} equals {1, 2}, so order and duplicates do not
    // count.
    EXPECT_FALSE(base != UserIntercomSummary(4, { 2, 1, 1 }, { 2 }, {}, { 3 }));
    // Each summary differs from the base in exactly one field: the user id or one of the four room
    // id lists.
    const UserIntercomSummary others[] = {
        UserIntercomSummary(5, { 1, 2 }, { 2 }, {}, { 3 }),
        UserIntercomSummary(4, { 1, 2, 9 }, { 2 }, {}, { 3 }),
        UserIntercomSummary(4, { 1, 2 }, { 2, 9 }, {}, { 3 }),
        UserIntercomSummary(4, { 1, 2 }, { 2 }, { 9 }, { 3 }),
        UserIntercomSummary(4, { 1, 2 }, { 2 }, {}, { 3, 9 }),
    };
    for (const UserIntercomSummary& other : others) {
        EXPECT_TRUE(base != other) << other.toString().toStdString();
    }
    // A default summary is unequal to one built with id 0 and empty lists, so being null counts in
    // the comparison.
    EXPECT_TRUE(UserIntercomSummary() != UserIntercomSummary(0, {}, {}, {}, {}));

    EXPECT_EQ(UserIntercomSummary().toString(), "UserIntercomSummary[Null]");
    EXPECT_EQ(base.toString(),
        "UserIntercomSummary[m_userId=4, m_roomIdsToReceiveAudioFrom.list()={1,2}, "
        "m_roomIdsToStreamAudioTo.list()={2}, m_roomIdsToReceiveCameraFrom.list()={}, "
        "m_roomIdsToStreamCameraTo.list()={3}]");
}

TEST(TextMessageBroadcastRecipientsTest, RoundTripAndTextForm)
{
    // Two non-null records with opposite flag settings plus the default null record; each must
    // read back equal without a log line.
    const TextMessageBroadcastRecipients cases[] = {
        TextMessageBroadcastRecipients({ 3, 1 }, false, { 8 }, true),
        TextMessageBroadcastRecipients({}, true, {}, false),
        TextMessageBroadcastRecipients(),
    };
    LogCapture log;
    for (const TextMessageBroadcastRecipients& recipients : cases) {
        EXPECT_EQ(TextMessageBroadcastRecipients::fromByteArray(recipients.toByteArray()), recipients)
            << recipients.toString().toStdString();
    }
    EXPECT_TRUE(log.texts().isEmpty());
    // The null record writes no bytes, and the loop above shows that empty bytes read back as the
    // null record without logging.
    EXPECT_TRUE(TextMessageBroadcastRecipients().toByteArray().isEmpty());
    EXPECT_EQ(TextMessageBroadcastRecipients().toString(), "TextMessageBroadcastRecipients[Null]");
    // Lists print in the order given ({3,1}), not sorted.
    EXPECT_EQ(cases[0].toString(),
        "TextMessageBroadcastRecipients[m_userIdsToSendTo={3,1}, m_isSendToAllUsers=false, "
        "m_roomIdsToSendTo={8}, m_isSendToAllRooms=true]");
}

TEST(TextMessageBroadcastRecipientsTest, MalformedBytesGiveNullAndOneLine)
{
    // The record reads four items, list, bool, list, bool; each of these lists breaks that layout
    // at a different item.
    ArgList onlyFirstList;
    onlyFirstList.append(QList<qint64> { 1 });
    ArgList flagAsList;
    flagAsList.append(QList<qint64> { 1 });
    flagAsList.append(QList<qint64> { 2 });
    ArgList lastMissing;
    lastMissing.append(QList<qint64> { 1 });
    lastMissing.append(true);
    lastMissing.append(QList<qint64> { 2 });
    struct Case
    {
        const char* what;
        QByteArray bytes;
        const char* line;
    };
    // The logged line names the failing item: index 1 when the first flag is absent or is a list,
    // index 3 when the last flag is absent. The last two inputs are no valid ArgList at all, so
    // reading fails before any item is taken.
    const Case cases[] = {
        { "only the first list", onlyFirstList.toByteArray(), "Cannot read bool by index 1" },
        { "list where a flag belongs", flagAsList.toByteArray(), "Cannot read bool by index 1" },
        { "last flag missing", lastMissing.toByteArray(), "Cannot read bool by index 3" },
        { "no item list", QByteArray("\x12\x05\x00", 3), "Cannot create ArgList from QByteArray" },
        { "hostile count", QByteArray::fromHex("12ffffff7f"), "Cannot create ArgList from QByteArray" },
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_TRUE(TextMessageBroadcastRecipients::fromByteArray(c.bytes).isNull()) << c.what;
        // The captured critical text carries the message in double quotes, hence the quotes added
        // around the expected line.
        EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { "\"" + QString::fromLatin1(c.line) + "\"" })
            << c.what;
    }
    // Items after the fourth are ignored.
    ArgList longer = lastMissing;
    // With false added, all four expected items are present; the qint32 after them is never read.
    longer.append(false);
    longer.append(qint32(5));
    LogCapture log;
    EXPECT_EQ(TextMessageBroadcastRecipients::fromByteArray(longer.toByteArray()),
        TextMessageBroadcastRecipients({ 1 }, true, { 2 }, false));
    EXPECT_TRUE(log.texts().isEmpty());
}

TEST(VideoFrameTest, NullAndFullTextForms)
{
    // Neither frame has a null pair: a null frame prints its fields.
    EXPECT_EQ(SvcVideoFrame().toString(),
        "SvcVideoFrame[m_sequenceNumber=0, m_isKeyFrame=false, m_layers.size()=0, "
        "m_originalSize=QSize[-1x-1]]");
    // Three layers from base to largest; the text form shows only their count and the original
    // size.
    const SvcVideoFrame svc(12, true,
        { SvcVideoFrameLayer(QSize(320, 180), 1, "a"), SvcVideoFrameLayer(QSize(640, 360), 2, "bb"),
            SvcVideoFrameLayer(QSize(1280, 720), 3, "ccc") },
        QSize(1280, 720));
    EXPECT_EQ(svc.toString(),
        "SvcVideoFrame[m_sequenceNumber=12, m_isKeyFrame=true, m_layers.size()=3, "
        "m_originalSize=QSize[1280x720]]");

    // Capturing around both frame texts proves that neither the Undefined nor the AV1 format name
    // logs anything.
    LogCapture log;
    EXPECT_EQ(HalvetVideoFrame().toString(),
        "HalvetVideoFrame[m_videoCodingFormat.name()=Undefined, m_encodedData.size()=0, m_streamIndex=-1, "
        "m_isKeyFrame=false, m_duration=0, m_presentationTimestamp=-1, m_decompressionTimestamp=-1, "
        "m_timestampsTimeBase=QSize[-1x-1], m_auxiliaryData.size()=0]");
    // Arguments run format, encoded data, stream index, key-frame flag, duration, presentation and
    // decompression timestamps, time base, auxiliary data, as the text form below shows.
    const HalvetVideoFrame frame(
        VideoCodingFormat::AV1, "12345", 2, true, 40, 1000, 960, QSize(1, 90000), "xy");
    EXPECT_FALSE(frame.isNull());
    EXPECT_EQ(frame.toString(),
        "HalvetVideoFrame[m_videoCodingFormat.name()=AV1, m_encodedData.size()=5, m_streamIndex=2, "
        "m_isKeyFrame=true, m_duration=40, m_presentationTimestamp=1000, m_decompressionTimestamp=960, "
        "m_timestampsTimeBase=QSize[1x90000], m_auxiliaryData.size()=2]");
    EXPECT_TRUE(log.texts().isEmpty());
}

TEST(VideoFrameTest, TruncateLayersKeepsTheBaseLayersFirst)
{
    const QList<SvcVideoFrameLayer> layers { SvcVideoFrameLayer(QSize(1, 1), 1, "a"),
        SvcVideoFrameLayer(QSize(2, 2), 2, "b"), SvcVideoFrameLayer(QSize(3, 3), 3, "c") };
    struct Case
    {
        qsizetype n;
        qsizetype kept;
    };
    // truncateLayers keeps the first n layers. Values of 0 or below keep none, and values past the
    // end keep all three. The frame stays non-null even with no layers left.
    for (const Case& c : { Case { -1, 0 }, Case { 0, 0 }, Case { 2, 2 }, Case { 3, 3 }, Case { 40, 3 } }) {
        SvcVideoFrame frame(1, false, layers, QSize(3, 3));
        frame.truncateLayers(c.n);
        EXPECT_EQ(frame.layers(), layers.mid(0, c.kept)) << c.n;
        EXPECT_FALSE(frame.isNull());
    }
}

} // namespace
