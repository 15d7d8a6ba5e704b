#pragma once

#include <QObject>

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
// Other events are ignored. A child of the store; main thread only.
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

    AttachmentFileStorageImpl* m_storage;
};

} // namespace attachment_file_storage_impl
