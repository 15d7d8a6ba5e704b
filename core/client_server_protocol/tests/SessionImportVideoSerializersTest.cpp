/*
 * Checks that four serializers (session info, user to import, layered video frame and plain video
 * frame) turn their values into bytes and back, and how each one handles empty, malformed or
 * out-of-range input. Helpers in the anonymous namespace build fixed sample values. Each test
 * writes with toByteArray, reads back through fromByteArray into an output pointer, and compares
 * the lines that LogCapture collected. Table rows reset their target before every read, so a
 * failed read can be seen to leave the target as it was.
 */
#include "impl/SvcVideoFrameSerializer.h"
#include "impl/UserSessionInfoSerializer.h"
#include "impl/UserToImportSerializer.h"
#include "impl/VideoFrameSerializer.h"

#include "LogCapture.h"
#include "TestArgs.h"

#include "MessagePrinters.h"

#include <gtest/gtest.h>

using namespace client_server_protocol_impl;

namespace {

// Only the creation time varies, so the entries of a list built from this helper can be told
// apart.
UserSessionInfo info(qint64 created)
{
    return UserSessionInfo(QByteArray(16, 'h'), created, 0x7f000001, ClientType::LinuxDesktop);
}

// Wraps records that are already serialized as QByteArray items of one ArgList, so list bodies can
// be built by hand, including empty entries and malformed ones.
QByteArray listOf(const QList<QByteArray>& items)
{
    ArgList args;
    for (const QByteArray& item : items) {
        args.append(item);
    }
    return args.toByteArray();
}

// The caller picks the room ids; the first test passes {5, 3, 5} and reads back {3, 5}, so reading
// sorts the ids and drops duplicates.
UserToImport userToImport(const QList<qint64>& memberRoomIds)
{
    UserProperties properties;
    properties.setLastName("Doe");
    return UserToImport("jdoe", "pw", UserStatus::Suspended, true, properties, memberRoomIds, { 4 });
}

// Only the layers vary, so a table row can state its expected result as a whole frame.
SvcVideoFrame frame(const QList<SvcVideoFrameLayer>& layers)
{
    return SvcVideoFrame(12, true, layers, QSize(1280, 720));
}

} // namespace

TEST(UserSessionInfoSerializerTest, OneInfo)
{
    UserSessionInfo read = info(5);
    // The null info writes as empty bytes, and empty bytes read back as the null info, so an empty
    // payload is valid in both directions.
    EXPECT_TRUE(UserSessionInfoSerializer::toByteArray(UserSessionInfo()).isEmpty());
    ASSERT_TRUE(UserSessionInfoSerializer::fromByteArray(QByteArray(), &read));
    EXPECT_TRUE(read.isNull());
    ASSERT_TRUE(
        UserSessionInfoSerializer::fromByteArray(UserSessionInfoSerializer::toByteArray(info(5)), &read));
    EXPECT_EQ(read, info(5));

    LogCapture log;
    // A client type of 9 is outside the enum, yet the read still succeeds: it maps to Unknown and
    // logs one line.
    const ArgList clientType9 = argsOf(QByteArray("h"), qint64(5), quint32(1), qint8(9));
    ASSERT_TRUE(UserSessionInfoSerializer::fromByteArray(clientType9.toByteArray(), &read));
    EXPECT_FALSE(read.isNull());
    EXPECT_EQ(read.clientType(), ClientType::Unknown);
    EXPECT_EQ(log.texts(), QStringList { "Unexpected intValue: 9" });

    log.clear();
    // A fourth item is needed, so the read fails at index 3, which counts from zero.
    const ArgList threeItems = argsOf(QByteArray("h"), qint64(5), quint32(1));
    EXPECT_FALSE(UserSessionInfoSerializer::fromByteArray(threeItems.toByteArray(), &read));
    EXPECT_EQ(read.userSessionCreatedUtcInMillis(), 5);
    EXPECT_EQ(log.texts(), QStringList { quoted("Cannot read qint8 by index 3") });
}

TEST(UserSessionInfoSerializerTest, InfoList)
{
    // The null entry in the middle must come back in its place, so empty entries are kept rather
    // than skipped.
    const UserSessionInfoList written = { info(1), UserSessionInfo(), info(3) };
    UserSessionInfoList read;
    ASSERT_TRUE(
        UserSessionInfoSerializer::fromByteArray(UserSessionInfoSerializer::toByteArray(written), &read));
    EXPECT_EQ(read, written);
    ASSERT_TRUE(UserSessionInfoSerializer::fromByteArray(QByteArray(), &read));
    EXPECT_TRUE(read.isEmpty());

    struct Row
    {
        const char* name;
        QByteArray bytes;
        QString line;
    };
    // A lone 0xff byte is no ArgList at all, while the second row puts an Int32 where the next
    // record's QByteArray should be.
    const QList<Row> rows = {
        { "no list", QByteArray("\xff", 1), quoted("Cannot create ArgList from QByteArray") },
        { "second item Int32",
            argsOf(UserSessionInfoSerializer::toByteArray(info(1)), qint32(2)).toByteArray(),
            quoted("Cannot read QByteArray by index 1") },
    };
    for (const Row& row : rows) {
        // Each row starts from a fresh copy, so the check below shows that a failed read leaves
        // the list unchanged.
        UserSessionInfoList unchanged = written;
        LogCapture log;
        EXPECT_FALSE(UserSessionInfoSerializer::fromByteArray(row.bytes, &unchanged)) << row.name;
        EXPECT_EQ(unchanged, written) << row.name;
        EXPECT_EQ(log.texts(), QStringList { row.line }) << row.name;
    }
}

// The import's bytes carry passwords: its readers log nothing of their own,
// and the record's text shows the password's length only.
TEST(UserToImportSerializerTest, RecordsAndLists)
{
    UserToImport read;
    ASSERT_TRUE(UserToImportSerializer::fromByteArray(
        UserToImportSerializer::toByteArray(userToImport({ 5, 3, 5 })), &read));
    EXPECT_FALSE(read.isNull());
    EXPECT_EQ(read.memberRoomIds(), (QList<qint64> { 3, 5 }));
    EXPECT_EQ(read.password(), "pw");
    EXPECT_EQ(read.status(), UserStatus::Suspended);
    EXPECT_EQ(read.properties().lastName(), "Doe");
    // The password is "pw", so its absence from the text and the "length()=2" field show that only
    // its length is printed.
    EXPECT_FALSE(read.toString().contains("pw"));
    EXPECT_TRUE(read.toString().startsWith("UserToImport[m_userName=jdoe, m_password.length()=2, "));
    EXPECT_EQ(UserToImport().toString(), "UserToImport[Null]");

    const QByteArray one = UserToImportSerializer::toByteArray(userToImport({ 1 }));
    // A record of six items, one fewer than the seven values the helper gives the constructor; the
    // row that uses it expects the read to fail.
    const QByteArray sixItems
        = argsOf(QString("u"), QString("p"), qint8(0), false, QByteArray(), QList<qint64> {}).toByteArray();
    struct Row
    {
        const char* name;
        QByteArray bytes;
        bool ok;
        qsizetype size;
    };
    // On success the list is replaced (3 entries for two users and an empty one, 0 for empty
    // input); on failure it keeps its single starting entry.
    const QList<Row> rows = {
        { "empty", QByteArray(), true, 0 },
        { "two users and a null one", listOf({ one, QByteArray(), one }), true, 3 },
        { "no list", QByteArray("\xff", 1), false, 1 },
        { "user then Int64", argsOf(one, qint64(1)).toByteArray(), false, 1 },
        { "user of six items", listOf({ sixItems }), false, 1 },
    };
    for (const Row& row : rows) {
        QList<UserToImport> users = { userToImport({}) };
        LogCapture log;
        EXPECT_EQ(UserToImportSerializer::fromByteArray(row.bytes, &users), row.ok) << row.name;
        EXPECT_EQ(users.size(), row.size) << row.name;
        // No case logs anything, whether it succeeds or fails.
        EXPECT_TRUE(log.texts().isEmpty()) << row.name;
    }
}

TEST(SvcVideoFrameSerializerTest, LayersAndTheirCount)
{
    const SvcVideoFrameLayer a(QSize(320, 180), 1, QByteArray("base"));
    const SvcVideoFrameLayer b(QSize(1280, 720), 2, QByteArray("top"));
    SvcVideoFrame read;
    ASSERT_TRUE(
        SvcVideoFrameSerializer::fromByteArray(SvcVideoFrameSerializer::toByteArray(frame({ a, b })), &read));
    EXPECT_EQ(read, frame({ a, b }));
    EXPECT_TRUE(SvcVideoFrameSerializer::toByteArray(SvcVideoFrame()).isEmpty());
    ASSERT_TRUE(SvcVideoFrameSerializer::fromByteArray(QByteArray(), &read));
    EXPECT_EQ(read, SvcVideoFrame());

    const QSize original(1280, 720);
    struct Row
    {
        const char* name;
        ArgList args;
        bool ok;
    };
    // Item order is id, flag, layer count, each layer's size, number and data, then the frame
    // size. Zero and negative counts read as a frame with no layers; a count of 2 with only one
    // layer given fails, and so does 0x7fffffff.
    const QList<Row> rows = {
        { "no layers", argsOf(qint32(12), true, qint32(0), original), true },
        { "negative count", argsOf(qint32(12), true, qint32(-1), original), true },
        { "two announced, one given",
            argsOf(qint32(12), true, qint32(2), QSize(1, 1), qint32(1), QByteArray("x"), original), false },
        { "huge count", argsOf(qint32(12), true, qint32(0x7fffffff), original), false },
    };
    for (const Row& row : rows) {
        SvcVideoFrame result = frame({ a });
        LogCapture log;
        EXPECT_EQ(SvcVideoFrameSerializer::fromByteArray(row.args.toByteArray(), &result), row.ok)
            << row.name;
        // A successful read replaces the layers, giving the helper's frame with none, while a
        // failed one leaves the single layer a.
        EXPECT_EQ(result, row.ok ? frame({}) : frame({ a })) << row.name;
        EXPECT_TRUE(log.texts().isEmpty()) << row.name;
    }
}

TEST(VideoFrameSerializerTest, Frame)
{
    const HalvetVideoFrame written(VideoCodingFormat::AV1, QByteArray("data"), 2, true, 40, 1000, 960,
        QSize(1, 90000), QByteArray("aux"));
    HalvetVideoFrame read;
    ASSERT_TRUE(VideoFrameSerializer::fromByteArray(VideoFrameSerializer::toByteArray(written), &read));
    EXPECT_EQ(read, written);
    EXPECT_TRUE(VideoFrameSerializer::toByteArray(HalvetVideoFrame()).isEmpty());
    ASSERT_TRUE(VideoFrameSerializer::fromByteArray(QByteArray(), &read));
    EXPECT_EQ(read, HalvetVideoFrame());

    // Format 7 is outside the enum: the read succeeds with Undefined and one log line.
    ArgList format7 = argsOf(qint8(7), QByteArray("d"), qint32(0), false, qint64(0), qint64(0), qint64(0),
        QSize(1, 1), QByteArray());
    LogCapture log;
    ASSERT_TRUE(VideoFrameSerializer::fromByteArray(format7.toByteArray(), &read));
    EXPECT_FALSE(read.isNull());
    EXPECT_EQ(read.videoCodingFormat(), VideoCodingFormat::Undefined);
    EXPECT_EQ(log.texts(), QStringList { "Unexpected intValue: 7" });

    log.clear();
    // Dropping the trailing byte array makes the read fail without any log line; read still holds
    // the data "d" from the read above.
    format7.removeLast();
    EXPECT_FALSE(VideoFrameSerializer::fromByteArray(format7.toByteArray(), &read));
    EXPECT_EQ(read.encodedData(), "d");
    EXPECT_TRUE(log.texts().isEmpty());
}
