// The attachment cache: its bounded store, the per-message and per-room
// indexes, and the writes that patch or drop them.
#include "impl/AttachmentCache.h"
#include "StorageCacheFixture.h"

using namespace storage_cache_test;
using storage_cache_impl::AttachmentCache;
using storage_cache_impl::AttachmentHash;

namespace {

// Users 1, rooms 1 and 2, message 1 in room 1 and message 2 in room 2.
class AttachmentCacheTest : public StorageCacheFixture
{
protected:
    void SetUp() override
    {
        StorageCacheFixture::SetUp();
        addUsersAndRooms(1, 2);
        database().textMessageDao()->insertTextMessage(message(1, 1, 1));
        database().textMessageDao()->insertTextMessage(message(2, 1, 2));
        // Reset after the setup writes, so each test counts only its own DAO calls.
        counter().reset();
    }

    // The cast relies on the storage cache handing out its AttachmentCache as the attachment DAO.
    AttachmentCache& attachments() { return *static_cast<AttachmentCache*>(cache().attachmentDao()); }
    AttachmentDao& stored() { return *database().attachmentDao(); }
    int calls(const char* operation) { return counter().calls(QLatin1String(operation)); }
    void expectRoomMatchesDatabase(qint64 roomId)
    {
        EXPECT_EQ(attachments().selectAttachmentIdToLastModifiedMap(roomId),
            stored().selectAttachmentIdToLastModifiedMap(roomId));
        // The checksum must match the database at both page sizes.
        for (qint32 pageSize : { 1, 20 }) {
            EXPECT_EQ(attachments().selectAttachmentSummaryChecksum(roomId, pageSize),
                stored().selectAttachmentSummaryChecksum(roomId, pageSize));
        }
    }
};

// 1025 attachments read in turn keep 1024: the first read is dropped, or,
// when it was read again before the last new one, the second.
TEST_F(AttachmentCacheTest, StoreEvictsExactlyTheLeastRecentlyUsed)
{
    // One more than the store holds, so the last new read must evict exactly one entry.
    const qint64 count = AttachmentHash::kMaxSize + 1;
    for (qint64 id = 1; id <= count; ++id) {
        stored().insertAttachment(attachment(id, 1, 1));
    }
    for (const bool touchFirst : { false, true }) {
        SCOPED_TRACE(touchFirst);
        // A fresh store per pass over the counting DAO, so each pass starts empty.
        AttachmentHash hash(m_counting->attachmentDao());
        counter().reset();
        for (qint64 id = 1; id < count; ++id) {
            hash.attachment(id);
        }
        // A hit on 1 makes it the most recent, which leaves 2 as the least recent when id count
        // arrives.
        if (touchFirst) {
            hash.attachment(1);
        }
        hash.attachment(count);
        // A total of count fetches means the repeat read of 1 was answered from memory.
        EXPECT_EQ(calls("selectAttachmentByAttachmentId"), count);
        EXPECT_EQ(hash.contains(1), touchFirst);
        EXPECT_EQ(hash.contains(2), !touchFirst);
        hash.attachment(1);
        // Without the touch, 1 was evicted and is fetched again, giving count + 1. With the touch,
        // 1 stays and the total holds.
        EXPECT_EQ(calls("selectAttachmentByAttachmentId"), touchFirst ? count : count + 1);
    }
    // Unknown ids are not remembered.
    AttachmentHash hash(m_counting->attachmentDao());
    counter().reset();
    // Null results are fetched every time: two reads make two calls.
    EXPECT_TRUE(hash.attachment(5000).isNull());
    EXPECT_TRUE(hash.attachment(5000).isNull());
    EXPECT_EQ(calls("selectAttachmentByAttachmentId"), 2);
}

TEST_F(AttachmentCacheTest, ReadsFromMemoryAfterTheFirst)
{
    stored().insertAttachment(attachment(10, 1, 1));
    stored().insertAttachment(attachment(11, 1, 1));
    EXPECT_EQ(attachments().selectAttachmentsByTextMessageId(1).attachmentIds().toList(),
        QList<qint64>({ 10, 11 }));
    EXPECT_EQ(attachments().selectAttachmentsByTextMessageId(1).size(), 2);
    EXPECT_EQ(attachments().selectAttachmentByAttachmentId(11).fileName(), QStringLiteral("f11"));
    // Duplicates collapse, the unknown 99 is dropped, and the ids come back in ascending order.
    EXPECT_EQ(attachments().selectAttachmentsByAttachmentIds({ 11, 99, 10, 11 }).attachmentIds().toList(),
        QList<qint64>({ 10, 11 }));
    EXPECT_TRUE(attachments().selectAttachmentsByTextMessageId(2).isEmpty());
    EXPECT_TRUE(attachments().selectAttachmentsByTextMessageId(2).isEmpty());
    attachments().selectAttachmentIdToLastModifiedMapInRange(1, EntityIdRange(1, 10));
    attachments().selectAttachmentIdToLastModifiedMapInRange(1, EntityIdRange(11, 20));
    attachments().selectAttachmentSummaryChecksum(1, 20);
    attachments().selectAttachmentSummaryChecksum(1, 20);
    // One message read per message, the empty answer for message 2 included. One by-id read. One
    // room map read that serves both ranges and both checksums.
    EXPECT_EQ(counter().all(),
        (QHash<QString, int> { { QStringLiteral("selectAttachmentsByTextMessageId"), 2 },
            { QStringLiteral("selectAttachmentByAttachmentId"), 1 },
            { QStringLiteral("selectAttachmentIdToLastModifiedMap"), 1 } }));
}

// A failed first read of a message's attachments or a room's map must not
// leave an empty entry that answers "none" from memory afterwards.
TEST_F(AttachmentCacheTest, FailedFirstReadsLeaveNoEmptyEntry)
{
    stored().insertAttachment(attachment(10, 1, 1));
    counter().failNext(QStringLiteral("selectAttachmentsByTextMessageId"));
    // The first call throws, and the retry returns the row, so the failure cached no empty answer.
    EXPECT_THROW(attachments().selectAttachmentsByTextMessageId(1), DataLayerException);
    EXPECT_EQ(attachments().selectAttachmentsByTextMessageId(1).size(), 1);
    counter().failNext(QStringLiteral("selectAttachmentIdToLastModifiedMap"));
    // The checksum needs the room map first, and its failure must not leave an empty map for room
    // 1.
    EXPECT_THROW(attachments().selectAttachmentSummaryChecksum(1, 20), DataLayerException);
    expectRoomMatchesDatabase(1);
}

TEST_F(AttachmentCacheTest, WritesPatchOrDropWhatTheyTouch)
{
    stored().insertAttachment(attachment(10, 1, 1));
    attachments().selectAttachmentsByTextMessageId(1);
    attachments().selectAttachmentsByTextMessageId(2);
    expectRoomMatchesDatabase(1);
    expectRoomMatchesDatabase(2);

    // The insert patches message 1's list and room 1's map in place.
    attachments().insertAttachment(attachment(11, 1, 1, 9));
    EXPECT_EQ(attachments().selectAttachmentsByTextMessageId(1).attachmentIds().toList(),
        QList<qint64>({ 10, 11 }));
    expectRoomMatchesDatabase(1);

    // A checksum of room 2 survives a write in room 1.
    counter().reset();
    attachments().updateAttachment(attachment(10, 1, 1, 12));
    attachments().selectAttachmentSummaryChecksum(2, 20);
    // No map read happened, so room 2's entries survived the write in room 1.
    EXPECT_EQ(calls("selectAttachmentIdToLastModifiedMap"), 0);
    expectRoomMatchesDatabase(1);

    // Moved to message 2 in room 2: both messages, rooms and checksums follow.
    attachments().updateAttachment(attachment(11, 2, 2, 13));
    EXPECT_EQ(
        attachments().selectAttachmentsByTextMessageId(1).attachmentIds().toList(), QList<qint64>({ 10 }));
    EXPECT_EQ(
        attachments().selectAttachmentsByTextMessageId(2).attachmentIds().toList(), QList<qint64>({ 11 }));
    expectRoomMatchesDatabase(1);
    expectRoomMatchesDatabase(2);

    LogCapture log;
    counter().reset();
    // Id 77 does not exist, so the update logs a critical message and never reaches the DAO. The
    // delete below skips the DAO too.
    attachments().updateAttachment(attachment(77, 1, 1));
    EXPECT_EQ(
        log.texts(QtCriticalMsg), QStringList({ QStringLiteral("Attachment not found by attachmentId 77") }));
    EXPECT_EQ(calls("updateAttachment"), 0);
    attachments().deleteAttachmentByAttachmentId(77);
    EXPECT_EQ(calls("deleteAttachmentByAttachmentId"), 0);

    attachments().deleteAttachmentByAttachmentId(10);
    EXPECT_TRUE(attachments().selectAttachmentByAttachmentId(10).isNull());
    expectRoomMatchesDatabase(1);

    attachments().deleteAttachmentsByTextMessageId(2);
    // After the last deletes, every store and index reports size 0.
    EXPECT_EQ(attachments().toString(),
        QStringLiteral(
            "AttachmentCache[m_attachmentHash=AttachmentHash[m_hash.size()=0, "
            "m_textMessageIdToAttachmentIdsMap.size()=0], m_attachmentIdToLastModifiedCache.size()=0, "
            "m_attachmentSummaryChecksumCache.size()=0]"));
    expectRoomMatchesDatabase(2);
}

} // namespace
