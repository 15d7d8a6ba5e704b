#pragma once

#include <QList>
#include <QObject>
#include <QTimer>

#include <utility>

class AttachmentDeletedEngineEvent;
class ChatHistoryClearedEngineEvent;
class EngineEvent;
class HalvetServer;
class RoomDeletedEngineEvent;
class UserDeletedEngineEvent;

namespace attachment_file_storage_impl {

class AttachmentFileStorageImpl;

// Deletes the files of the attachments the domain deletes: one attachment,
// or those of a deleted user, a deleted room or a cleared chat history.
// Other events are ignored. The files of a large deletion go a few
// milliseconds' worth per event-loop turn, so the turn that announces it is
// not held by the disk; the ids are never used again, so a file removed a
// little later harms nobody (files still waiting when the process ends stay
// on disk). A child of the store; main thread only.
class EngineEventHandler : public QObject
{
    Q_OBJECT

public:
    // Listens to the server's engine from now on.
    EngineEventHandler(AttachmentFileStorageImpl* storage, HalvetServer* server);

    void onEngineEvent(const EngineEvent& event);

private:
    void handle(const UserDeletedEngineEvent& event);
    void handle(const RoomDeletedEngineEvent& event);
    void handle(const ChatHistoryClearedEngineEvent& event);
    void handle(const AttachmentDeletedEngineEvent& event);
    // Queues the files and deletes what the turn's share allows; `logEach`
    // logs a line per file.
    void deleteFiles(const QList<qint64>& attachmentIds, bool logEach);
    void deleteQueuedFiles();

    AttachmentFileStorageImpl* m_storage;
    // Attachment id, and whether its deletion is logged.
    QList<std::pair<qint64, bool>> m_queuedFiles;
    QTimer m_queueTimer;
};

} // namespace attachment_file_storage_impl
