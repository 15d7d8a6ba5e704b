#pragma once

#include "Engine.h"

class Storage;

namespace engine_impl {

class BackgroundDeleter;

// The engine over one storage. It takes the storage over as its first child
// and creates the entity engines as further children, each connected to
// emitEngineEvent, so the facade's engineEvent goes out inside the entity
// engine's own emission. Destruction deletes the storage first (which
// commits and closes it), then the entity engines in creation order; no
// entity engine touches storage while it is destroyed. Deletions left
// unfinished by a previous run are taken up at construction.
class EngineImpl : public Engine
{
    Q_OBJECT
public:
    // The storage must be non-null; it becomes the engine's child.
    explicit EngineImpl(Storage* storage, QObject* parent = nullptr);
    ~EngineImpl() override;

    UserEngine* userEngine() override { return m_userEngine; }
    UserPictureEngine* userPictureEngine() override { return m_userPictureEngine; }
    RoomEngine* roomEngine() override { return m_roomEngine; }
    UserToRoomRelationEngine* userToRoomRelationEngine() override { return m_userToRoomRelationEngine; }
    TextMessageEngine* textMessageEngine() override { return m_textMessageEngine; }
    AttachmentEngine* attachmentEngine() override { return m_attachmentEngine; }
    AttachmentUploadTaskEngine* attachmentUploadTaskEngine() override { return m_attachmentUploadTaskEngine; }
    AttachmentDownloadTaskEngine* attachmentDownloadTaskEngine() override
    {
        return m_attachmentDownloadTaskEngine;
    }
    LocalDataItemEngine* localDataItemEngine() override { return m_localDataItemEngine; }
    QString databaseFilePathName() override;
    ServerPropertyEngine* serverPropertyEngine() override { return m_serverPropertyEngine; }
    UserSessionSnapshotEngine* userSessionSnapshotEngine() override { return m_userSessionSnapshotEngine; }
    bool commitTurn() override;

    // What removes, in slices, the rows of deletions too large for one turn.
    BackgroundDeleter* backgroundDeleter() const { return m_backgroundDeleter; }

public slots:
    // Emits engineEvent with the same object.
    void emitEngineEvent(const EngineEvent& event);

private:
    // Connects the entity engine's engineEvent to emitEngineEvent and hands
    // the engine back.
    template <typename EntityEngine> EntityEngine* connectEntityEngine(EntityEngine* entityEngine);

    Storage* m_storage = nullptr;
    BackgroundDeleter* m_backgroundDeleter = nullptr;
    UserEngine* m_userEngine = nullptr;
    UserPictureEngine* m_userPictureEngine = nullptr;
    RoomEngine* m_roomEngine = nullptr;
    UserToRoomRelationEngine* m_userToRoomRelationEngine = nullptr;
    TextMessageEngine* m_textMessageEngine = nullptr;
    AttachmentEngine* m_attachmentEngine = nullptr;
    AttachmentUploadTaskEngine* m_attachmentUploadTaskEngine = nullptr;
    AttachmentDownloadTaskEngine* m_attachmentDownloadTaskEngine = nullptr;
    LocalDataItemEngine* m_localDataItemEngine = nullptr;
    ServerPropertyEngine* m_serverPropertyEngine = nullptr;
    UserSessionSnapshotEngine* m_userSessionSnapshotEngine = nullptr;
};

} // namespace engine_impl
