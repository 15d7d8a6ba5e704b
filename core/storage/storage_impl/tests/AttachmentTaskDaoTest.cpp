// Upload and download tasks of attachment files: one design over two tables,
// so every case runs against both.
#include "AttachmentDao.h"
#include "AttachmentDownloadTaskDao.h"
#include "AttachmentUploadTaskDao.h"
#include "LogCapture.h"
#include "RoomDao.h"
#include "StorageTestSupport.h"
#include "UserDao.h"

using namespace storage_test;

namespace {

// Gives both DAOs one face, so the same cases drive both tables.
struct UploadTasks
{
    using Task = AttachmentUploadTask;
    static AttachmentUploadTaskDao* dao(Storage* s) { return s->attachmentUploadTaskDao(); }
    static void put(Storage* s, const Task& t) { dao(s)->insertOrReplaceAttachmentUploadTask(t); }
    static void remove(Storage* s, qint64 id) { dao(s)->deleteAttachmentUploadTaskByAttachmentId(id); }
    static Task one(Storage* s, qint64 id) { return dao(s)->selectAttachmentUploadTaskByAttachmentId(id); }
    static QList<Task> all(Storage* s) { return dao(s)->selectAllAttachmentUploadTasks(); }
    static constexpr const char* kTable = "ATTACHMENT_UPLOAD_TASK";
};

struct DownloadTasks
{
    using Task = AttachmentDownloadTask;
    static AttachmentDownloadTaskDao* dao(Storage* s) { return s->attachmentDownloadTaskDao(); }
    static void put(Storage* s, const Task& t) { dao(s)->insertOrReplaceAttachmentDownloadTask(t); }
    static void remove(Storage* s, qint64 id) { dao(s)->deleteAttachmentDownloadTaskByAttachmentId(id); }
    static Task one(Storage* s, qint64 id) { return dao(s)->selectAttachmentDownloadTaskByAttachmentId(id); }
    static QList<Task> all(Storage* s) { return dao(s)->selectAllAttachmentDownloadTasks(); }
    static constexpr const char* kTable = "ATTACHMENT_DOWNLOAD_TASK";
};

} // namespace

// The fixture is instantiated once per adapter; State is taken from the type that Task::state()
// returns, so every test may only use enum values that both task kinds define, such as Active and
// Paused.
template <typename Tasks> class AttachmentTaskDaoTest : public StorageFixture
{
protected:
    using Task = typename Tasks::Task;
    using State = decltype(Task().state());

    // Attachments 1, 2 and 3 exist.
    void SetUp() override
    {
        StorageFixture::SetUp();
        addUsersAndRooms(1, 1);
        addTextMessageRow(1, 1, 1);
        for (qint64 id : { 1, 2, 3 }) {
            // Each attachment needs user 1, room 1 and message 1 made just before. Task ids 1 to 3
            // therefore satisfy the attachment reference, and any other id, such as 9, does not.
            m_storage->attachmentDao()->insertAttachment(Attachment(id, 1, 1, AttachmentState::Initial,
                QStringLiteral("f"), 1, QByteArray(), AttachmentProperties(), 1, 1));
        }
    }
    Storage* storage() { return m_storage.get(); }
};

using TaskKinds = ::testing::Types<UploadTasks, DownloadTasks>;
// Every TYPED_TEST below runs twice, once with UploadTasks and once with DownloadTasks as
// TypeParam.
TYPED_TEST_SUITE(AttachmentTaskDaoTest, TaskKinds);

TYPED_TEST(AttachmentTaskDaoTest, TasksRoundTripReplaceAndDelete)
{
    using Task = typename TestFixture::Task;
    using State = typename TestFixture::State;
    Storage* s = this->storage();
    EXPECT_TRUE(TypeParam::all(s).isEmpty());

    // A non-ASCII path checks text encoding. Inserting 3 before 1 shows that all() returns tasks
    // by attachment id rather than in insertion order.
    const Task third(3, QStringLiteral("/tmp/\u00e4 three"), State::Paused);
    // A null path must come back equal to the stored one.
    const Task first(1, QString(), State::Active);
    TypeParam::put(s, third);
    TypeParam::put(s, first);
    // The checks read what reached the database after a reopen. s is fetched again afterwards
    // rather than reusing the old pointer.
    this->reopen();
    s = this->storage();
    EXPECT_EQ(TypeParam::all(s), (QList<Task> { first, third }));
    EXPECT_EQ(TypeParam::one(s, 3), third);
    // A missing attachment id gives a null task instead of throwing.
    EXPECT_TRUE(TypeParam::one(s, 2).isNull());

    const Task replaced(3, QStringLiteral("/other"), State::Active);
    // put on an existing attachment id replaces that task, so the count stays at 2.
    TypeParam::put(s, replaced);
    EXPECT_EQ(TypeParam::one(s, 3), replaced);
    EXPECT_EQ(TypeParam::all(s).size(), 2);

    TypeParam::remove(s, 3);
    // Deleting an id that is already gone is accepted silently.
    TypeParam::remove(s, 3);
    EXPECT_EQ(TypeParam::all(s), QList<Task> { first });
}

TYPED_TEST(AttachmentTaskDaoTest, TasksNeedTheirAttachmentAndKeepIt)
{
    using Task = typename TestFixture::Task;
    using State = typename TestFixture::State;
    Storage* s = this->storage();
    // Attachment 9 does not exist, so the task row breaks the foreign key.
    EXPECT_EQ(expectThrow([&] { TypeParam::put(s, Task(9, QStringLiteral("p"), State::Active)); }),
        constraintFailure());
    TypeParam::put(s, Task(2, QStringLiteral("p"), State::Active));
    // A task holds on to its attachment: deleting attachment 2 while its task exists fails.
    EXPECT_EQ(
        expectThrow([&] { s->attachmentDao()->deleteAttachmentByAttachmentId(2); }), constraintFailure());
}

TYPED_TEST(AttachmentTaskDaoTest, UnknownStateReadsAsActiveWithALogLine)
{
    using Task = typename TestFixture::Task;
    using State = typename TestFixture::State;
    Storage* s = this->storage();
    TypeParam::put(s, Task(1, QStringLiteral("p"), State::Paused));
    // Raw SQL bypasses the DAO to store a state value that no enum member matches.
    this->m_storage->database()->exec(
        QStringLiteral("UPDATE %1 SET STATE = 42").arg(QLatin1String(TypeParam::kTable)));
    // The capture starts after the write, so only log lines from the read below are seen.
    LogCapture log;
    EXPECT_EQ(TypeParam::one(s, 1).state(), State::Active);
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { QStringLiteral("Unexpected value: 42") });
}

// A concrete subclass lets TEST_F reuse the fixture's SetUp, which creates attachments 1 to 3,
// outside the typed suite.
class AttachmentTaskTablesTest : public AttachmentTaskDaoTest<UploadTasks>
{
};

TEST_F(AttachmentTaskTablesTest, UploadAndDownloadTasksOfOneAttachmentAreIndependent)
{
    Storage* s = storage();
    // Both tasks use attachment 1, one in each table.
    UploadTasks::put(s, AttachmentUploadTask(1, QStringLiteral("up"), AttachmentUploadTaskState::Paused));
    DownloadTasks::put(
        s, AttachmentDownloadTask(1, QStringLiteral("down"), AttachmentDownloadTaskState::Completed));
    UploadTasks::remove(s, 1);
    // Removing the upload task leaves the download task of the same attachment unchanged.
    EXPECT_TRUE(UploadTasks::one(s, 1).isNull());
    EXPECT_EQ(DownloadTasks::one(s, 1),
        AttachmentDownloadTask(1, QStringLiteral("down"), AttachmentDownloadTaskState::Completed));
}
