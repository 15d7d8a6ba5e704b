#include "impl/BackgroundDeleter.h"

#include "AttachmentDao.h"
#include "AttachmentDownloadTaskDao.h"
#include "AttachmentDownloadTaskEngine.h"
#include "AttachmentUploadTaskDao.h"
#include "AttachmentUploadTaskEngine.h"
#include "Engine.h"
#include "LocalDataItemDao.h"
#include "RoomDao.h"
#include "Storage.h"
#include "TextMessageDao.h"
#include "UserToRoomRelationEngine.h"
#include "prime/DataLayerException.h"

#include <QDebug>
#include <QThread>

#include <algorithm>

namespace engine_impl {

namespace {

// A piece is never smaller: progress however slow the machine.
constexpr qint32 kMinPiece = 1;

// Starts the turn's clock for the outermost of nested work, and stops it
// when that one ends, keeping the longest such stretch.
class WorkScope
{
public:
    WorkScope(QElapsedTimer& clock, qint64* longestNanos)
        : m_clock(clock)
        , m_longestNanos(longestNanos)
        , m_isOutermost(!clock.isValid())
    {
        if (m_isOutermost) {
            m_clock.start();
        }
    }
    ~WorkScope()
    {
        if (m_isOutermost) {
            *m_longestNanos = std::max(*m_longestNanos, m_clock.nsecsElapsed());
            m_clock.invalidate();
        }
    }
    WorkScope(const WorkScope&) = delete;
    WorkScope& operator=(const WorkScope&) = delete;

private:
    QElapsedTimer& m_clock;
    qint64* m_longestNanos;
    bool m_isOutermost;
};

} // namespace

BackgroundDeleter::BackgroundDeleter(Storage* storage, Engine* engine)
    : QObject(engine)
    , m_storage(storage)
    , m_engine(engine)
    , m_sliceTimer(this)
{
    m_sliceTimer.setSingleShot(true);
    m_sliceTimer.setInterval(0);
    m_sliceTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_sliceTimer, &QTimer::timeout, this, &BackgroundDeleter::runSlice);
    connect(m_engine, &Engine::turnCommitted, this, &BackgroundDeleter::onTurnCommitted);
}

BackgroundDeleter::~BackgroundDeleter() = default;

bool BackgroundDeleter::isDeletingUserContent(qint64 userId) const
{
    const auto matches = [userId](const JobPtr& job) {
        return job->kind == PendingDeletion::Kind::UserContent && job->entityId == userId;
    };
    return std::any_of(m_jobs.cbegin(), m_jobs.cend(), matches)
        || std::any_of(m_parkedJobs.cbegin(), m_parkedJobs.cend(), matches);
}

void BackgroundDeleter::resumeLeftJobs()
{
    Q_ASSERT(QThread::currentThread() == thread());
    LocalDataItemDao* items = m_storage->localDataItemDao();
    QHash<qint64, JobPtr> jobsByItemId;
    QList<std::pair<qint64, PendingDeletionAttachments>> shares;
    for (const LocalDataItem& item :
        items->selectLocalDataItemsByDataType(LocalDataItemDataType::PendingDeletion, -1)) {
        PendingDeletionAttachments share;
        if (PendingDeletionAttachments::fromByteArray(item.data(), &share)) {
            shares.append({ item.localDataItemId(), share });
            continue;
        }
        auto job = std::make_shared<Job>();
        if (!PendingDeletion::fromByteArray(item.data(), job.get())) {
            // Nothing can tell what it was meant to delete; kept, it would
            // fail again at every start.
            qCritical() << "Cannot read a pending deletion, dropped; localDataItemId:"
                        << item.localDataItemId();
            items->deleteLocalDataItemByLocalDataItemId(item.localDataItemId());
            continue;
        }
        job->localDataItemId = item.localDataItemId();
        job->afterMainThreadId = job->range.first() - 1;
        job->savedAttachments = job->deletedAttachmentIds.size();
        jobsByItemId.insert(job->localDataItemId, job);
        if (job->kind == PendingDeletion::Kind::RoomContent) {
            m_hiddenRoomIds.insert(job->entityId);
        }
        qDebug() << "Deletion resumed in the background:" << job->toString();
        m_jobs.push_back(job);
    }
    // The shares once every job is known, in whatever order the items came.
    for (const auto& [shareItemId, share] : std::as_const(shares)) {
        const JobPtr job = jobsByItemId.value(share.deletionItemId);
        if (!job) {
            // Its deletion was dropped as unreadable: nothing would ever
            // end the share.
            qCritical() << "Cannot take up the attachments of a pending deletion, dropped; localDataItemId:"
                        << shareItemId;
            items->deleteLocalDataItemByLocalDataItemId(shareItemId);
            continue;
        }
        job->deletedAttachmentIds.append(share.attachmentIds);
        job->savedAttachments = job->deletedAttachmentIds.size();
        job->shareItemIds.append(shareItemId);
    }
    scheduleSlice();
}

void BackgroundDeleter::deleteRoomContent(qint64 roomId)
{
    auto job = std::make_shared<Job>();
    job->kind = PendingDeletion::Kind::RoomContent;
    job->entityId = roomId;
    start(job);
}

void BackgroundDeleter::clearChatHistory(qint64 roomId, const EntityIdRange& mainThreadIdRange)
{
    auto job = std::make_shared<Job>();
    job->kind = PendingDeletion::Kind::ChatHistory;
    job->entityId = roomId;
    job->range = mainThreadIdRange;
    job->afterMainThreadId = mainThreadIdRange.first() - 1;
    start(job);
}

void BackgroundDeleter::deleteUserContent(qint64 userId, const QList<qint64>& usersToNotify)
{
    auto job = std::make_shared<Job>();
    job->kind = PendingDeletion::Kind::UserContent;
    job->entityId = userId;
    job->usersToNotify = usersToNotify;
    start(job);
}

bool BackgroundDeleter::hasMainThreadTextMessageIn(const DiscussionChart& chart, const EntityIdRange& range)
{
    if (range.isNull()) {
        return false;
    }
    const QList<qint64>& mainThreadIds = chart.mainThreadTextMessageIds().toList();
    const auto it = std::lower_bound(mainThreadIds.cbegin(), mainThreadIds.cend(), range.first());
    return it != mainThreadIds.cend() && *it <= range.last();
}

void BackgroundDeleter::start(const JobPtr& job)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (job->kind == PendingDeletion::Kind::RoomContent) {
        m_hiddenRoomIds.insert(job->entityId);
    }
    // Behind jobs already waiting, a new one waits too: deletions sent one
    // after another would otherwise each take a slice in its request's
    // turn, and a request of anyone else queued behind them would wait for
    // all those slices.
    if (!m_jobs.empty()) {
        saveJob(*job);
        qDebug() << "Deletion goes on in the background:" << job->toString();
        m_jobs.push_back(job);
        scheduleSlice();
        return;
    }
    bool isDone = false;
    {
        WorkScope scope(m_clock, &m_longestWorkNanos);
        try {
            isDone = work(*job);
        } catch (const DataLayerException& e) {
            park(job, e.toString());
            return;
        }
    }
    if (isDone) {
        endJob(job);
        return;
    }
    // Written in the turn it stops in: committed together with what it has
    // deleted so far, or undone together with it.
    saveJob(*job);
    qDebug() << "Deletion goes on in the background:" << job->toString();
    m_jobs.push_back(job);
    scheduleSlice();
}

void BackgroundDeleter::runSlice()
{
    Q_ASSERT(QThread::currentThread() == thread());
    WorkScope scope(m_clock, &m_longestWorkNanos);
    while (!m_jobs.empty()) {
        const JobPtr job = m_jobs.front();
        try {
            if (!work(*job)) {
                break;
            }
            endJob(job);
        } catch (const DataLayerException& e) {
            removeFromQueue(job.get());
            park(job, e.toString());
        }
        if (!hasBudget()) {
            break;
        }
    }
    scheduleSlice();
}

bool BackgroundDeleter::work(Job& job)
{
    // One piece whatever the budget says: every turn moves the job on.
    do {
        QElapsedTimer pieceClock;
        pieceClock.start();
        if (step(job)) {
            return true;
        }
        // Pieces of a quarter of a slice or less: several per slice, none
        // that runs far past it.
        const qint64 pieceNanos = pieceClock.nsecsElapsed();
        const qint64 sliceNanos = qint64(m_sliceMillis) * 1000000;
        if (pieceNanos * 8 < sliceNanos) {
            m_piece = std::min(m_piece * 2, m_maxPiece);
        } else if (pieceNanos * 4 > sliceNanos) {
            m_piece = std::max(m_piece / 2, kMinPiece);
        }
    } while (hasBudget());
    return false;
}

bool BackgroundDeleter::step(Job& job)
{
    switch (job.kind) {
    case PendingDeletion::Kind::RoomContent:
        return stepRoomContent(job);
    case PendingDeletion::Kind::ChatHistory:
        return stepChatHistory(job);
    case PendingDeletion::Kind::UserContent:
        return stepUserContent(job);
    }
    return true;
}

bool BackgroundDeleter::stepRoomContent(Job& job)
{
    const qint64 roomId = job.entityId;
    const QList<qint64> textMessageIds
        = m_storage->textMessageDao()->firstTextMessageIdsByRoomId(roomId, m_piece);
    deleteTextMessages(textMessageIds, false, nullptr);
    // A piece that is not full was the last: the job ends in this step, so
    // a small room is gone in one.
    if (textMessageIds.size() >= m_piece) {
        return false;
    }
    // No message left. What still names the room goes before the room:
    // attachments filed under it for a message elsewhere, and memberships.
    deleteAttachmentRows(
        m_storage->attachmentDao()->selectAttachmentIdToLastModifiedMap(roomId).entityIds().toList());
    m_engine->userToRoomRelationEngine()->deleteUserToRoomRelationsOfRoom(roomId);
    RoomDao* roomDao = m_storage->roomDao();
    const Room room = roomDao->selectRoomByRoomId(roomId);
    roomDao->deleteRoomByRoomId(roomId);
    if (!roomDao->selectRoomByRoomId(roomId).isNull()) {
        qCritical() << "Cannot delete room:" << room.toString();
    }
    return true;
}

bool BackgroundDeleter::stepChatHistory(Job& job)
{
    const qint64 roomId = job.entityId;
    // A room deleted meanwhile takes the rest of its history with it. What
    // the clear deleted until then is still announced: the files of its
    // attachments must go, and the room's deletion did not list them.
    if (isRoomHidden(roomId) || m_storage->roomDao()->selectRoomByRoomId(roomId).isNull()) {
        emit chatHistoryCleared(roomId, announcedAttachments(job));
        return true;
    }
    bool isFull = false;
    const QList<qint64> piece = nextChatHistoryPiece(job, &isFull);
    deleteTextMessages(piece, true, &job.deletedAttachmentIds);
    // A piece that ran out of messages before it was full was the last.
    if (!isFull) {
        emit chatHistoryCleared(roomId, announcedAttachments(job));
        return true;
    }
    saveNewAttachments(job);
    return false;
}

QList<qint64> BackgroundDeleter::nextChatHistoryPiece(Job& job, bool* isFull)
{
    // The chart as it is now, so the comments written since the clear began
    // go with their message too. Each main-thread id is taken once: a chart
    // that still shows a row the database has lost cannot hold the job up.
    // (The copy must be gone before the piece is deleted: the deletes patch
    // the cached chart, which would copy itself whole while shared.)
    const DiscussionChart chart = m_storage->textMessageDao()->discussionChart(job.entityId);
    const QList<qint64>& mainThreadIds = chart.mainThreadTextMessageIds().toList();
    QList<qint64> piece;
    *isFull = false;
    for (auto it = std::upper_bound(mainThreadIds.cbegin(), mainThreadIds.cend(), job.afterMainThreadId);
         it != mainThreadIds.cend() && *it <= job.range.last(); ++it) {
        const qint64 mainThreadId = *it;
        // Comments before the message they answer.
        for (const qint64 commentId : chart.discussionTextMessageIds(mainThreadId)) {
            if (commentId <= job.afterCommentId) {
                continue;
            }
            if (piece.size() >= m_piece) {
                *isFull = true;
                return piece;
            }
            piece.append(commentId);
            job.afterCommentId = commentId;
        }
        if (piece.size() >= m_piece) {
            *isFull = true;
            return piece;
        }
        piece.append(mainThreadId);
        job.afterMainThreadId = mainThreadId;
        job.afterCommentId = 0;
        if (piece.size() >= m_piece) {
            *isFull = true;
            return piece;
        }
    }
    return piece;
}

bool BackgroundDeleter::stepUserContent(Job& job)
{
    const qint64 userId = job.entityId;
    const QList<qint64> textMessageIds
        = m_storage->textMessageDao()->firstTextMessageIdsByUserId(userId, m_piece);
    deleteTextMessages(textMessageIds, true, &job.deletedAttachmentIds);
    // A piece that is not full was the last.
    if (textMessageIds.size() < m_piece) {
        emit userContentDeleted(userId, announcedAttachments(job), job.usersToNotify);
        return true;
    }
    saveNewAttachments(job);
    return false;
}

void BackgroundDeleter::deleteTextMessages(
    const QList<qint64>& textMessageIds, bool announceTasks, QList<qint64>* deletedAttachmentIds)
{
    if (textMessageIds.isEmpty()) {
        return;
    }
    // Attachments reference their message and tasks their attachment: the
    // rows that reference go first.
    const QList<qint64> attachmentIds
        = m_storage->attachmentDao()->selectAttachmentIdsByTextMessageIds(textMessageIds);
    if (!attachmentIds.isEmpty()) {
        if (announceTasks) {
            m_engine->attachmentUploadTaskEngine()->deleteAttachmentTasksOfAttachments(attachmentIds);
            m_engine->attachmentDownloadTaskEngine()->deleteAttachmentTasksOfAttachments(attachmentIds);
        }
        deleteAttachmentRows(attachmentIds);
        // Appended: a job's list is sorted once, when it is announced.
        if (deletedAttachmentIds) {
            deletedAttachmentIds->append(attachmentIds);
        }
    }
    m_storage->textMessageDao()->deleteTextMessagesByTextMessageIds(textMessageIds);
}

void BackgroundDeleter::deleteAttachmentRows(const QList<qint64>& attachmentIds)
{
    AttachmentUploadTaskDao* uploadTasks = m_storage->attachmentUploadTaskDao();
    AttachmentDownloadTaskDao* downloadTasks = m_storage->attachmentDownloadTaskDao();
    AttachmentDao* attachments = m_storage->attachmentDao();
    for (const qint64 attachmentId : attachmentIds) {
        uploadTasks->deleteAttachmentUploadTaskByAttachmentId(attachmentId);
        downloadTasks->deleteAttachmentDownloadTaskByAttachmentId(attachmentId);
        attachments->deleteAttachmentByAttachmentId(attachmentId);
    }
}

void BackgroundDeleter::saveJob(Job& job)
{
    Q_ASSERT(job.localDataItemId == 0);
    LocalDataItemDao* items = m_storage->localDataItemDao();
    job.localDataItemId = items->nextLocalDataItemId();
    items->insertOrReplaceLocalDataItem(
        LocalDataItem(job.localDataItemId, LocalDataItemDataType::PendingDeletion, job.toByteArray()));
    job.savedAttachments = job.deletedAttachmentIds.size();
}

void BackgroundDeleter::saveNewAttachments(Job& job)
{
    // Before its item is written the job is in its first turn, and the
    // item takes all of them.
    if (job.localDataItemId == 0) {
        return;
    }
    LocalDataItemDao* items = m_storage->localDataItemDao();
    const qsizetype count = job.deletedAttachmentIds.size();
    while (job.savedAttachments < count) {
        if (job.openShareItemId == 0
            || job.savedAttachments - job.openShareBegin >= PendingDeletionAttachments::kCapacity) {
            job.openShareItemId = items->nextLocalDataItemId();
            job.openShareBegin = job.savedAttachments;
            job.shareItemIds.append(job.openShareItemId);
        }
        const qsizetype end = std::min(count, job.openShareBegin + PendingDeletionAttachments::kCapacity);
        PendingDeletionAttachments share;
        share.deletionItemId = job.localDataItemId;
        share.attachmentIds = job.deletedAttachmentIds.mid(job.openShareBegin, end - job.openShareBegin);
        items->insertOrReplaceLocalDataItem(
            LocalDataItem(job.openShareItemId, LocalDataItemDataType::PendingDeletion, share.toByteArray()));
        job.savedAttachments = end;
    }
}

const QList<qint64>& BackgroundDeleter::announcedAttachments(Job& job)
{
    PendingDeletion::mergeAscending(&job.deletedAttachmentIds, {});
    return job.deletedAttachmentIds;
}

void BackgroundDeleter::endJob(const JobPtr& job)
{
    if (job->localDataItemId != 0) {
        LocalDataItemDao* items = m_storage->localDataItemDao();
        items->deleteLocalDataItemByLocalDataItemId(job->localDataItemId);
        for (const qint64 shareItemId : std::as_const(job->shareItemIds)) {
            items->deleteLocalDataItemByLocalDataItemId(shareItemId);
        }
        qDebug() << "Background deletion done:" << job->toString();
    }
    if (job->kind == PendingDeletion::Kind::RoomContent) {
        m_hiddenRoomIds.remove(job->entityId);
    }
    removeFromQueue(job.get());
}

void BackgroundDeleter::removeFromQueue(const Job* job)
{
    const auto it = std::find_if(
        m_jobs.begin(), m_jobs.end(), [job](const JobPtr& queued) { return queued.get() == job; });
    if (it != m_jobs.end()) {
        m_jobs.erase(it);
    }
}

void BackgroundDeleter::park(const JobPtr& job, const QString& errorText)
{
    qCritical() << "Cannot go on deleting, left for the next start:" << job->toString() << errorText;
    m_parkedJobs.push_back(job);
    // A job stopped in its first turn has no item yet: without one the next
    // start would know nothing of it. Its room stays hidden until then.
    if (job->localDataItemId == 0) {
        try {
            saveJob(*job);
        } catch (const DataLayerException& e) {
            qCritical() << "Cannot write down a pending deletion:" << job->toString() << e.toString();
        }
    }
}

void BackgroundDeleter::scheduleSlice()
{
    if (!m_jobs.empty() && !m_sliceTimer.isActive()) {
        m_sliceTimer.start();
    }
}

bool BackgroundDeleter::hasBudget() const
{
    return m_clock.isValid() && m_clock.elapsed() < m_sliceMillis;
}

void BackgroundDeleter::onTurnCommitted(bool succeeded)
{
    if (succeeded) {
        return;
    }
    if (m_clock.isValid()) {
        // Not under the feet of work under way: right after it.
        QMetaObject::invokeMethod(
            this, [this] { onTurnCommitted(false); }, Qt::QueuedConnection);
        return;
    }
    m_jobs.clear();
    m_parkedJobs.clear();
    m_hiddenRoomIds.clear();
    try {
        resumeLeftJobs();
    } catch (const DataLayerException& e) {
        qCritical() << "Cannot read the pending deletions:" << e.toString();
    }
}

} // namespace engine_impl
