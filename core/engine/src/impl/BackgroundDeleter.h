#pragma once

#include "discussion_chart/DiscussionChart.h"
#include "id_maps/EntityIdRange.h"
#include "impl/PendingDeletion.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <memory>

class Engine;
class Storage;

namespace engine_impl {

// Removes the rows a deletion leaves behind once it has been announced: the
// messages and attachments of a deleted room and at last the room row, the
// messages of a cleared history, the messages of a user being deleted. The
// work goes in slices of a few milliseconds of one event-loop turn each
// (each slice's writes join that turn's automatic transaction and are
// committed with it), so neither the request that starts it nor anything
// after it holds the main thread for long, whatever the size of the room.
//
// A new job first gets the rest of the current turn's budget: a small one is
// over before its caller returns, as if done at once. A job that needs more
// turns is written down as a local data item of type PendingDeletion in the
// turn it stops in, and deleted in the turn that ends it; the attachments it
// removes afterwards (their files go once it ends) are added to items of
// their own (PendingDeletionAttachments) in the turn of each piece, so a piece
// writes a bounded number of bytes however many the job has removed. A
// start finds the jobs a stop or crash left and resumes them
// (resumeLeftJobs), so every job is finished sooner or later and nothing it
// removed comes back.
//
// A room whose content is being removed is hidden: the room engine and the
// text-message engine answer for it, and for its messages, as for a room
// that no longer exists, from the turn of the deletion on.
//
// A job that fails on a storage error is logged and left for the next start
// (its room stays hidden). A failed commit undoes what the turn did, so the
// jobs are then read back from what the database holds. Main thread only.
class BackgroundDeleter : public QObject
{
    Q_OBJECT
public:
    // Work per slice, and at most how long a deletion adds to the turn of
    // the request that starts it.
    static constexpr int kDefaultSliceMillis = 5;

    // Neither pointer is owned; the engine is also the parent.
    BackgroundDeleter(Storage* storage, Engine* engine);
    ~BackgroundDeleter() override;

    // Takes up the jobs the database holds (a previous run's); their rooms
    // are hidden at once, their slices start when control reaches the event
    // loop. An item that cannot be read is logged and deleted. Throws
    // DataLayerException when the items cannot be read.
    void resumeLeftJobs();

    // Starts removing the room's attachments and messages, then its
    // remaining attachments and memberships and the room row; the room is
    // hidden from now on. Nothing is announced: the caller has announced the
    // deletion. Storage errors of the start leave as DataLayerException.
    void deleteRoomContent(qint64 roomId);
    // Starts deleting the room's main-thread messages whose id lies in the
    // range, ascending, each after its comments, with their attachments and
    // the tasks of those (each task's deletion announced);
    // chatHistoryCleared follows the last. The messages are taken from the
    // room's discussion chart as each piece is cut, so a comment written
    // after the start goes with its message too.
    void clearChatHistory(qint64 roomId, const EntityIdRange& mainThreadIdRange);
    // Starts deleting every message the user wrote, with its attachments and
    // their tasks (each task's deletion announced); userContentDeleted
    // follows the last, with usersToNotify as given here.
    void deleteUserContent(qint64 userId, const QList<qint64>& usersToNotify);

    bool isRoomHidden(qint64 roomId) const { return m_hiddenRoomIds.contains(roomId); }
    bool isDeletingUserContent(qint64 userId) const;
    // Whether any job is left, parked ones included.
    bool hasJobs() const { return !m_jobs.empty() || !m_parkedJobs.empty(); }
    // Whether a job still runs in this process (parked ones wait for the
    // next start).
    bool isBusy() const { return !m_jobs.empty(); }

    // Whether a history clear of the range has anything to delete: a
    // main-thread message of the chart inside it. False for the null range.
    static bool hasMainThreadTextMessageIn(const DiscussionChart& chart, const EntityIdRange& range);

    // Work per slice and the most messages per piece, for tests and
    // benchmarks; take effect at once. A slice always does one piece.
    void setSliceMillis(int sliceMillis) { m_sliceMillis = sliceMillis; }
    // The longest the deletions held the thread in one turn, for tests and
    // benchmarks.
    qint64 longestWorkNanos() const { return m_longestWorkNanos; }
    void setMaxPiece(qint32 maxPiece)
    {
        m_maxPiece = std::max(maxPiece, qint32(1));
        m_piece = std::min(m_piece, m_maxPiece);
    }

signals:
    // A history clear has deleted its last message, or its room was deleted
    // first; the attachments it deleted, ascending.
    void chatHistoryCleared(qint64 roomId, const QList<qint64>& deletedAttachmentIds);
    // Every message of the user is gone; the attachments deleted with them,
    // ascending, and the users named when the deletion started. The
    // receiver finishes the user's deletion; a storage error it throws
    // leaves the job for the next start, which runs this again.
    void userContentDeleted(
        qint64 userId, const QList<qint64>& deletedAttachmentIds, const QList<qint64>& usersToNotify);

private:
    // The job as its item keeps it, and where it stands in this run.
    struct Job : PendingDeletion
    {
        // The job's local data item; 0 while none is written.
        qint64 localDataItemId = 0;
        // ChatHistory: the main-thread messages up to this id are done, and
        // the comments up to afterCommentId of the next one. Kept in memory
        // only: a resumed job starts from the range's beginning, where what
        // is gone is simply not found.
        qint64 afterMainThreadId = 0;
        qint64 afterCommentId = 0;
        // deletedAttachmentIds holds the ids in the order they were
        // removed (sorted only when announced); the first savedAttachments
        // of them are written down, in the job's item or in its shares.
        qsizetype savedAttachments = 0;
        // The items of the job's PendingDeletionAttachments, and the one still
        // being filled (0: none) with where its ids begin.
        QList<qint64> shareItemIds;
        qint64 openShareItemId = 0;
        qsizetype openShareBegin = 0;
    };
    using JobPtr = std::shared_ptr<Job>;

    // Starts a new job: the rest of the turn's budget first, then, when it
    // is not over, its item and a place in the queue.
    void start(const JobPtr& job);
    // One slice: the jobs at the queue's head for as long as the budget
    // lasts.
    void runSlice();
    // Works on the job until it ends (true) or the budget is spent (false).
    bool work(Job& job);
    // One piece of the job; true when the job has ended.
    bool step(Job& job);
    bool stepRoomContent(Job& job);
    bool stepChatHistory(Job& job);
    bool stepUserContent(Job& job);
    // The next messages of a history clear, and whether there may be more
    // (the piece is full); moves the job's place on.
    QList<qint64> nextChatHistoryPiece(Job& job, bool* isFull);
    // Deletes the messages with their attachments, the attachments' tasks
    // first (announced through the task engines when `announceTasks`);
    // appends the attachment ids to `deletedAttachmentIds` when given.
    void deleteTextMessages(
        const QList<qint64>& textMessageIds, bool announceTasks, QList<qint64>* deletedAttachmentIds);
    // Deletes the attachments and their task rows, announcing nothing.
    void deleteAttachmentRows(const QList<qint64>& attachmentIds);
    // Writes the job's item, which it must not have yet, with the
    // attachments removed so far.
    void saveJob(Job& job);
    // Writes down the attachments removed since the last call, into the
    // open share while it has room and into new ones after it.
    void saveNewAttachments(Job& job);
    // The job's attachments, ascending and without repeats, as announced.
    static const QList<qint64>& announcedAttachments(Job& job);
    // Deletes the job's item and forgets the job; its room is shown again.
    void endJob(const JobPtr& job);
    void removeFromQueue(const Job* job);
    void park(const JobPtr& job, const QString& errorText);
    void scheduleSlice();
    // Whether the turn's clock runs and the slice is not spent yet.
    bool hasBudget() const;
    // The turn failed to commit: what the jobs did in it is undone, so they
    // are taken up again as the database holds them.
    void onTurnCommitted(bool succeeded);

    Storage* m_storage;
    Engine* m_engine;
    std::deque<JobPtr> m_jobs;
    std::deque<JobPtr> m_parkedJobs;
    QSet<qint64> m_hiddenRoomIds;
    QTimer m_sliceTimer;
    // Runs while work is done in this turn (a slice, or a job's first
    // piece), so work started from inside work shares its budget.
    QElapsedTimer m_clock;
    int m_sliceMillis = kDefaultSliceMillis;
    qint64 m_longestWorkNanos = 0;
    // Messages per piece, adapted so a piece takes a fraction of a slice.
    // Never more than 512: a piece's ids are written into one statement's
    // text.
    qint32 m_piece = 16;
    qint32 m_maxPiece = 512;
};

} // namespace engine_impl
