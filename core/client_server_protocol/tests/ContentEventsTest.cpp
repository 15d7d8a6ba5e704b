/*
 * Checks the events that carry text messages, attachments and user pictures, plus the deleted
 * events that carry only an id. A record event's body is the record's serializer form as a
 * ByteArray item, and readEvent turns each event type into one ReadEvent shape so one table can
 * run the same checks on all of them. Empty record bytes give a null record inside a non-null
 * event. A record that does not read logs the record reader's line before the wrongArgsLine.
 * Picture events are never compressed, while text message events are.
 */
#include "AttachmentCreatedEvent.h"
#include "AttachmentDeletedEvent.h"
#include "AttachmentUpdatedEvent.h"
#include "TextMessageCreatedEvent.h"
#include "TextMessageDeletedEvent.h"
#include "TextMessageUpdatedEvent.h"
#include "UserPictureChangedEvent.h"
#include "impl/AttachmentSerializer.h"
#include "impl/TextMessageSerializer.h"
#include "impl/UserPictureSerializer.h"

#include "MessageChecks.h"
#include "SampleRecords.h"
#include "TestArgs.h"

#include "MessagePrinters.h"

#include <gtest/gtest.h>

using namespace client_server_protocol;
using client_server_protocol_impl::UserPictureSerializer;

namespace {

// Holds a parse result in fields that do not depend on the event type, so rows of different events
// can share one function pointer type.
struct ReadEvent
{
    bool isNull;
    ArgList body; // written back
    QStringList lines;
};

// Writes the message back with toArgs even when it is null, so a refused event's body can be
// checked too.
template <typename Event> ReadEvent readEvent(const ArgList& args)
{
    const Parsed<Event> read = parse<Event>(args);
    return { read.message.isNull(), read.message.toArgs(), read.lines };
}

// Builds a picture whose image data is imageSize bytes of 0x89; the other fields are fixed.
UserPicture picture(qsizetype imageSize)
{
    return UserPicture(42, QByteArray(imageSize, '\x89'), UserPictureProperties(), 1000, 2000);
}

} // namespace

TEST(ContentEventsTest, TextMessageEventsCarryAnAlwaysEmptySecondItem)
{
    const TextMessage message = sampleTextMessage(4);
    const TextMessageCreatedEvent created(message);
    const QByteArray form = TextMessageSerializer::toByteArray(message);
    // A text event's body is the serializer's form followed by an empty ByteArray item.
    EXPECT_EQ(created.toArgs(), argsOf(form, QByteArray()));
    // The second item is never read: without it, or with content in it, the
    // event is the same.
    for (const ArgList& args : { argsOf(form), argsOf(form, QByteArray("x")), argsOf(form, qint64(1)) }) {
        const TextMessageCreatedEvent read = parse<TextMessageCreatedEvent>(args).message;
        EXPECT_FALSE(read.isNull());
        EXPECT_EQ(read.toArgs(), created.toArgs());
        EXPECT_EQ(read.textMessage().text(), "hello");
    }

    // Created and updated have the same body.
    EXPECT_EQ(TextMessageUpdatedEvent(message).toArgs(), created.toArgs());
    EXPECT_EQ(created.toString(), "TextMessageCreatedEvent[m_textMessage=" + message.toString() + "]");
    EXPECT_EQ(TextMessageUpdatedEvent().toString(), "TextMessageUpdatedEvent[Null]");
}

TEST(ContentEventsTest, RecordEvents)
{
    struct Row
    {
        const char* name;
        ReadEvent (*read)(const ArgList&);
        QByteArray form; // a record's protocol form
    };
    const QList<Row> rows = {
        { "text created", readEvent<TextMessageCreatedEvent>,
            TextMessageSerializer::toByteArray(sampleTextMessage(4)) },
        { "text updated", readEvent<TextMessageUpdatedEvent>,
            TextMessageSerializer::toByteArray(sampleTextMessage(4)) },
        { "attachment created", readEvent<AttachmentCreatedEvent>,
            AttachmentSerializer::toByteArray(sampleAttachment(501)) },
        { "attachment updated", readEvent<AttachmentUpdatedEvent>,
            AttachmentSerializer::toByteArray(sampleAttachment(501)) },
        { "picture", readEvent<UserPictureChangedEvent>, UserPictureSerializer::toByteArray(picture(100)) },
    };
    for (const Row& row : rows) {
        // The record survives.
        const ReadEvent read = row.read(argsOf(row.form, qint32(9)));
        EXPECT_FALSE(read.isNull) << row.name;
        EXPECT_TRUE(read.lines.isEmpty()) << row.name;
        // The encoded record item is compared as a prefix of the record size plus five bytes, the
        // length of a one-item list of the form, so the second item of text events is left out of
        // the check.
        EXPECT_EQ(read.body.toByteArray().left(row.form.size() + 5), argsOf(row.form).toByteArray())
            << row.name;

        // Empty bytes are the null record, in a non-null event.
        const ReadEvent empty = row.read(argsOf(QByteArray()));
        EXPECT_FALSE(empty.isNull) << row.name;
        EXPECT_TRUE(empty.lines.isEmpty()) << row.name;

        // An empty list, an item of another type, or a record that does not
        // read gives the null event.
        for (const ArgList& args : { ArgList(), argsOf(qint64(4)), argsOf(QString("x")) }) {
            const ReadEvent refused = row.read(args);
            EXPECT_TRUE(refused.isNull) << row.name;
            EXPECT_EQ(refused.lines, QStringList { wrongArgsLine(args) }) << row.name;
        }
        // The bytes are a valid arg list holding an Int64, not a record, so two lines are logged:
        // first the record reader's own line, then the wrongArgsLine.
        const ArgList badRecord = argsOf(argsOf(qint64(4)).toByteArray());
        const ReadEvent refused = row.read(badRecord);
        EXPECT_TRUE(refused.isNull) << row.name;
        ASSERT_EQ(refused.lines.size(), 2) << row.name;
        EXPECT_EQ(refused.lines[1], wrongArgsLine(badRecord)) << row.name;
    }

    // A value-constructed event of a null record writes empty bytes.
    EXPECT_EQ(AttachmentCreatedEvent(Attachment()).toArgs(), argsOf(QByteArray()));
    EXPECT_EQ(TextMessageUpdatedEvent(TextMessage()).toArgs(), argsOf(QByteArray(), QByteArray()));
    // A null record does not make its event null.
    EXPECT_FALSE(AttachmentCreatedEvent(Attachment()).isNull());
    EXPECT_EQ(AttachmentUpdatedEvent(sampleAttachment(501)).toString(),
        "AttachmentUpdatedEvent[m_attachment=" + sampleAttachment(501).toString() + "]");
}

TEST(ContentEventsTest, DeletedEvents)
{
    // A deleted event's body is a single Int64 id.
    EXPECT_EQ(TextMessageDeletedEvent(1234).toArgs(), argsOf(qint64(1234)));
    EXPECT_EQ(roundTrip(TextMessageDeletedEvent(1234)).textMessageId(), 1234);
    EXPECT_EQ(roundTrip(AttachmentDeletedEvent(501)).attachmentId(), 501);
    EXPECT_EQ(AttachmentDeletedEvent(501).toString(), "AttachmentDeletedEvent[m_attachmentId=501]");
    EXPECT_EQ(TextMessageDeletedEvent(1234).toString(), "TextMessageDeletedEvent[m_textMessageId=1234]");
    EXPECT_EQ(TextMessageDeletedEvent().toString(), "TextMessageDeletedEvent[Null]");
    // An item after the id is ignored.
    EXPECT_EQ(parse<AttachmentDeletedEvent>(argsOf(qint64(7), QByteArray())).message.attachmentId(), 7);
    // The bodies are empty, an Int32 id, or a ByteArray in the id's place; each is refused with
    // one wrongArgsLine.
    for (const ArgList& args : { ArgList(), argsOf(qint32(7)), argsOf(QByteArray()) }) {
        const Parsed<TextMessageDeletedEvent> refused = parse<TextMessageDeletedEvent>(args);
        EXPECT_TRUE(refused.message.isNull());
        EXPECT_EQ(refused.lines, QStringList { wrongArgsLine(args) });
    }
}

// Pictures are sent as they are, however large, and their bytes are never
// printed; a text message event is compressed like any other body.
TEST(ContentEventsTest, CompressionAndPictureText)
{
    // 300 times 1024 is 307200 bytes, yet the compressing and non-compressing forms are the same,
    // so picture events are not compressed.
    const UserPictureChangedEvent event(picture(300 * 1024));
    EXPECT_EQ(event.toByteArray(true), event.toByteArray(false));
    EXPECT_TRUE(event.toString().contains("m_imageData.length()=307200")) << qPrintable(event.toString());
    // The text form stays under 300 characters, so the image bytes are not printed.
    EXPECT_LT(event.toString().size(), 300);
    EXPECT_EQ(UserPictureChangedEvent().toString(), "UserPictureChangedEvent[Null]");

    const TextMessageCreatedEvent longText(sampleTextMessage(4, QString(300, 't')));
    // 300 repeated characters compress, so the compressing form is shorter.
    EXPECT_LT(longText.toByteArray(true).size(), longText.toByteArray(false).size());
}
