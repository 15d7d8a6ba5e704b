// Upload and download tasks: the writes with their checks and events, the
// deletion of the tasks of a batch of attachments, and the hourly sweep of
// completed download tasks whose file no longer matches.
#include "AttachmentDownloadTaskEngine.h"
#include "AttachmentUploadTaskEngine.h"
#include "LogCapture.h"
#include "MessageTestSupport.h"
#include "impl/AttachmentDownloadTaskEngineImpl.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <functional>
#include <vector>

using namespace engine_test;

namespace {

QString quotedTaskText(const QString& text)
{
    // Wraps text in double quotes, as some engine messages log their arguments.
    return '"' + text + '"';
}

// The one engine interface the typed tests need, over either engine.
struct UploadTasks
{
    using Task = AttachmentUploadTask;
    using State = AttachmentUploadTaskState;
    using CreatedEvent = AttachmentUploadTaskCreatedEngineEvent;
    using UpdatedEvent = AttachmentUploadTaskUpdatedEngineEvent;
    using DeletedEvent = AttachmentUploadTaskDeletedEngineEvent;
    // The task name that starts the engines' critical lines.
    static constexpr const char* kName = "AttachmentUploadTask";
    // Differs from the default Active of task(), so a changed task differs from the stored one in
    // path and state.
    static constexpr State kOtherState = State::Paused;

    static AttachmentUploadTaskEngine* of(Engine* e) { return e->attachmentUploadTaskEngine(); }
    static void create(Engine* e, const Task& t) { of(e)->createAttachmentUploadTask(t); }
    static void update(Engine* e, const Task& t) { of(e)->updateAttachmentUploadTask(t); }
    static void remove(Engine* e, qint64 id) { of(e)->deleteAttachmentUploadTask(id); }
    static Task get(Engine* e, qint64 id) { return of(e)->attachmentUploadTask(id); }
    static QList<Task> all(Engine* e) { return of(e)->allAttachmentUploadTasks(); }
    static void removeOf(Engine* e, const QList<qint64>& ids)
    {
        // Both engines name their batch deletion the same, so the two structs call it alike.
        of(e)->deleteAttachmentTasksOfAttachments(ids);
    }
};

struct DownloadTasks
{
    using Task = AttachmentDownloadTask;
    using State = AttachmentDownloadTaskState;
    using CreatedEvent = AttachmentDownloadTaskCreatedEngineEvent;
    using UpdatedEvent = AttachmentDownloadTaskUpdatedEngineEvent;
    using DeletedEvent = AttachmentDownloadTaskDeletedEngineEvent;
    static constexpr const char* kName = "AttachmentDownloadTask";
    static constexpr State kOtherState = State::Completed;

    static AttachmentDownloadTaskEngine* of(Engine* e) { return e->attachmentDownloadTaskEngine(); }
    static void create(Engine* e, const Task& t) { of(e)->createAttachmentDownloadTask(t); }
    static void update(Engine* e, const Task& t) { of(e)->updateAttachmentDownloadTask(t); }
    static void remove(Engine* e, qint64 id) { of(e)->deleteAttachmentDownloadTask(id); }
    static Task get(Engine* e, qint64 id) { return of(e)->attachmentDownloadTask(id); }
    static QList<Task> all(Engine* e) { return of(e)->allAttachmentDownloadTasks(); }
    static void removeOf(Engine* e, const QList<qint64>& ids)
    {
        of(e)->deleteAttachmentTasksOfAttachments(ids);
    }
};

} // namespace

// Attachments 2, 4, 7 and 9 of message 10 in room 5; tasks of 2, 4 and 7.
template <typename Tasks> class AttachmentTaskEngineTest : public MessageFixture
{
protected:
    using Task = typename Tasks::Task;

    void SetUp() override
    {
        MessageFixture::SetUp();
        addData();
    }
    void addData()
    {
        addUser(1);
        addRoom(5);
        addMessage(10, 1, 5);
        for (const qint64 attachmentId : { 2, 4, 7, 9 }) {
            addAttachment(attachmentId, 10);
        }
        // Created out of id order, 7, 2, 4; listings and deletion events are then expected in id
        // order.
        for (const qint64 attachmentId : { 7, 2, 4 }) {
            Tasks::create(engine(), task(attachmentId));
        }
        // Clears the creation events so each test sees only its own.
        takeDigests();
    }
    static Task task(qint64 attachmentId, typename Tasks::State state = Tasks::State::Active)
    {
        // The path is /files/ followed by the attachment id; the state is Active unless given.
        return Task(attachmentId, QStringLiteral("/files/%1").arg(attachmentId), state);
    }
    QList<qint64> taskIds()
    {
        QList<qint64> ids;
        for (const Task& t : Tasks::all(engine())) {
            ids.append(t.attachmentId());
        }
        return ids;
    }
};

using TaskKinds = ::testing::Types<UploadTasks, DownloadTasks>;
TYPED_TEST_SUITE(AttachmentTaskEngineTest, TaskKinds);

TYPED_TEST(AttachmentTaskEngineTest, WritesAndTheirRefusals)
{
    using Tasks = TypeParam;
    using Task = typename Tasks::Task;
    const QString name = QString::fromLatin1(Tasks::kName);
    // Read before any case; each case reopens and re-adds the same data, so this matches the task
    // 4 every case starts with.
    const Task stored4 = Tasks::get(this->engine(), 4);
    const Task changed4 = Task(4, QStringLiteral("/elsewhere"), Tasks::kOtherState);
    struct Case
    {
        const char* name;
        std::function<void(Engine*)> operation;
        QStringList events;
        QStringList criticalLines;
        QList<Task> storedAfter; // the tasks of 2, 4, 7 and 9
    };
    const Attachment attachment9 = this->storedAttachment(9);
    const Attachment attachment4 = this->storedAttachment(4);
    const Task new9 = this->task(9);
    // Each case lists the four tasks expected afterwards, Task() meaning none; attachment 9 starts
    // without a task, so only the create case fills it.
    const std::vector<Case> cases = {
        { "create", [&](Engine* e) { Tasks::create(e, new9); },
            { typename Tasks::CreatedEvent(new9, attachment9).toString() }, {},
            { this->task(2), stored4, this->task(7), new9 } },
        { "create for a missing attachment", [&](Engine* e) { Tasks::create(e, this->task(3)); }, {},
            { "Attachment not found by attachmentId= 3" },
            { this->task(2), stored4, this->task(7), Task() } },
        { "create twice", [&](Engine* e) { Tasks::create(e, changed4); }, {},
            { name + " is already created for this attachment: " + quotedTaskText(attachment4.toString()) },
            { this->task(2), stored4, this->task(7), Task() } },
        { "update", [&](Engine* e) { Tasks::update(e, changed4); },
            { typename Tasks::UpdatedEvent(changed4, stored4).toString() }, {},
            { this->task(2), changed4, this->task(7), Task() } },
        { "update a missing task", [&](Engine* e) { Tasks::update(e, new9); }, {},
            { name + " not found by attachmentId= 9" }, { this->task(2), stored4, this->task(7), Task() } },
        { "delete", [&](Engine* e) { Tasks::remove(e, 4); },
            { typename Tasks::DeletedEvent(stored4).toString() }, {},
            { this->task(2), Task(), this->task(7), Task() } },
        { "delete a missing task", [&](Engine* e) { Tasks::remove(e, 9); }, {},
            { name + " not found by attachmentId= 9" }, { this->task(2), stored4, this->task(7), Task() } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        this->reopenEmpty();
        this->addData();

        LogCapture log;
        c.operation(this->engine());

        // The recorder texts are the events' toString output, compared with events built here from
        // the same records.
        EXPECT_EQ(this->recorder().texts(), c.events);
        EXPECT_EQ(log.texts(QtCriticalMsg), c.criticalLines);
        QList<Task> storedAfter;
        for (const qint64 attachmentId : { 2, 4, 7, 9 }) {
            storedAfter.append(Tasks::get(this->engine(), attachmentId));
        }
        EXPECT_TRUE(storedAfter == c.storedAfter);
    }
}

TYPED_TEST(AttachmentTaskEngineTest, TasksOfABatchOfAttachments)
{
    using Tasks = TypeParam;
    struct Case
    {
        const char* name;
        QList<qint64> attachmentIds;
        QList<qint64> remaining;
    };
    // Ids without a task, like 9, are ignored, and an empty list deletes nothing.
    const std::vector<Case> cases = {
        { "only the listed ones that have a task", { 4, 9 }, { 2, 7 } },
        { "all", { 2, 4, 7 }, {} },
        { "none listed", {}, { 2, 4, 7 } },
        // Bisection needs ascending ids; others are sorted rather than
        // leaving tasks behind.
        { "out of order", { 9, 7, 2 }, { 4 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        this->reopenEmpty();
        this->addData();

        Tasks::removeOf(this->engine(), c.attachmentIds);

        EXPECT_EQ(this->taskIds(), c.remaining);
        // One deleted event per task, in task order.
        QStringList expected;
        // Expected events are built in task order 2, 4, 7, whatever order the list passed in had.
        for (const qint64 attachmentId : { 2, 4, 7 }) {
            if (!c.remaining.contains(attachmentId)) {
                expected.append(typename Tasks::DeletedEvent(this->task(attachmentId)).toString());
            }
        }
        EXPECT_EQ(this->recorder().texts(), expected);
    }
}

// The sweep looks at real files: a folder of them per test.
class DownloadTaskSweepTest : public MessageFixture
{
protected:
    void SetUp() override
    {
        MessageFixture::SetUp();
        ASSERT_TRUE(m_files.isValid());
        addUser(1);
        addRoom(5);
        addMessage(10, 1, 5);
    }
    // An attachment of `size` bytes with a download task in `state` whose
    // file holds `fileBytes` bytes (none: no file; -1: a folder).
    void addTask(qint64 attachmentId, AttachmentDownloadTaskState state, qint64 fileBytes, qint64 size = 10)
    {
        // The attachment's size, 10 bytes unless given, is what the sweep compares the file length
        // with.
        addAttachment(attachmentId, 10, size);
        const QString path = m_files.filePath(QString::number(attachmentId));
        // Only -1 and values from 0 up take a branch; kNoFile, -2, leaves nothing at the path.
        if (fileBytes == -1) {
            ASSERT_TRUE(QDir().mkdir(path));
        } else if (fileBytes >= 0) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(fileBytes, 'x'));
        }
        engine()->attachmentDownloadTaskEngine()->createAttachmentDownloadTask(
            AttachmentDownloadTask(attachmentId, path, state));
    }
    QList<qint64> taskIds()
    {
        QList<qint64> ids;
        for (const AttachmentDownloadTask& t :
            engine()->attachmentDownloadTaskEngine()->allAttachmentDownloadTasks()) {
            ids.append(t.attachmentId());
        }
        return ids;
    }
    // Removes the attachment row behind the engine's back, as only a foreign
    // key left off could: the engine is closed, a plain connection deletes
    // the row, the engine opens again.
    void dropAttachmentRow(qint64 attachmentId)
    {
        close();
        {
            storage_impl::SQLiteDatabase database(
                QDir(m_dir.path()).filePath(QStringLiteral("halvet_server_database_v9.db")));
            database.exec(
                QStringLiteral("DELETE FROM ATTACHMENT WHERE ATTACHMENT_ID = %1").arg(attachmentId));
        }
        open();
        followDigests();
    }

    static constexpr qint64 kNoFile = -2;
    QTemporaryDir m_files;
};

TEST_F(DownloadTaskSweepTest, DeletesCompletedTasksWhoseFileNoLongerMatches)
{
    using State = AttachmentDownloadTaskState;
    // Only completed tasks are swept: 1 and 2 stay whatever their files; 3 has no file, 4 is one
    // byte too long, 6 is a folder and 7 loses its attachment row, so they go; 5 and 8 match their
    // sizes and stay.
    addTask(1, State::Active, kNoFile);
    addTask(2, State::Paused, 11);
    addTask(3, State::Completed, kNoFile);
    addTask(4, State::Completed, 11); // one byte more than the attachment
    addTask(5, State::Completed, 10);
    addTask(6, State::Completed, -1); // a folder is no file
    addTask(7, State::Completed, 10);
    addTask(8, State::Completed, 0, 0); // an empty file of an empty attachment
    dropAttachmentRow(7);
    // Clears the setup digests, leaving only what the sweep produces.
    takeDigests();

    LogCapture log;
    engine()->attachmentDownloadTaskEngine()->deleteObsoleteAttachmentDownloadTasks();

    EXPECT_EQ(taskIds(), (QList<qint64> { 1, 2, 5, 8 }));
    QStringList deletedEvents;
    // Deleted events in id order, each carrying the task as stored, with its path and the
    // Completed state.
    for (const qint64 attachmentId : { 3, 4, 6, 7 }) {
        deletedEvents.append(AttachmentDownloadTaskDeletedEngineEvent(
            AttachmentDownloadTask(
                attachmentId, m_files.filePath(QString::number(attachmentId)), State::Completed))
                                 .toString());
    }
    EXPECT_EQ(recorder().texts(), deletedEvents);
    // Task 7 logs its missing attachment once and is deleted anyway.
    EXPECT_EQ(
        log.texts(QtCriticalMsg), QStringList { quotedTaskText("Attachment not found by attachmentId=7.") });
    // The files stay where they are.
    for (const char* name : { "2", "4", "5", "6", "7", "8" }) {
        // Only task rows go: the folder of 6 and the wrong-sized file of 4 are still in place.
        EXPECT_TRUE(QFileInfo::exists(m_files.filePath(QLatin1StringView(name)))) << name;
    }
}

TEST_F(DownloadTaskSweepTest, RunsHourlyOnTheEventLoop)
{
    auto* downloadTasks = engine()->attachmentDownloadTaskEngine();
    // The engine holds exactly one timer, repeating every 3,600,000 ms, that is one hour.
    const QList<QTimer*> timers = downloadTasks->findChildren<QTimer*>();
    ASSERT_EQ(timers.size(), 1);
    QTimer* timer = timers.first();
    EXPECT_TRUE(timer->isActive());
    EXPECT_FALSE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 3600000);

    // Its timeout runs the sweep: brought forward, the next turn of the
    // event loop deletes the obsolete task.
    addTask(3, AttachmentDownloadTaskState::Completed, kNoFile);
    // Setting the interval of an active timer restarts it with that interval, so it fires on the
    // next turns of the event loop.
    timer->setInterval(0);
    // At most 100 turns, stopping once the list is empty, so a timer that never fires cannot hang
    // the test.
    for (int turn = 0; turn < 100 && !taskIds().isEmpty(); ++turn) {
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(taskIds().isEmpty());
}
