/*
 * Covers the messages that move attachment bytes and metadata: appending upload chunks and their
 * outcome codes, reading download chunks, file info, state updates, checksums and thumbnails. Each
 * test builds a message, compares its argument list item by item, reads it back with roundTrip,
 * and feeds hand-made bodies to parse to see which are refused. A refused body yields a null
 * message and one wrongArgsLine. An unknown enum number instead keeps the message and logs a
 * critical line, which a LogCapture collects for its scope. kNoError is the text form of a default
 * ResponseError, shared by the expected toString results of the responses.
 */
#include "AppendAttachmentChunkError.h"
#include "AppendAttachmentChunkRequest.h"
#include "AppendAttachmentChunkResponse.h"
#include "AttachmentChunkRequest.h"
#include "AttachmentChunkResponse.h"
#include "AttachmentFileInfoRequest.h"
#include "AttachmentFileInfoResponse.h"
#include "AttachmentThumbnailRequest.h"
#include "AttachmentThumbnailResponse.h"
#include "SetAttachmentFileChecksumRequest.h"
#include "SetAttachmentThumbnailRequest.h"
#include "UpdateAttachmentStateRequest.h"

#include "LogCapture.h"
#include "MessageChecks.h"
#include "TestArgs.h"

#include "MessagePrinters.h"

#include <gtest/gtest.h>

using namespace client_server_protocol;

namespace {

// Embedded in every expected response text below whose error is the default one.
const QString kNoError = "ResponseError[m_errorCode.name()=NoError, m_errorText=]";

} // namespace

// An outcome the reader does not know must never read as success: a client
// would take the chunk as stored and go on with the next one.
TEST(AppendAttachmentChunkErrorTest, UnknownNumbersAreErrors)
{
    // Numbers 0 through 6 each map to a value and back to the same number. None of them logs
    // anything, which the fresh LogCapture per pass confirms.
    for (int number = 0; number <= 6; ++number) {
        LogCapture log;
        EXPECT_EQ(AppendAttachmentChunkError::fromInt(number).toInt(), number);
        EXPECT_TRUE(log.texts().isEmpty());
    }
    struct Row
    {
        int number;
        QString line;
    };
    // Numbers outside that range, negative or positive, each become UnknownError and log one
    // critical line naming the number.
    for (const Row& row : QList<Row> { { 9, "Unexpected value: 9" }, { -1, "Unexpected value: -1" },
             { 127, "Unexpected value: 127" } }) {
        LogCapture log;
        EXPECT_EQ(AppendAttachmentChunkError::fromInt(row.number), AppendAttachmentChunkError::UnknownError);
        EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { row.line });
    }

    // name() gives the enumerator's name. A value cast from 12 has no name, so name() falls back
    // to the digits and logs the m_value line.
    EXPECT_EQ(AppendAttachmentChunkError(AppendAttachmentChunkError::WrongChunkOffsetError).name(),
        "WrongChunkOffsetError");
    LogCapture log;
    EXPECT_EQ(AppendAttachmentChunkError(AppendAttachmentChunkError::Value(12)).name(), "12");
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { "Unexpected m_value: 12" });
}

TEST(AppendAttachmentChunkTest, Response)
{
    // The response writes the request id, an empty error item, the attachment id and the outcome
    // as an Int8. ChunkDataTooLongError goes out as 4.
    const AppendAttachmentChunkResponse response(5, 501, AppendAttachmentChunkError::ChunkDataTooLongError);
    EXPECT_EQ(response.toArgs(), argsOf(qint32(5), QByteArray(), qint64(501), qint8(4)));
    const AppendAttachmentChunkResponse read = roundTrip(response);
    EXPECT_EQ(read.appendAttachmentChunkError(), AppendAttachmentChunkError::ChunkDataTooLongError);
    EXPECT_EQ(read.attachmentId(), 501);
    EXPECT_EQ(read.error(), ResponseError());
    EXPECT_EQ(read.toString(),
        "AppendAttachmentChunkResponse[m_requestId=5, m_error=" + kNoError
            + ", m_attachmentId=501, m_error.name()=ChunkDataTooLongError]");

    struct Row
    {
        const char* name;
        ArgList args;
        bool isNull;
        AppendAttachmentChunkError outcome;
        QStringList lines;
    };
    const QByteArray someError = ResponseError("x").toByteArray();
    // A body without the outcome item still parses and reads as Ok. The error item is read over
    // but never becomes the response error, so error() stays default in every row. Outcome 9 keeps
    // the message, gives UnknownError and logs its line. An Int32 outcome or a missing attachment
    // id refuses the body.
    const QList<Row> rows = {
        { "no outcome item", argsOf(qint32(5), QByteArray(), qint64(501)), false,
            AppendAttachmentChunkError::Ok, {} },
        // The second item carries nothing: its content never becomes an
        // error of the response.
        { "second item ignored", argsOf(qint32(5), someError, qint64(501), qint8(0)), false,
            AppendAttachmentChunkError::Ok, {} },
        { "unknown outcome", argsOf(qint32(5), QByteArray(), qint64(501), qint8(9)), false,
            AppendAttachmentChunkError::UnknownError, { "Unexpected value: 9" } },
        { "outcome of another type", argsOf(qint32(5), QByteArray(), qint64(501), qint32(0)), true,
            AppendAttachmentChunkError::Ok, {} },
        { "no attachment id", argsOf(qint32(5), QByteArray()), true, AppendAttachmentChunkError::Ok, {} },
    };
    // For refused rows the expected lines are just the wrong-args line. For accepted rows they are
    // whatever the row lists, such as the Unexpected value line for 9.
    for (const Row& row : rows) {
        const Parsed<AppendAttachmentChunkResponse> parsed = parse<AppendAttachmentChunkResponse>(row.args);
        EXPECT_EQ(parsed.message.isNull(), row.isNull) << row.name;
        EXPECT_EQ(parsed.message.appendAttachmentChunkError(), row.outcome) << row.name;
        EXPECT_EQ(parsed.message.error(), ResponseError()) << row.name;
        EXPECT_EQ(parsed.lines, row.isNull ? QStringList { wrongArgsLine(row.args) } : row.lines) << row.name;
    }
    // A default response prints Null yet still lists attachment id 0 and the Ok outcome.
    EXPECT_EQ(AppendAttachmentChunkResponse().toString(),
        "AppendAttachmentChunkResponse[Null, m_attachmentId=0, m_error.name()=Ok]");
}

TEST(AppendAttachmentChunkTest, Request)
{
    // The offset is written as an Int64, here 65536, after the attachment id, and the chunk bytes
    // follow unchanged. Its 2000 bytes show up only as a size in the text form.
    const QByteArray chunk(2000, 'c');
    const AppendAttachmentChunkRequest request(5, 501, 65536, chunk);
    EXPECT_EQ(request.toArgs(), argsOf(qint32(5), qint64(501), qint64(65536), chunk));
    const AppendAttachmentChunkRequest read = roundTrip(request);
    EXPECT_EQ(read.chunkData(), chunk);
    EXPECT_EQ(read.chunkOffset(), 65536);
    EXPECT_EQ(read.toString(),
        "AppendAttachmentChunkRequest[requestId()=5, m_attachmentId=501, m_chunkOffset=65536, "
        "m_chunkData.size()=2000]");
    // An empty chunk at offset 0 is still a valid request.
    EXPECT_FALSE(parse<AppendAttachmentChunkRequest>(argsOf(qint32(5), qint64(501), qint64(0), QByteArray()))
                     .message.isNull());
    // An Int32 offset in place of the Int64 refuses the body.
    const ArgList int32Offset = argsOf(qint32(5), qint64(501), qint32(0), chunk);
    const Parsed<AppendAttachmentChunkRequest> refused = parse<AppendAttachmentChunkRequest>(int32Offset);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.lines, QStringList { wrongArgsLine(int32Offset) });
}

// The length is the client's: the message keeps any Int32, and the download
// handler bounds it before reading the file.
TEST(AttachmentChunkRequestTest, OptionalLength)
{
    struct Row
    {
        const char* name;
        ArgList args;
        bool isNull;
        qint32 length;
    };
    // With three items the length defaults to 1024000. Zero, -1 and 0x7fffffff are all kept as
    // sent, and an item after the length is ignored. A length of another type, String or Int64,
    // refuses the body, as does a body missing the offset.
    const QList<Row> rows = {
        { "no length", argsOf(qint32(5), qint64(501), qint64(100)), false, 1024000 },
        { "length 0", argsOf(qint32(5), qint64(501), qint64(100), qint32(0)), false, 0 },
        { "negative length", argsOf(qint32(5), qint64(501), qint64(100), qint32(-1)), false, -1 },
        { "huge length", argsOf(qint32(5), qint64(501), qint64(100), qint32(0x7fffffff)), false, 0x7fffffff },
        { "extra item", argsOf(qint32(5), qint64(501), qint64(100), qint32(7), QString("x")), false, 7 },
        { "String length", argsOf(qint32(5), qint64(501), qint64(100), QString("7")), true, 0 },
        { "Int64 length", argsOf(qint32(5), qint64(501), qint64(100), qint64(7)), true, 0 },
        { "no offset", argsOf(qint32(5), qint64(501)), true, 0 },
    };
    for (const Row& row : rows) {
        const Parsed<AttachmentChunkRequest> parsed = parse<AttachmentChunkRequest>(row.args);
        EXPECT_EQ(parsed.message.isNull(), row.isNull) << row.name;
        EXPECT_EQ(parsed.message.dataChunkLength(), row.length) << row.name;
        EXPECT_EQ(parsed.lines, row.isNull ? QStringList { wrongArgsLine(row.args) } : QStringList())
            << row.name;
        // In the no-length row the default is written out, so four items ending with 1024000 come
        // back.
        if (!row.isNull) {
            // Written back, the length is always there.
            EXPECT_EQ(parsed.message.toArgs(), argsOf(qint32(5), qint64(501), qint64(100), row.length))
                << row.name;
        }
    }
    EXPECT_EQ(AttachmentChunkRequest(5, 501, 100, 4096).toString(),
        "AttachmentChunkRequest[requestId()=5, m_attachmentId=501, m_dataChunkOffset=100, "
        "m_dataChunkLength=4096]");
}

TEST(AttachmentChunkResponseTest, ChunkOrError)
{
    const QByteArray chunk(3000, 'd');
    // A chunk response carries the request id, error bytes, attachment id, an Int64 offset and the
    // data. Its 3000 bytes print only as a size.
    const AttachmentChunkResponse response(5, ResponseError(), 501, 100, chunk);
    EXPECT_EQ(response.toArgs(), argsOf(qint32(5), QByteArray(), qint64(501), qint64(100), chunk));
    const AttachmentChunkResponse read = roundTrip(response);
    EXPECT_EQ(read.data(), chunk);
    EXPECT_EQ(read.offset(), 100);
    EXPECT_EQ(read.toString(),
        "AttachmentChunkResponse[m_requestId=5, m_error=" + kNoError
            + ", m_attachmentId=501, m_offset=100, m_data.size()=3000]");

    // An error response keeps its text across the round trip even with offset 0 and no data.
    const AttachmentChunkResponse refusal(5, ResponseError("Attachment not found"), 501, 0, QByteArray());
    EXPECT_EQ(roundTrip(refusal).error(), ResponseError("Attachment not found"));
    // Without the data item the four-item body is refused.
    EXPECT_TRUE(parse<AttachmentChunkResponse>(argsOf(qint32(5), QByteArray(), qint64(501), qint64(0)))
                    .message.isNull());
}

TEST(AttachmentFileInfoTest, RequestAndResponse)
{
    EXPECT_EQ(roundTrip(AttachmentFileInfoRequest(5, 501)).attachmentId(), 501);
    EXPECT_EQ(AttachmentFileInfoRequest(5, 501).toString(),
        "AttachmentFileInfoRequest[requestId()=5, m_attachmentId=501]");
    // A default request prints only Null, with no member values.
    EXPECT_EQ(AttachmentFileInfoRequest().toString(), "AttachmentFileInfoRequest[Null]");

    // The info response has no error item. It carries the request id, attachment id, a Bool for
    // whether the file exists and an Int64 of bytes uploaded so far, and error() reads back as
    // default.
    const AttachmentFileInfoResponse response(5, 501, true, 65536);
    EXPECT_EQ(response.toArgs(), argsOf(qint32(5), qint64(501), true, qint64(65536)));
    const AttachmentFileInfoResponse read = roundTrip(response);
    EXPECT_TRUE(read.isFileExistOnServer());
    EXPECT_EQ(read.uploadedPartSize(), 65536);
    EXPECT_EQ(read.error(), ResponseError());
    EXPECT_EQ(read.toString(),
        "AttachmentFileInfoResponse[m_requestId=5, m_error=" + kNoError
            + ", m_attachmentId=501, m_isFileExistOnServer=true, m_uploadedPartSize=65536]");

    // No error position: a body that has one is refused.
    const ArgList withError = argsOf(qint32(5), QByteArray(), qint64(501), true, qint64(65536));
    // The extra byte item sits where the attachment id is expected and shifts every later item by
    // one, so the body fails with one wrong-args line.
    const Parsed<AttachmentFileInfoResponse> refused = parse<AttachmentFileInfoResponse>(withError);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.lines, QStringList { wrongArgsLine(withError) });
}

TEST(UpdateAttachmentStateTest, StateFallsBackToInitial)
{
    struct Row
    {
        qint8 number;
        AttachmentState state;
        QStringList lines;
    };
    // Int8 numbers 15 and 8 map to their states. Unknown numbers such as 2 or -128 still give a
    // non-null request, with the state set to Initial and one line naming the number.
    const QList<Row> rows = {
        { 15, AttachmentState::ReadyForDownloadFromServerToClient, {} },
        { 8, AttachmentState::UploadFromClientToServerInProgress, {} },
        { 2, AttachmentState::Initial, { "Unexpected intValue: 2" } },
        { -128, AttachmentState::Initial, { "Unexpected intValue: -128" } },
    };
    for (const Row& row : rows) {
        const Parsed<UpdateAttachmentStateRequest> parsed
            = parse<UpdateAttachmentStateRequest>(argsOf(qint32(5), qint64(501), row.number));
        EXPECT_FALSE(parsed.message.isNull()) << row.number;
        EXPECT_EQ(parsed.message.attachmentState(), row.state) << row.number;
        EXPECT_EQ(parsed.lines, row.lines) << row.number;
    }
    EXPECT_EQ(
        UpdateAttachmentStateRequest(5, 501, AttachmentState::UploadFromClientToServerFailed).toString(),
        "UpdateAttachmentStateRequest[requestId()=5, m_attachmentId=501, "
        "m_attachmentState.name()=UploadFromClientToServerFailed]");
    // The state must be an Int8. An Int16 holding 15 refuses the body.
    EXPECT_TRUE(
        parse<UpdateAttachmentStateRequest>(argsOf(qint32(5), qint64(501), qint16(15))).message.isNull());
    // A default request reports Initial as its state.
    EXPECT_EQ(UpdateAttachmentStateRequest().attachmentState(), AttachmentState::Initial);
}

// Two requests label their null pair "isNull()": the text lists the members
// whether null or not.
TEST(AttachmentTransferMessagesTest, ChecksumAndThumbnailRequests)
{
    // The checksum bytes are written as given and shown in hex in the text form.
    const QByteArray checksum = QByteArray::fromHex("a94a8fe5ccb19ba61c4c0873d391e987982fbbd3");
    const SetAttachmentFileChecksumRequest setChecksum(5, 501, checksum);
    EXPECT_EQ(setChecksum.toArgs(), argsOf(qint32(5), qint64(501), checksum));
    EXPECT_EQ(roundTrip(setChecksum).attachmentFileChecksum(), checksum);
    EXPECT_EQ(setChecksum.toString(),
        "SetAttachmentFileChecksumRequest[isNull()=false, requestId()=5, m_attachmentId=501, "
        "m_attachmentFileChecksum=a94a8fe5ccb19ba61c4c0873d391e987982fbbd3]");
    // An empty checksum is accepted. A String in its place refuses the body, whose text still
    // lists a zero request id, a zero attachment id and an empty checksum.
    EXPECT_FALSE(parse<SetAttachmentFileChecksumRequest>(argsOf(qint32(5), qint64(501), QByteArray()))
                     .message.isNull());
    const Parsed<SetAttachmentFileChecksumRequest> refused
        = parse<SetAttachmentFileChecksumRequest>(argsOf(qint32(5), qint64(501), QString("a94a")));
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.message.toString(),
        "SetAttachmentFileChecksumRequest[isNull()=true, requestId()=0, m_attachmentId=0, "
        "m_attachmentFileChecksum=]");

    // The thumbnail text gives the image length, 5000 here, and not its bytes. A default request
    // prints zeros with isNull()=true.
    const QByteArray image(5000, 'p');
    const SetAttachmentThumbnailRequest setThumbnail(5, 501, image);
    EXPECT_EQ(roundTrip(setThumbnail).thumbnailImageData(), image);
    EXPECT_EQ(setThumbnail.toString(),
        "SetAttachmentThumbnailRequest[isNull()=false, requestId()=5, m_attachmentId=501, "
        "m_thumbnailImageData.length()=5000]");
    EXPECT_EQ(SetAttachmentThumbnailRequest().toString(),
        "SetAttachmentThumbnailRequest[isNull()=true, requestId()=0, m_attachmentId=0, "
        "m_thumbnailImageData.length()=0]");
    // A body without the image item is refused.
    EXPECT_TRUE(parse<SetAttachmentThumbnailRequest>(argsOf(qint32(5), qint64(501))).message.isNull());

    EXPECT_EQ(roundTrip(AttachmentThumbnailRequest(5, 501)).attachmentId(), 501);
    // The thumbnail response writes the request id, error bytes, attachment id and image. A body
    // lacking the image is refused.
    const AttachmentThumbnailResponse thumbnail(5, ResponseError(), 501, image);
    EXPECT_EQ(thumbnail.toArgs(), argsOf(qint32(5), QByteArray(), qint64(501), image));
    EXPECT_EQ(roundTrip(thumbnail).thumbnailImageData(), image);
    EXPECT_EQ(thumbnail.toString(),
        "AttachmentThumbnailResponse[m_requestId=5, m_error=" + kNoError
            + ", m_attachmentId=501, m_thumbnailImageData.length()=5000]");
    EXPECT_TRUE(
        parse<AttachmentThumbnailResponse>(argsOf(qint32(5), QByteArray(), qint64(501))).message.isNull());
}
