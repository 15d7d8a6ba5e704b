/*
 * Checks the attachment list, create, move, rename and delete messages and the upload progress
 * event. Each test builds a message, compares its argument list, reads it back and matches its
 * text form. parse returns the message together with the log lines it produced, so a refused body
 * is checked for both a null message and the exact lines. Those lines are usually a single
 * wrongArgsLine of the body. The helpers at the top make a fixed attachment for each id and pack
 * ids as consecutive Int64 values, the byte form the list request carries.
 */
#include "AttachmentUploadProgressEvent.h"
#include "AttachmentsRequest.h"
#include "AttachmentsResponse.h"
#include "CreateAttachmentRequest.h"
#include "CreateAttachmentResponse.h"
#include "DeleteAttachmentRequest.h"
#include "MoveAttachmentToAnotherTextMessageRequest.h"
#include "RenameAttachmentRequest.h"
#include "impl/AttachmentSerializer.h"
#include "prime/ByteArrayUtil.h"

#include "MessageChecks.h"
#include "TestArgs.h"

#include "MessagePrinters.h"

#include <gtest/gtest.h>

using namespace client_server_protocol;

namespace {

// Every field except the id is fixed, so two attachments made here differ only by id. That lets
// attachment(5).toString() stand for the expected text of a parsed one.
Attachment attachment(qint64 attachmentId)
{
    return Attachment(attachmentId, 600, 77, AttachmentState::Initial, "a.txt", 10, QByteArray("sum"),
        AttachmentProperties(false), 1, 2);
}

// Appends each id as eight bytes in the given order, so {9, 2, 9} makes 24 bytes. Duplicates and
// order are kept, leaving any sorting or merging to the reader.
QByteArray packedIds(const QList<qint64>& ids)
{
    QByteArray bytes;
    for (qint64 id : ids) {
        ByteArrayUtil::appendInt64(bytes, id);
    }
    return bytes;
}

} // namespace

TEST(AttachmentsRequestTest, PackedIds)
{
    struct Row
    {
        const char* name;
        ArgList args;
        bool isNull;
        QList<qint64> ids;
    };
    // Ids 9, 2, 9 read back as 2, 9, so the parsed list is sorted and holds each id once. A
    // trailing run shorter than eight bytes is dropped, so 8 + 4 bytes give one id. An empty byte
    // item is a valid empty list. An Int64List item in place of the bytes refuses the body.
    const QList<Row> rows = {
        { "9, 2, 9", argsOf(qint32(1), packedIds({ 9, 2, 9 })), false, { 2, 9 } },
        { "12 bytes", argsOf(qint32(1), packedIds({ -5 }) + "1234"), false, { -5 } },
        { "empty", argsOf(qint32(1), QByteArray()), false, {} },
        { "Int64List", argsOf(qint32(1), QList<qint64> { 2 }), true, {} },
    };
    for (const Row& row : rows) {
        const Parsed<AttachmentsRequest> read = parse<AttachmentsRequest>(row.args);
        EXPECT_EQ(read.message.isNull(), row.isNull) << row.name;
        EXPECT_EQ(read.message.attachmentIds(), row.ids) << row.name;
        EXPECT_EQ(read.lines, row.isNull ? QStringList { wrongArgsLine(row.args) } : QStringList())
            << row.name;
    }
    // Built from 9, 2, 9, the request writes all three ids in that order. Only after reading back
    // does the size fall to 2.
    const AttachmentsRequest built(1, { 9, 2, 9 });
    EXPECT_EQ(built.toArgs(), argsOf(qint32(1), packedIds({ 9, 2, 9 })));
    EXPECT_EQ(roundTrip(built).toString(), "AttachmentsRequest[requestId()=1, m_attachmentIds.size()=2]");
}

TEST(AttachmentsResponseTest, TwoItemsWithoutError)
{
    // An empty set writes an empty byte item and reads back as a non-null response with no
    // attachments.
    EXPECT_EQ(AttachmentsResponse(1, AttachmentSet()).toArgs(), argsOf(qint32(1), QByteArray()));
    const AttachmentsResponse empty = roundTrip(AttachmentsResponse(1, AttachmentSet()));
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.attachments().isEmpty());

    const AttachmentsResponse two(1, AttachmentSet({ attachment(9), attachment(2) }));
    // The set made from ids 9 then 2 serializes the same as one made from 2 then 9, so the bytes
    // do not depend on insertion order.
    EXPECT_EQ(two.toArgs(),
        argsOf(
            qint32(1), AttachmentSerializer::toByteArray(AttachmentSet({ attachment(2), attachment(9) }))));
    const AttachmentsResponse read = roundTrip(two);
    EXPECT_EQ(read.attachments().size(), 2);
    EXPECT_EQ(read.error(), ResponseError());
    EXPECT_EQ(read.toString(),
        "AttachmentsResponse[m_requestId=1, m_error=ResponseError[m_errorCode.name()=NoError, "
        "m_errorText=], m_attachments.size()=2]");

    // One malformed attachment: the serializer's line, then "Wrong args:".
    ArgList list;
    // The nested list holds one attachment whose bytes carry only an Int64 at index 0. Reading
    // index 1 fails inside the serializer, and its line comes before the wrong-args line. The
    // whole response is then null.
    list.append(argsOf(qint64(3)).toByteArray());
    const ArgList body = argsOf(qint32(1), list.toByteArray());
    const Parsed<AttachmentsResponse> refused = parse<AttachmentsResponse>(body);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.lines, (QStringList { quoted("Cannot read qint64 by index 1"), wrongArgsLine(body) }));
}

TEST(CreateAttachmentResponseTest, AttachmentAndError)
{
    // A null attachment and the default error are each written as an empty byte item. Reading them
    // back gives a non-null response whose attachment is null.
    EXPECT_EQ(
        CreateAttachmentResponse(4, Attachment()).toArgs(), argsOf(qint32(4), QByteArray(), QByteArray()));
    const CreateAttachmentResponse none = roundTrip(CreateAttachmentResponse(4, Attachment()));
    EXPECT_FALSE(none.isNull());
    EXPECT_TRUE(none.attachment().isNull());

    // An error built from text alone reads back with the CommonError code, as the expected text
    // form shows.
    const QByteArray error = ResponseError("no such message").toByteArray();
    const CreateAttachmentResponse read = parse<CreateAttachmentResponse>(
        argsOf(qint32(4), error, AttachmentSerializer::toByteArray(attachment(5))))
                                              .message;
    EXPECT_EQ(read.error(), ResponseError("no such message"));
    EXPECT_EQ(read.attachment().attachmentId(), 5);
    EXPECT_EQ(read.toString(),
        "CreateAttachmentResponse[m_requestId=4, m_error=ResponseError[m_errorCode.name()="
        "CommonError, m_errorText=no such message], m_attachment="
            + attachment(5).toString() + "]");

    // Without the attachment item the body has only two items and is refused with one wrong-args
    // line.
    const ArgList twoItems = argsOf(qint32(4), QByteArray());
    const Parsed<CreateAttachmentResponse> refused = parse<CreateAttachmentResponse>(twoItems);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.lines, QStringList { wrongArgsLine(twoItems) });
}

TEST(AttachmentRequestsTest, ItemsAndTexts)
{
    // A text message id of -1 survives the round trip. The constructor takes the room id before
    // it.
    const CreateAttachmentRequest create = roundTrip(CreateAttachmentRequest(3, 77, -1, "a.txt", 10));
    EXPECT_EQ(create.textMessageId(), -1);
    EXPECT_EQ(create.toString(),
        "CreateAttachmentRequest[requestId()=3, m_textMessageId=-1, m_roomId=77, m_fileName=a.txt, "
        "m_fileSize=10]");

    // One id after the request id is too few for a move, so the body reads as null.
    EXPECT_TRUE(
        parse<MoveAttachmentToAnotherTextMessageRequest>(argsOf(qint32(3), qint64(5))).message.isNull());
    // With three ids after the request id, the text form names only the first two, as the
    // attachment to move and the target message.
    const MoveAttachmentToAnotherTextMessageRequest move
        = parse<MoveAttachmentToAnotherTextMessageRequest>(argsOf(qint32(3), qint64(5), qint64(6), qint64(7)))
              .message;
    EXPECT_EQ(move.toString(),
        "MoveAttachmentToAnotherTextMessageRequest[m_attachmentIdToBeMoved=5, m_textMessageIdToMoveInto=6]");

    EXPECT_EQ(roundTrip(RenameAttachmentRequest(3, 5, "b.txt")).toString(),
        "RenameAttachmentRequest[m_attachmentId=5, m_attachmentFileName=b.txt]");
    EXPECT_EQ(
        roundTrip(DeleteAttachmentRequest(3, 5)).toString(), "DeleteAttachmentRequest[m_attachmentId=5]");
    // A body holding only the request id does not make a delete response. A default one prints as
    // Null.
    EXPECT_TRUE(parse<DeleteAttachmentResponse>(argsOf(qint32(3))).message.isNull());
    EXPECT_EQ(DeleteAttachmentResponse().toString(), "DeleteAttachmentResponse[Null]");

    // The byte count must be an Int64. An Int32 in its place refuses the event, which then prints
    // as Null.
    const ArgList int32Done = argsOf(qint64(5), qint32(100));
    const Parsed<AttachmentUploadProgressEvent> refused = parse<AttachmentUploadProgressEvent>(int32Done);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.message.toString(), "AttachmentUploadProgressEvent[Null]");
    EXPECT_EQ(refused.lines, QStringList { wrongArgsLine(int32Done) });
    EXPECT_EQ(roundTrip(AttachmentUploadProgressEvent(5, 100)).toString(),
        "AttachmentUploadProgressEvent[m_attachmentId=5, m_numberOfBytesDone=100]");
}
