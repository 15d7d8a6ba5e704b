/*
 * Tests the user picture messages and UserPictureSerializer. Each message is written with toArgs,
 * read back through parse or roundTrip, and checked against its expected items, text form and log
 * lines. The cases cover an optional trailing checksum, a status byte that falls back to
 * StatusNotModified, and a picture form one item short. They also cover id lists that read back
 * sorted and deduplicated, and a thumbnail map written as a count followed by id and image pairs.
 */
#include "UserPictureRequest.h"
#include "UserPictureResponse.h"
#include "UserPicturesChecksumRequest.h"
#include "UserPicturesChecksumResponse.h"
#include "UserThumbnailsRequest.h"
#include "UserThumbnailsResponse.h"
#include "impl/UserPictureSerializer.h"

#include "MessageChecks.h"
#include "TestArgs.h"

#include "MessagePrinters.h"

#include <gtest/gtest.h>

#include <limits>

using namespace client_server_protocol;
using client_server_protocol_impl::UserPictureSerializer;

namespace {

UserPicture samplePicture()
{
    // Builds user 42 with four image bytes, default properties, and 1000 and 2000 as its last two
    // values. The Form test expects 2000 back as lastModifiedUtcMillis.
    return UserPicture(42, QByteArray::fromHex("89504e47"), UserPictureProperties(), 1000, 2000);
}

} // namespace

TEST(UserPicturesChecksumResponseTest, SecondChecksumIsOptional)
{
    // Only the first checksum is given. The second reads as empty, and toArgs writes it back as an
    // empty third item.
    const UserPicturesChecksumResponse oneChecksum
        = parse<UserPicturesChecksumResponse>(argsOf(qint32(1), QByteArray::fromHex("01ab"))).message;
    EXPECT_FALSE(oneChecksum.isNull());
    EXPECT_TRUE(oneChecksum.allUserPicturesChecksum().isEmpty());
    EXPECT_EQ(oneChecksum.toString(),
        "UserPicturesChecksumResponse[m_requestId=1, m_error=ResponseError[m_errorCode."
        "name()=NoError, m_errorText=], m_byMutualRoomsUserPicturesChecksum=01ab, "
        "m_allUserPicturesChecksum=]");
    EXPECT_EQ(oneChecksum.toArgs(), argsOf(qint32(1), QByteArray::fromHex("01ab"), QByteArray()));
    // An Int32 where the checksum bytes belong refuses the response.
    EXPECT_TRUE(parse<UserPicturesChecksumResponse>(argsOf(qint32(1), qint32(2))).message.isNull());
    EXPECT_EQ(
        roundTrip(UserPicturesChecksumRequest(5)).toString(), "UserPicturesChecksumRequest[requestId()=5]");
}

TEST(UserPictureResponseTest, BodyStatusAndPicture)
{
    const UserPictureResponse response(3, UserPictureResponse::CreatedOrUpdated, 42, samplePicture());
    // CreatedOrUpdated travels as byte 2, followed by the user id and the serialized picture.
    ASSERT_EQ(response.toArgs(),
        argsOf(qint32(3), qint8(2), qint64(42), UserPictureSerializer::toByteArray(samplePicture())));
    const UserPictureResponse read = roundTrip(response);
    EXPECT_EQ(read.error(), ResponseError());
    EXPECT_EQ(read.userPicture().imageData(), samplePicture().imageData());
    EXPECT_EQ(read.toString(),
        "UserPictureResponse[m_requestId=3, m_error=ResponseError[m_errorCode.name()=NoError, "
        "m_errorText=], displayName(m_status)=CreatedOrUpdated, m_userId=42, m_userPicture="
            + samplePicture().toString() + "]");

    // The null response writes StatusNotModified and an empty picture.
    EXPECT_EQ(UserPictureResponse().toArgs(), argsOf(qint32(0), qint8(1), qint64(0), QByteArray()));

    struct Row
    {
        const char* name;
        qint8 status;
        QString line;
    };
    // Status bytes 5 and 0xff (0xff read signed as -1) keep the response non-null. Both fall back
    // to StatusNotModified with one log line.
    for (const Row& row : QList<Row> { { "5", 5, "Unexpected statusValue: 5" },
             { "0xff", qint8(0xff), "Unexpected statusValue: -1" } }) {
        const Parsed<UserPictureResponse> odd
            = parse<UserPictureResponse>(argsOf(qint32(3), row.status, qint64(42), QByteArray()));
        EXPECT_FALSE(odd.message.isNull()) << row.name;
        EXPECT_EQ(odd.message.status(), UserPictureResponse::StatusNotModified) << row.name;
        EXPECT_TRUE(odd.message.userPicture().isNull()) << row.name;
        EXPECT_EQ(odd.lines, QStringList { row.line }) << row.name;
    }

    // A picture of four items: the picture reader's line, then "Wrong args:".
    const ArgList shortPicture = argsOf(qint64(42), QByteArray("i"), QByteArray(), qint64(1));
    // The picture form lacks its fifth item, so the picture reader fails at index 4 before the
    // message reader logs the body. The refused response still reports StatusNotModified.
    const ArgList body = argsOf(qint32(3), qint8(2), qint64(42), shortPicture.toByteArray());
    const Parsed<UserPictureResponse> refused = parse<UserPictureResponse>(body);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.message.status(), UserPictureResponse::StatusNotModified);
    EXPECT_EQ(refused.lines, (QStringList { quoted("Cannot read qint64 by index 4"), wrongArgsLine(body) }));

    LogCapture log;
    // An out-of-range status prints as its number and logs one line.
    EXPECT_EQ(UserPictureResponse::displayName(UserPictureResponse::Status(9)), "9");
    EXPECT_EQ(log.texts(), QStringList { "Unexpected status: 9" });
}

TEST(UserPictureSerializerTest, Form)
{
    UserPicture read = samplePicture();
    // A null picture writes empty bytes, and empty bytes read back as null, clearing the preloaded
    // picture.
    EXPECT_TRUE(UserPictureSerializer::toByteArray(UserPicture()).isEmpty());
    ASSERT_TRUE(UserPictureSerializer::fromByteArray(QByteArray(), &read));
    EXPECT_TRUE(read.isNull());

    ASSERT_TRUE(
        UserPictureSerializer::fromByteArray(UserPictureSerializer::toByteArray(samplePicture()), &read));
    EXPECT_EQ(read.toString(), samplePicture().toString());
    EXPECT_EQ(read.imageData(), samplePicture().imageData());
    EXPECT_EQ(read.lastModifiedUtcMillis(), 2000);

    LogCapture log;
    EXPECT_FALSE(UserPictureSerializer::fromByteArray(QByteArray("\xff", 1), &read));
    // The failed read leaves in place the picture from the preceding successful read, user 42.
    EXPECT_EQ(read.userId(), 42);
    EXPECT_EQ(log.texts(), QStringList { quoted("Cannot create ArgList from QByteArray") });
}

TEST(UserPictureRequestTest, Items)
{
    EXPECT_EQ(roundTrip(UserPictureRequest(3, 42, 1000)).toString(),
        "UserPictureRequest[requestId()=3, m_userId=42, m_userPictureLastModifiedUtcMillis=1000]");
    // A request missing its last-modified item is refused.
    EXPECT_TRUE(parse<UserPictureRequest>(argsOf(qint32(3), qint64(42))).message.isNull());
}

TEST(UserThumbnailsRequestTest, IdsAndText)
{
    const UserThumbnailsRequest built(3, { 7, 3, 7 });
    // toArgs writes the ids as given, duplicates included. Reading sorts and deduplicates them.
    EXPECT_EQ(built.toArgs(), argsOf(qint32(3), QList<qint64> { 7, 3, 7 }));
    EXPECT_EQ(roundTrip(built).userIds(), (QList<qint64> { 3, 7 }));
    // The text form shows only the number of ids.
    EXPECT_EQ(UserThumbnailsRequest(3, { 4, 9 }).toString(), "UserThumbnailsRequest[m_userIds.size()=2]");
    EXPECT_TRUE(parse<UserThumbnailsRequest>(argsOf(qint32(3), QByteArray())).message.isNull());
}

// The entry count is the peer's: it sizes nothing, and a count beyond the
// pairs present is refused at the first missing pair.
TEST(UserThumbnailsResponseTest, CountAndPairs)
{
    const QByteArray x("X");
    const QByteArray y("Y");
    const UserThumbnailsResponse response(3, QMap<qint64, QByteArray> { { 9, x }, { 4, y } });
    // The map is written as a count, then id and image pairs in ascending id order, so 4 comes
    // before 9.
    EXPECT_EQ(response.toArgs(), argsOf(qint32(3), qint32(2), qint64(4), y, qint64(9), x));
    EXPECT_EQ(roundTrip(response).userThumbnails(), response.userThumbnails());
    EXPECT_EQ(response.toString(),
        "UserThumbnailsResponse[m_requestId=3, m_error=ResponseError[m_errorCode.name()="
        "NoError, m_errorText=], m_userThumbnails.count()=2]");

    struct Row
    {
        const char* name;
        ArgList args;
        bool isNull;
        QMap<qint64, QByteArray> thumbnails;
    };
    // Two announced with one pair given is refused. Zero or a negative count reads an empty map
    // and ignores the pair. A repeated id keeps the later image. An image given as a String is
    // refused.
    const QList<Row> rows = {
        { "two announced, one given", argsOf(qint32(3), qint32(2), qint64(4), y), true, {} },
        { "zero announced, one given", argsOf(qint32(3), qint32(0), qint64(4), y), false, {} },
        { "negative count", argsOf(qint32(3), qint32(-1), qint64(4), y), false, {} },
        { "huge count", argsOf(qint32(3), std::numeric_limits<qint32>::max(), qint64(4), y), true, {} },
        { "user given twice", argsOf(qint32(3), qint32(2), qint64(4), y, qint64(4), x), false, { { 4, x } } },
        { "thumbnail a String", argsOf(qint32(3), qint32(1), qint64(4), QString("Y")), true, {} },
    };
    for (const Row& row : rows) {
        const Parsed<UserThumbnailsResponse> read = parse<UserThumbnailsResponse>(row.args);
        EXPECT_EQ(read.message.isNull(), row.isNull) << row.name;
        EXPECT_EQ(read.message.userThumbnails(), row.thumbnails) << row.name;
        // A refused response logs exactly one wrong-args line for its body, and an accepted one
        // logs nothing.
        EXPECT_EQ(read.lines, row.isNull ? QStringList { wrongArgsLine(row.args) } : QStringList())
            << row.name;
    }
}
