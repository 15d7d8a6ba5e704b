/*
 * Tests Attachment (its null form, text form, id comparison and with-copies), the stored form of
 * AttachmentProperties, and the read-timestamps payload of LocalDataItem, including unreadable
 * payloads. LogCapture is used to assert which log lines appear, or that there are none. Expected
 * values are full constructor calls or exact texts and bytes, so a changed field order, format or
 * default fails a test here.
 */
#include "attachment/Attachment.h"
#include "local_data_item/LocalDataItem.h"
#include "serialization/ArgList.h"
#include "serialization/ArgMap.h"

#include "EntityTestSupport.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

namespace {

// Each field has a value that differs from the null attachment's, so a with-copy that changes or
// drops the wrong field shows up as a difference.
Attachment sampleAttachment()
{
    return Attachment(4, 11, 3, AttachmentState::ReadyForDownloadFromServerToClient, "report.pdf", 2048,
        QByteArray::fromHex("ab01"), AttachmentProperties(true), 1000, 2000);
}

TEST(AttachmentTest, NullValueAndTextForm)
{
    const Attachment null;
    EXPECT_TRUE(null.isNull());
    // The null attachment's state is not the enumeration's zero value; the test pins its int form
    // to 8.
    EXPECT_EQ(null.attachmentState(), AttachmentState::UploadFromClientToServerInProgress);
    EXPECT_EQ(null.attachmentState().toInt(), 8);
    EXPECT_EQ(null.toString(), "Attachment[Null]");

    // Fields are printed in constructor order, the checksum as hex and the properties through
    // their own text form.
    EXPECT_EQ(sampleAttachment().toString(),
        "Attachment[m_attachmentId=4, m_textMessageId=11, m_roomId=3, "
        "m_attachmentState.name()=ReadyForDownloadFromServerToClient, m_fileName=report.pdf, "
        "m_fileSize=2048, QString(m_fileChecksum.toHex())=ab01, "
        "m_properties=AttachmentProperties[m_hasThumbnail=true], m_createdUtcMillis=1000, "
        "m_lastModifiedUtcMillis=2000]");
}

// The other attachment shares only the three ids with the base, so hasSameIds looks at the ids
// alone while == still compares everything.
TEST(AttachmentTest, SameIdsIgnoreEverythingButTheIds)
{
    const Attachment base = sampleAttachment();
    const Attachment other(
        4, 11, 3, AttachmentState::Initial, "other", 1, QByteArray("x"), AttachmentProperties(), 5, 6);
    EXPECT_TRUE(base.hasSameIds(other));
    EXPECT_FALSE(base == other);
    // Each moved copy changes exactly one of the attachment, message and room ids.
    for (const Attachment& moved : { Attachment(5, 11, 3, base.attachmentState(), "report.pdf", 2048,
                                         base.fileChecksum(), base.properties(), 1000, 2000),
             Attachment(4, 12, 3, base.attachmentState(), "report.pdf", 2048, base.fileChecksum(),
                 base.properties(), 1000, 2000),
             Attachment(4, 11, 2, base.attachmentState(), "report.pdf", 2048, base.fileChecksum(),
                 base.properties(), 1000, 2000) }) {
        EXPECT_FALSE(base.hasSameIds(moved));
    }
    // The setter changes the copy in place; a new time keeps the ids the same.
    Attachment touched = base;
    touched.setLastModifiedUtcMillis(3000);
    EXPECT_EQ(touched.lastModifiedUtcMillis(), 3000);
    EXPECT_TRUE(touched.hasSameIds(base));
}

// Each copy changes its own field and keeps every other, so a state change
// cannot drop the checksum or move the attachment by accident.
TEST(AttachmentTest, WithCopiesChangeOnlyTheirField)
{
    // The base is compared at the end with a fresh sample, to show that no with-copy changes the
    // value it was called on.
    const Attachment base = sampleAttachment();
    const AttachmentState otherState = AttachmentState::UploadFromClientToServerFailed;
    const QByteArray otherChecksum = QByteArray::fromHex("cd02");
    struct Case
    {
        const char* name;
        Attachment copy;
        Attachment expected;
    };
    // withTextMessage moves message and room together, here to 12 and 5; every other case changes
    // one field.
    const Case cases[] = {
        { "state", base.withAttachmentState(otherState),
            Attachment(4, 11, 3, otherState, "report.pdf", 2048, base.fileChecksum(), base.properties(), 1000,
                2000) },
        { "file name", base.withFileName("other.pdf"),
            Attachment(4, 11, 3, base.attachmentState(), "other.pdf", 2048, base.fileChecksum(),
                base.properties(), 1000, 2000) },
        { "checksum", base.withFileChecksum(otherChecksum),
            Attachment(4, 11, 3, base.attachmentState(), "report.pdf", 2048, otherChecksum, base.properties(),
                1000, 2000) },
        { "message and room", base.withTextMessage(12, 5),
            Attachment(4, 12, 5, base.attachmentState(), "report.pdf", 2048, base.fileChecksum(),
                base.properties(), 1000, 2000) },
        { "time", base.withLastModifiedUtcMillis(3000),
            Attachment(4, 11, 3, base.attachmentState(), "report.pdf", 2048, base.fileChecksum(),
                base.properties(), 1000, 3000) },
        { "chained",
            base.withAttachmentState(otherState)
                .withFileChecksum(otherChecksum)
                .withLastModifiedUtcMillis(3000),
            Attachment(
                4, 11, 3, otherState, "report.pdf", 2048, otherChecksum, base.properties(), 1000, 3000) },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.copy, c.expected) << c.name;
    }
    // The with-copies above must leave the base as it was.
    EXPECT_EQ(base, sampleAttachment()) << "the original stays as it was";
    // A with-copy keeps the null flag, so it never turns the null attachment into a real one.
    EXPECT_TRUE(Attachment().withFileName("x").isNull()) << "a copy of the null attachment stays null";
}

TEST(AttachmentPropertiesTest, StoredForm)
{
    LogCapture log;
    // The exact stored bytes are pinned, so any change in the encoding breaks this line and the
    // rows already stored.
    EXPECT_EQ(AttachmentProperties(true).toByteArray().toHex(' '), "04 01 00 18 02 00 00 00 01 01");
    EXPECT_TRUE(AttachmentProperties::fromByteArray(AttachmentProperties(true).toByteArray()).hasThumbnail());
    EXPECT_FALSE(
        AttachmentProperties::fromByteArray(AttachmentProperties(false).toByteArray()).hasThumbnail());
    // Empty bytes, bytes that are no ArgMap, and a key 1 holding a qint8 all read as no thumbnail,
    // and the log check below shows that none of them writes a line.
    EXPECT_FALSE(AttachmentProperties::fromByteArray(QByteArray()).hasThumbnail());
    EXPECT_FALSE(AttachmentProperties::fromByteArray(QByteArray("junk")).hasThumbnail());
    EXPECT_FALSE(AttachmentProperties::fromByteArray(withKey(1, qint8(1))).hasThumbnail());
    EXPECT_TRUE(log.texts().isEmpty());
}

// Builds the expected payload: an ArgList holding the id list and then the time list.
QByteArray twoLists(const QList<qint64>& ids, const QList<qint64>& times)
{
    ArgList args;
    args.append(ids);
    args.append(times);
    return args.toByteArray();
}

TEST(LocalDataItemTest, ReadTimestampsPayload)
{
    LogCapture log;
    LocalDataItem item(9, LocalDataItemDataType::Undefined, QByteArray());
    // The input map {10: 500, 3: 700} is stored in key order, as ids {3, 10} and times {700, 500},
    // and the setter also sets the data type.
    item.setDataAsTextMessagesReadTimestamps({ { 10, 500 }, { 3, 700 } });
    EXPECT_EQ(item.localDataItemId(), 9);
    EXPECT_FALSE(item.isNull());
    EXPECT_EQ(item.dataType(), LocalDataItemDataType::TextMessagesReadTimestamps);
    EXPECT_EQ(item.data(), twoLists({ 3, 10 }, { 700, 500 }));
    EXPECT_EQ(item.dataAsTextMessagesReadTimestamps(), (QMap<qint64, qint64> { { 10, 500 }, { 3, 700 } }));
    EXPECT_EQ(item.toString(),
        "LocalDataItem[m_dataType.name()=TextMessagesReadTimestamps, textMessageIds={3,10}, "
        "readTimestamps={700,500}]");

    LocalDataItem one;
    one.setDataAsTextMessagesReadTimestamps({ { 3, 700 } });
    // The setter does not clear the null flag: a default item stays null after its payload is set.
    EXPECT_TRUE(one.isNull());
    EXPECT_EQ(one.data().toHex(' '),
        "12 01 00 00 00 03 00 00 00 00 00 00 00 12 01 00 00 00 bc 02 00 00 00 00 00 00");

    LocalDataItem empty;
    // An empty map stores two empty lists, not empty bytes.
    empty.setDataAsTextMessagesReadTimestamps({});
    EXPECT_EQ(empty.data(), twoLists({}, {}));
    EXPECT_TRUE(empty.dataAsTextMessagesReadTimestamps().isEmpty());

    // A repeated id keeps its first time; items after the second are ignored.
    ArgList extra;
    extra.append(QList<qint64> { 5, 5 });
    extra.append(QList<qint64> { 1, 2 });
    extra.append(QString("more"));
    // The map keeps id 5 with time 1, the first of its two times, and the third item "more" is
    // never read; no line is logged.
    const LocalDataItem repeated(1, LocalDataItemDataType::TextMessagesReadTimestamps, extra.toByteArray());
    EXPECT_EQ(repeated.dataAsTextMessagesReadTimestamps(), (QMap<qint64, qint64> { { 5, 1 } }));
    EXPECT_TRUE(log.texts().isEmpty());
}

// Each bad payload must give an empty map and exactly one critical line naming the problem.
TEST(LocalDataItemTest, UnreadablePayloads)
{
    ArgList oneList;
    oneList.append(QList<qint64> { 1 });
    ArgList wrongType;
    wrongType.append(QList<qint16> { 1 });
    wrongType.append(QList<qint64> { 1 });
    struct Case
    {
        const char* what;
        LocalDataItem item;
        QString criticalLine;
    };
    // The cases are a readable payload under the wrong data type, one byte that is no ArgList,
    // lists of lengths 3 and 2, a single list, and an Int16 list where an Int64 list belongs.
    const Case cases[] = {
        { "storage cache", LocalDataItem(1, LocalDataItemDataType::StorageCache, twoLists({ 1 }, { 2 })),
            "Wrong data type: \"StorageCache\"" },
        { "no list",
            LocalDataItem(1, LocalDataItemDataType::TextMessagesReadTimestamps, QByteArray("\xff", 1)),
            "Wrong args: \"ArgList[]\"" },
        { "lengths differ",
            LocalDataItem(
                1, LocalDataItemDataType::TextMessagesReadTimestamps, twoLists({ 1, 2, 3 }, { 4, 5 })),
            "Wrong args: \"ArgList[Int64List(3)[1, 2, 3], Int64List(2)[4, 5]]\"" },
        { "second list missing",
            LocalDataItem(1, LocalDataItemDataType::TextMessagesReadTimestamps, oneList.toByteArray()),
            "Wrong args: \"ArgList[Int64List(1)[1]]\"" },
        { "list of another type",
            LocalDataItem(1, LocalDataItemDataType::TextMessagesReadTimestamps, wrongType.toByteArray()),
            "Wrong args: \"ArgList[Int16List(1)[1], Int64List(1)[1]]\"" },
    };
    for (const Case& c : cases) {
        // A fresh capture per case keeps one case's lines from counting for the next.
        LogCapture log;
        EXPECT_TRUE(c.item.dataAsTextMessagesReadTimestamps().isEmpty()) << c.what;
        EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { c.criticalLine }) << c.what;
    }

    LogCapture log;
    // A StorageCache item prints only its type, and logs nothing.
    EXPECT_EQ(cases[0].item.toString(), "LocalDataItem[m_dataType.name()=StorageCache]");
    EXPECT_TRUE(log.texts().isEmpty());
    // An unreadable read-timestamps payload prints two empty lists and logs its one critical line,
    // so toString decodes the payload.
    EXPECT_EQ(cases[2].item.toString(),
        "LocalDataItem[m_dataType.name()=TextMessagesReadTimestamps, textMessageIds={}, readTimestamps={}]");
    EXPECT_EQ(log.texts(QtCriticalMsg).size(), 1);

    // The null item has id 0, type Undefined and no data.
    const LocalDataItem null;
    EXPECT_EQ(null.localDataItemId(), 0);
    EXPECT_EQ(null.dataType(), LocalDataItemDataType::Undefined);
    EXPECT_TRUE(null.data().isEmpty());
}

} // namespace
