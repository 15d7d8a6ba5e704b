// Attachments: creation in both forms, update (in place also when the
// attachment changes message), state changes, moves, deletion with the task
// rows, and the per-room pages.
#include "AttachmentEngine.h"
#include "AttachmentDownloadTaskDao.h"
#include "AttachmentUploadTaskDao.h"
#include "LogCapture.h"
#include "MessageTestSupport.h"

#include <QDateTime>

#include <functional>
#include <vector>

using namespace engine_test;

namespace {

// Wraps text in double quotes, matching critical lines that some engine messages log in quoted
// form.
QString quoted(const QString& text)
{
    return '"' + text + '"';
}

} // namespace

// Users 1 and 2, rooms 5 and 6. Message 10 in room 5 with comment 11 and
// attachments 100 and 101; message 20 in room 6 with attachment 102.
// Attachment 100 has an upload and a download task.
class AttachmentEngineTest : public MessageFixture
{
protected:
    void SetUp() override
    {
        MessageFixture::SetUp();
        addData();
    }
    void addData()
    {
        addUser(1);
        addUser(2);
        addRoom(5);
        addRoom(6);
        addMessage(10, 1, 5);
        addMessage(11, 2, 5, 10);
        addMessage(20, 1, 6);
        addAttachment(100, 10);
        addAttachment(101, 10);
        addAttachment(102, 20);
        // The task rows are written through the data-access objects rather than an engine.
        storage()->attachmentUploadTaskDao()->insertOrReplaceAttachmentUploadTask(
            AttachmentUploadTask(100, QStringLiteral("/tmp/up"), AttachmentUploadTaskState::Active));
        storage()->attachmentDownloadTaskDao()->insertOrReplaceAttachmentDownloadTask(
            AttachmentDownloadTask(100, QStringLiteral("/tmp/down"), AttachmentDownloadTaskState::Paused));
    }
    void reset()
    {
        // Used between table cases: each case starts from an empty storage with the same rows, ids
        // 100 to 102 as set up.
        reopenEmpty();
        addData();
    }

    AttachmentEngine* attachments() { return engine()->attachmentEngine(); }
    bool hasTasks(qint64 attachmentId)
    {
        // True only when both an upload and a download task exist; in the shared data only
        // attachment 100 has them.
        return !storage()
                    ->attachmentUploadTaskDao()
                    ->selectAttachmentUploadTaskByAttachmentId(attachmentId)
                    .isNull()
            && !storage()
                    ->attachmentDownloadTaskDao()
                    ->selectAttachmentDownloadTaskByAttachmentId(attachmentId)
                    .isNull();
    }
};

TEST_F(AttachmentEngineTest, WritesAndTheirRefusals)
{
    using Operation = std::function<void(AttachmentEngine*)>;
    struct Case
    {
        const char* name;
        Operation operation;
        QStringList events;
        QStringList criticalLines;
    };
    const std::vector<Case> cases = {
        { "create", [](auto* e) { e->createAttachment(attachment(103, 11, 5)); },
            { "attachment created 103" }, {} },
        { "create a taken id", [](auto* e) { e->createAttachment(attachment(100, 11, 5)); }, {},
            { "Attachment already exists with attachmentId= 100" } },
        { "create for a missing message", [](auto* e) { e->createAttachment(attachment(103, 99, 5)); }, {},
            { quoted("TextMessage not found by textMessageId=99.") } },
        { "create in another room than its message",
            [](auto* e) { e->createAttachment(attachment(103, 10, 6)); }, {},
            { "attachment.roomId() != textMessage.roomId()" } },
        { "update", [](auto* e) { e->updateAttachment(attachment(100, 10, 5, 77)); },
            { "attachment updated 100" }, {} },
        { "update a missing attachment", [](auto* e) { e->updateAttachment(attachment(103, 10, 5)); }, {},
            { "Attachment not found by attachmentId= 103" } },
        // A change of message is a move, written in place.
        { "update onto another message", [](auto* e) { e->updateAttachment(attachment(100, 20, 6)); },
            { "attachment updated 100" }, {} },
        { "update onto a missing message", [](auto* e) { e->updateAttachment(attachment(100, 99, 5)); }, {},
            { quoted("TextMessage not found by textMessageId=99.") } },
        { "update onto a message of another room",
            [](auto* e) { e->updateAttachment(attachment(100, 20, 5)); }, {},
            { "attachment.roomId() != textMessage.roomId()" } },
        { "update into another room of the same message",
            [](auto* e) { e->updateAttachment(attachment(100, 10, 6)); }, {},
            { "attachment.roomId() != textMessage.roomId()" } },
        { "create or update",
            [](auto* e) {
                // A batch with mixed outcomes: 103 is new, 100 and 101 exist, 104 names missing
                // message 99; 104 is logged and skipped while the other three are still written,
                // 101 moving to message 20 in room 6.
                e->createOrUpdateAttachments({ attachment(103, 11, 5), attachment(100, 10, 5, 77),
                    attachment(104, 99, 5), attachment(101, 20, 6) });
            },
            { "attachment created 103", "attachment updated 100", "attachment updated 101" },
            { quoted("TextMessage not found by textMessageId=99.") } },
        { "set the state", [](auto* e) { e->setAttachmentState(100, AttachmentState::Initial); },
            { "attachment updated 100" }, {} },
        { "set the state it has",
            [](auto* e) { e->setAttachmentState(100, AttachmentState::ReadyForDownloadFromServerToClient); },
            {}, {} },
        { "set the state of a missing attachment",
            [](auto* e) { e->setAttachmentState(103, AttachmentState::Initial); }, {},
            { "Attachment not found by attachmentId= 103" } },
        // The task rows go with it, unannounced.
        { "delete", [](auto* e) { e->deleteAttachment(100); }, { "attachment deleted 100 of 10" }, {} },
        { "delete a missing attachment", [](auto* e) { e->deleteAttachment(103); }, {},
            { "Attachment not found by attachmentId= 103" } },
        { "delete a range of a room",
            [](auto* e) {
                // Range 100 to 200 in room 5 takes both attachments of message 10 and leaves 102
                // of room 6 alone.
                e->deleteAttachmentsByRoomIdAndIdRange(5, { 100, 200 });
            },
            { "attachment deleted 100 of 10", "attachment deleted 101 of 10" }, {} },
        { "delete the upper bound",
            [](auto* e) {
                // Range 0 to 102 in room 6 deletes 102 itself, so the upper bound is part of the
                // range.
                e->deleteAttachmentsByRoomIdAndIdRange(6, { 0, 102 });
            },
            { "attachment deleted 102 of 20" }, {} },
        { "move", [](auto* e) { e->moveAttachmentToAnotherTextMessage(101, 20); },
            { "attachment updated 101" }, {} },
        { "move a missing attachment", [](auto* e) { e->moveAttachmentToAnotherTextMessage(103, 20); }, {},
            { quoted("Attachment not found by attachmentId=103.") } },
        { "move to a missing message", [](auto* e) { e->moveAttachmentToAnotherTextMessage(101, 99); }, {},
            { quoted("TextMessage not found by textMessageId=99.") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // Read before the operation so refused writes can be shown to have changed nothing.
        const QList<Attachment> before
            = { storedAttachment(100), storedAttachment(101), storedAttachment(102) };

        // The capture starts right before the operation, so only that operation's critical lines
        // are compared.
        LogCapture log;
        c.operation(attachments());

        EXPECT_EQ(takeDigests(), c.events);
        EXPECT_EQ(log.texts(QtCriticalMsg), c.criticalLines);
        // Every case without events, writing the state an attachment already has included, must
        // leave the three rows as they were and create no 103.
        if (c.events.isEmpty()) {
            EXPECT_EQ(before,
                (QList<Attachment> { storedAttachment(100), storedAttachment(101), storedAttachment(102) }));
            EXPECT_TRUE(storedAttachment(103).isNull());
        }
    }
}

TEST_F(AttachmentEngineTest, FieldsFormAnnouncesAFileToCome)
{
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // The fields form takes its room from the message: message 11 is in room 5, so the attachment
    // lands in room 5 with state Initial, an empty checksum, a zero creation time and a
    // modification time between the two clock reads.
    const Attachment created = attachments()->createAttachment(11, QStringLiteral("report.pdf"), 4096);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    ASSERT_FALSE(created.isNull());
    EXPECT_EQ(takeDigests(), QStringList { "attachment created " + QString::number(created.attachmentId()) });
    EXPECT_EQ(storedAttachment(created.attachmentId()), created);
    EXPECT_EQ(created.textMessageId(), 11);
    EXPECT_EQ(created.roomId(), 5);
    EXPECT_EQ(created.attachmentState(), AttachmentState::Initial);
    EXPECT_EQ(created.fileName(), "report.pdf");
    EXPECT_EQ(created.fileSize(), 4096);
    EXPECT_TRUE(created.fileChecksum().isEmpty());
    EXPECT_FALSE(created.properties().hasThumbnail());
    EXPECT_EQ(created.createdUtcMillis(), 0);
    EXPECT_GE(created.lastModifiedUtcMillis(), before);
    EXPECT_LE(created.lastModifiedUtcMillis(), after);

    // A missing message takes no id.
    LogCapture log;
    EXPECT_TRUE(attachments()->createAttachment(99, QStringLiteral("x"), 1).isNull());
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { "TextMessage not found by textMessageId= 99" });
    EXPECT_EQ(takeDigests(), QStringList());
    // The next successful create gets the first one's id plus one, which shows the refused create
    // took nothing.
    EXPECT_EQ(attachments()->createAttachment(10, QStringLiteral("y"), 1).attachmentId(),
        created.attachmentId() + 1);
}

TEST_F(AttachmentEngineTest, UpdateAnnouncesTheNewAndTheStoredRecord)
{
    Attachment announced;
    Attachment announcedOld;
    // The recorder hook is replaced so digests keep accumulating while both records of each
    // updated event are captured.
    recorder().onEvent = [&](const EngineEvent& event) {
        m_digests.append(eventDigest(event));
        if (event.type() == EngineEvent::AttachmentUpdated) {
            announced = static_cast<const AttachmentUpdatedEngineEvent&>(event).attachment();
            announcedOld = static_cast<const AttachmentUpdatedEngineEvent&>(event).oldAttachment();
        }
    };
    const Attachment old = storedAttachment(101);
    const Attachment changed = old.withFileName(QStringLiteral("new name"));
    attachments()->updateAttachment(changed);
    EXPECT_EQ(announced, changed);
    EXPECT_EQ(announcedOld, old);
    EXPECT_EQ(storedAttachment(101), changed);

    // State: the copy gets a new time, everything else stays.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // The old record announced is the stored one, which is the renamed record from the update
    // above.
    attachments()->setAttachmentState(101, AttachmentState::UploadFromClientToServerFailed);
    EXPECT_EQ(announcedOld, changed);
    EXPECT_GE(announced.lastModifiedUtcMillis(), before);
    EXPECT_EQ(announced,
        changed.withAttachmentState(AttachmentState::UploadFromClientToServerFailed)
            .withLastModifiedUtcMillis(announced.lastModifiedUtcMillis()));
    EXPECT_EQ(storedAttachment(101), announced);
}

// Giving an attachment another message used to delete and re-create it: the
// file store took the deleted event as the file's end, and the tasks were
// gone. It is now a move like moveAttachmentToAnotherTextMessage.
TEST_F(AttachmentEngineTest, UpdateOntoAnotherMessageKeepsTheAttachmentAndItsTasks)
{
    // Attachment 100 is pointed at message 20 in room 6; the row then equals the given record and
    // both tasks of 100 are still there.
    const Attachment moved = attachment(100, 20, 6, 55);
    attachments()->updateAttachment(moved);
    EXPECT_EQ(takeDigests(), QStringList { "attachment updated 100" });
    EXPECT_EQ(storedAttachment(100), moved);
    EXPECT_TRUE(hasTasks(100));
    // Message 20 now lists 100 and 102, in id order.
    EXPECT_EQ(
        attachments()->attachmentsByTextMessageId(20).attachmentIds().toList(), (QList<qint64> { 100, 102 }));
}

TEST_F(AttachmentEngineTest, MoveFollowsTheMessageIntoItsRoom)
{
    const Attachment old = storedAttachment(100);
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    attachments()->moveAttachmentToAnotherTextMessage(100, 20);
    const Attachment moved = storedAttachment(100);
    EXPECT_EQ(moved.textMessageId(), 20);
    EXPECT_EQ(moved.roomId(), 6);
    EXPECT_GE(moved.lastModifiedUtcMillis(), before);
    // Apart from message, room and modification time, the record is unchanged.
    EXPECT_EQ(old.withTextMessage(20, 6).withLastModifiedUtcMillis(moved.lastModifiedUtcMillis()), moved);
    EXPECT_TRUE(hasTasks(100));
}

TEST_F(AttachmentEngineTest, DeleteTakesTheTaskRowsWithoutTaskEvents)
{
    attachments()->deleteAttachment(100);
    EXPECT_EQ(takeDigests(), QStringList { "attachment deleted 100 of 10" });
    EXPECT_TRUE(storedAttachment(100).isNull());
    EXPECT_TRUE(storage()->attachmentUploadTaskDao()->selectAllAttachmentUploadTasks().isEmpty());
    EXPECT_TRUE(storage()->attachmentDownloadTaskDao()->selectAllAttachmentDownloadTasks().isEmpty());
}

TEST_F(AttachmentEngineTest, PagesOfARoom)
{
    // Room 5 now holds attachments 100, 101, 103, 104 and 105; two to a page gives three pages,
    // the last holding only 105.
    addMessage(12, 1, 5);
    addAttachment(103, 12);
    addAttachment(104, 12);
    addAttachment(105, 11);
    const EntityPageList pages = attachments()->attachmentPages(5, 2);
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(pages.pages().at(0).firstEntityId(), 100);
    EXPECT_EQ(pages.pages().at(0).lastEntityId(), 101);
    EXPECT_EQ(pages.pages().at(1).firstEntityId(), 103);
    EXPECT_EQ(pages.pages().at(1).lastEntityId(), 104);
    EXPECT_EQ(pages.pages().at(2).firstEntityId(), 105);
    EXPECT_EQ(pages.pages().at(2).lastEntityId(), 105);
    // The summary checksum is the one over these pages.
    EXPECT_EQ(attachments()->attachmentSummaryChecksum(5, 2), pages.checksum());
    // A room without attachments gives no pages.
    EXPECT_TRUE(attachments()->attachmentPages(7, 2).isEmpty());
    // The count covers all rooms: three set up plus three added here makes six.
    EXPECT_EQ(attachments()->attachmentCount(), 6);
}
