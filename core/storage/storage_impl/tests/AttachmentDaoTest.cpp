// Attachment metadata and the per-room change maps.
#include "AttachmentDao.h"
#include "LogCapture.h"
#include "RoomDao.h"
#include "StorageTestSupport.h"
#include "UserDao.h"

#include <QCryptographicHash>

using namespace storage_test;

namespace {

Attachment makeAttachment(qint64 id, qint64 textMessageId, qint64 roomId, qint64 lastModified = 0)
{
    return Attachment(id, textMessageId, roomId, AttachmentState::ReadyForDownloadFromServerToClient,
        QStringLiteral("file%1.txt").arg(id), 1000 + id, QByteArray("\x00sum", 4),
        AttachmentProperties(id % 2 == 0), 500 + id, lastModified ? lastModified : 600 + id);
}

QList<qint64> idsOf(const AttachmentSet& attachments)
{
    return attachments.attachmentIds().toList();
}

} // namespace

class AttachmentDaoTest : public StorageFixture
{
protected:
    AttachmentDao* attachments() { return m_storage->attachmentDao(); }

    // Users 1 and 2, rooms 1 and 2; messages 11 (user 1, room 1), 12 (user 1,
    // room 2) and 21 (user 2, room 1). Messages are written directly: this
    // test is about attachments.
    void SetUp() override
    {
        StorageFixture::SetUp();
        addUsersAndRooms(2, 2);
        addTextMessageRow(11, 1, 1);
        addTextMessageRow(12, 1, 2);
        addTextMessageRow(21, 2, 1);
    }
};

TEST_F(AttachmentDaoTest, AttachmentsRoundTripUpdateAndDelete)
{
    const Attachment first = makeAttachment(1, 11, 1);
    const Attachment empty(
        2, 11, 1, AttachmentState::Initial, QString(), 0, QByteArray(), AttachmentProperties(), 0, 0);
    attachments()->insertAttachment(first);
    attachments()->insertAttachment(empty);
    reopen();
    EXPECT_EQ(attachments()->selectAttachmentByAttachmentId(1), first);
    EXPECT_EQ(attachments()->selectAttachmentByAttachmentId(2), empty);
    EXPECT_TRUE(attachments()->selectAttachmentByAttachmentId(3).isNull());
    EXPECT_EQ(attachments()->selectAttachmentCount(), 2);

    // An update overwrites every column but the id; a missing id is no error.
    const Attachment moved(1, 21, 1, AttachmentState::UploadFromClientToServerFailed,
        QStringLiteral("new.bin"), 7, QByteArray("x"), AttachmentProperties(true), 900, 901);
    attachments()->updateAttachment(moved);
    attachments()->updateAttachment(makeAttachment(77, 11, 1));
    EXPECT_EQ(attachments()->selectAttachmentByAttachmentId(1), moved);
    EXPECT_TRUE(attachments()->selectAttachmentByAttachmentId(77).isNull());

    attachments()->deleteAttachmentByAttachmentId(1);
    EXPECT_TRUE(attachments()->selectAttachmentByAttachmentId(1).isNull());
    EXPECT_EQ(attachments()->selectAttachmentCount(), 1);
}

TEST_F(AttachmentDaoTest, InsertFailuresKeepTheStoredRow)
{
    const Attachment stored = makeAttachment(1, 11, 1);
    attachments()->insertAttachment(stored);
    struct Case
    {
        const char* name;
        Attachment attachment;
    };
    const std::vector<Case> cases = {
        { "taken id", makeAttachment(1, 12, 2) },
        { "missing message", makeAttachment(2, 99, 1) },
        { "missing room", makeAttachment(3, 11, 99) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(expectThrow([&] { attachments()->insertAttachment(c.attachment); }), constraintFailure());
    }
    reopen();
    EXPECT_EQ(attachments()->selectAttachmentByAttachmentId(1), stored);
    EXPECT_EQ(attachments()->selectAttachmentCount(), 1);
}

TEST_F(AttachmentDaoTest, ReadsByMessageIdsUserAndRoom)
{
    // Inserted out of id order.
    for (const Attachment& a : { makeAttachment(5, 11, 1, 50), makeAttachment(2, 11, 1, 20),
             makeAttachment(7, 12, 2, 70), makeAttachment(3, 21, 1, 30), makeAttachment(9, 11, 1, 90) }) {
        attachments()->insertAttachment(a);
    }
    struct SetCase
    {
        const char* name;
        std::function<AttachmentSet()> select;
        QList<qint64> ids;
    };
    const std::vector<SetCase> setCases = {
        { "by message", [&] { return attachments()->selectAttachmentsByTextMessageId(11); }, { 2, 5, 9 } },
        { "by message without any", [&] { return attachments()->selectAttachmentsByTextMessageId(99); }, {} },
        { "by ids, some missing",
            [&] {
                return attachments()->selectAttachmentsByAttachmentIds({ 9, 4, 2, 100 });
            },
            { 2, 9 } },
        { "by an empty id list", [&] { return attachments()->selectAttachmentsByAttachmentIds({}); }, {} },
    };
    for (const SetCase& c : setCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(idsOf(c.select()), c.ids);
    }
    EXPECT_EQ(attachments()->selectAttachmentIdsByUserId(1), (QList<qint64> { 2, 5, 7, 9 }));
    EXPECT_EQ(attachments()->selectAttachmentIdsByUserId(2), QList<qint64> { 3 });
    EXPECT_EQ(
        attachments()->selectAttachmentIdsByTextMessageIds({ 21, 11, 99 }), (QList<qint64> { 2, 3, 5, 9 }));
    EXPECT_TRUE(attachments()->selectAttachmentIdsByTextMessageIds({}).isEmpty());

    struct MapCase
    {
        const char* name;
        std::function<EntityIdToLastModifiedMap()> select;
        QMap<qint64, qint64> entries;
    };
    const std::vector<MapCase> mapCases = {
        { "whole room", [&] { return attachments()->selectAttachmentIdToLastModifiedMap(1); },
            { { 2, 20 }, { 3, 30 }, { 5, 50 }, { 9, 90 } } },
        { "range with both ends on ids",
            [&] { return attachments()->selectAttachmentIdToLastModifiedMapInRange(1, EntityIdRange(3, 9)); },
            { { 3, 30 }, { 5, 50 }, { 9, 90 } } },
        { "range of another room",
            [&] { return attachments()->selectAttachmentIdToLastModifiedMapInRange(2, EntityIdRange(1, 9)); },
            { { 7, 70 } } },
        { "backwards range",
            [&] { return attachments()->selectAttachmentIdToLastModifiedMapInRange(1, EntityIdRange(9, 3)); },
            {} },
        { "room without attachments", [&] { return attachments()->selectAttachmentIdToLastModifiedMap(99); },
            {} },
    };
    for (const MapCase& c : mapCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.select().toMap(), c.entries);
    }
}

TEST_F(AttachmentDaoTest, BulkDeletes)
{
    struct Case
    {
        const char* name;
        std::function<void()> remove;
        QList<qint64> remaining;
    };
    const std::vector<Case> cases = {
        { "by room", [&] { attachments()->deleteAttachmentsByRoomId(1); }, { 4 } },
        { "by message", [&] { attachments()->deleteAttachmentsByTextMessageId(11); }, { 3, 4 } },
        { "by user, every room", [&] { attachments()->deleteAttachmentsByUserId(1); }, { 3 } },
        { "by user without messages", [&] { attachments()->deleteAttachmentsByUserId(99); }, { 1, 2, 3, 4 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Attachment& a : { makeAttachment(1, 11, 1), makeAttachment(2, 11, 1),
                 makeAttachment(3, 21, 1), makeAttachment(4, 12, 2) }) {
            attachments()->insertAttachment(a);
        }
        c.remove();
        EXPECT_EQ(idsOf(attachments()->selectAttachmentsByAttachmentIds({ 1, 2, 3, 4 })), c.remaining);
        for (qint64 id : { 1, 2, 3, 4 }) {
            attachments()->deleteAttachmentByAttachmentId(id);
        }
    }
}

TEST_F(AttachmentDaoTest, UnknownStateReadsAsTheFallbackWithALogLine)
{
    attachments()->insertAttachment(makeAttachment(1, 11, 1));
    m_storage->database()->exec("UPDATE ATTACHMENT SET ATTACHMENT_STATE = 2");
    LogCapture log;
    EXPECT_EQ(attachments()->selectAttachmentByAttachmentId(1).attachmentState(), AttachmentState::Initial);
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { QStringLiteral("Unexpected intValue: 2") });
}

TEST_F(AttachmentDaoTest, SummaryChecksumFollowsEveryChangeOfTheRoom)
{
    const QByteArray emptyDigest = QCryptographicHash::hash(QByteArray(), QCryptographicHash::Sha1);
    EXPECT_EQ(attachments()->selectAttachmentSummaryChecksum(1, 2), emptyDigest);

    for (const Attachment& a : { makeAttachment(1, 11, 1, 10), makeAttachment(2, 11, 1, 20),
             makeAttachment(3, 21, 1, 30), makeAttachment(4, 12, 2, 40) }) {
        attachments()->insertAttachment(a);
    }
    // The value spelled out: SHA-1 over the page checksums, pages of two
    // entries in id order.
    const EntityIdToLastModifiedMap room1(QMap<qint64, qint64> { { 1, 10 }, { 2, 20 }, { 3, 30 } });
    QByteArray pageChecksums;
    for (const EntityPage& page : room1.toEntityPages(2)) {
        pageChecksums.append(page.checksum());
    }
    const QByteArray summary = attachments()->selectAttachmentSummaryChecksum(1, 2);
    EXPECT_EQ(summary, QCryptographicHash::hash(pageChecksums, QCryptographicHash::Sha1));
    EXPECT_NE(attachments()->selectAttachmentSummaryChecksum(1, 3), summary);

    attachments()->updateAttachment(makeAttachment(3, 21, 1, 31));
    EXPECT_NE(attachments()->selectAttachmentSummaryChecksum(1, 2), summary);
    // Another room's change leaves it alone.
    attachments()->updateAttachment(makeAttachment(3, 21, 1, 30));
    attachments()->updateAttachment(makeAttachment(4, 12, 2, 41));
    EXPECT_EQ(attachments()->selectAttachmentSummaryChecksum(1, 2), summary);
}
