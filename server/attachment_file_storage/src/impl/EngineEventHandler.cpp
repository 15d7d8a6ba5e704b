/*
 * Turns the engine's deletion events into file deletions through the store. onEngineEvent picks
 * the handler by event type; a single deleted attachment is removed at once, while the lists
 * carried by user, room and chat-history deletions go to a queue. deleteQueuedFiles empties that
 * queue for up to kDeletionSliceMillis per call and restarts a zero-interval single-shot timer
 * while work is left, so a long list is spread over several event-loop turns.
 */
#include "impl/EngineEventHandler.h"

#include "Engine.h"
#include "EngineEvents.h"
#include "HalvetServer.h"
#include "impl/AttachmentFileStorageImpl.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QThread>

namespace attachment_file_storage_impl {

namespace {

// The share of a turn the file deletions of one turn may take.
constexpr int kDeletionSliceMillis = 5;

} // namespace

EngineEventHandler::EngineEventHandler(AttachmentFileStorageImpl* storage, HalvetServer* server)
    : QObject(storage)
    , m_storage(storage)
    , m_queueTimer(this)
{
    // Single-shot with interval 0, the timer fires on a later pass of the event loop, after the
    // events already waiting there; each pass then runs one more slice.
    m_queueTimer.setSingleShot(true);
    m_queueTimer.setInterval(0);
    connect(&m_queueTimer, &QTimer::timeout, this, &EngineEventHandler::deleteQueuedFiles);
    // From here on, every engine event reaches onEngineEvent; the handler has to be made before
    // the domain deletes anything whose files should go.
    connect(server->engine(), &Engine::engineEvent, this, &EngineEventHandler::onEngineEvent);
}

void EngineEventHandler::onEngineEvent(const EngineEvent& event)
{
    switch (event.type()) {
    case EngineEvent::UserDeleted:
        handle(static_cast<const UserDeletedEngineEvent&>(event));
        break;
    case EngineEvent::RoomDeleted:
        handle(static_cast<const RoomDeletedEngineEvent&>(event));
        break;
    case EngineEvent::ChatHistoryCleared:
        handle(static_cast<const ChatHistoryClearedEngineEvent&>(event));
        break;
    case EngineEvent::AttachmentDeleted:
        handle(static_cast<const AttachmentDeletedEngineEvent&>(event));
        break;
    default:
        break;
    }
}

// A file that cannot be removed stays behind; the domain has moved on and
// nothing refers to it any more.
void EngineEventHandler::handle(const UserDeletedEngineEvent& event)
{
    deleteFiles(event.deletedAttachmentIds(), true);
}

void EngineEventHandler::handle(const RoomDeletedEngineEvent& event)
{
    deleteFiles(event.deletedAttachmentIds(), false);
}

void EngineEventHandler::handle(const ChatHistoryClearedEngineEvent& event)
{
    deleteFiles(event.deletedAttachmentIds(), false);
}

void EngineEventHandler::deleteFiles(const QList<qint64>& attachmentIds, bool logEach)
{
    for (const qint64 attachmentId : attachmentIds)
        m_queuedFiles.append({ attachmentId, logEach });
    // The first slice runs inside the announcing call, so a short list is finished before the
    // event returns.
    deleteQueuedFiles();
}

void EngineEventHandler::deleteQueuedFiles()
{
    Q_ASSERT(QThread::currentThread() == thread());
    QElapsedTimer clock;
    clock.start();
    // The time is checked before each file, and the clock starts near 0, so each call removes at
    // least one queued file; a list of one is never left for a later turn.
    while (!m_queuedFiles.isEmpty() && clock.elapsed() < kDeletionSliceMillis) {
        const auto [attachmentId, logEach] = m_queuedFiles.takeFirst();
        m_storage->deleteAttachmentFile(attachmentId);
        if (logEach)
            qDebug() << "Attachment file deleted for attachmentId:" << attachmentId;
    }
    // Work left over is picked up on the timer's next firing rather than by looping here.
    if (!m_queuedFiles.isEmpty())
        m_queueTimer.start();
}

void EngineEventHandler::handle(const AttachmentDeletedEngineEvent& event)
{
    // This one skips the queue, so it can run ahead of files from earlier bulk deletions that are
    // still waiting.
    m_storage->deleteAttachmentFile(event.attachmentId());
}

} // namespace attachment_file_storage_impl
