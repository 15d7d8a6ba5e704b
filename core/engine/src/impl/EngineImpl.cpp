#include "impl/EngineImpl.h"

#include "Storage.h"
#include "impl/AttachmentDownloadTaskEngineImpl.h"
#include "impl/AttachmentEngineImpl.h"
#include "impl/AttachmentUploadTaskEngineImpl.h"
#include "impl/BackgroundDeleter.h"
#include "impl/LocalDataItemEngineImpl.h"
#include "impl/RoomEngineImpl.h"
#include "impl/ServerPropertyEngineImpl.h"
#include "impl/TextMessageEngineImpl.h"
#include "impl/UserEngineImpl.h"
#include "impl/UserPictureEngineImpl.h"
#include "impl/UserSessionSnapshotEngineImpl.h"
#include "impl/UserToRoomRelationEngineImpl.h"

namespace engine_impl {

template <typename EntityEngine> EntityEngine* EngineImpl::connectEntityEngine(EntityEngine* entityEngine)
{
    connect(entityEngine, &EntityEngine::engineEvent, this, &EngineImpl::emitEngineEvent);
    return entityEngine;
}

EngineImpl::EngineImpl(Storage* storage, QObject* parent)
    : Engine(parent)
    , m_storage(storage)
{
    Q_ASSERT(m_storage);
    m_storage->setParent(this);
    connect(m_storage, &Storage::turnCommitted, this, &Engine::turnCommitted);

    // Before the entity engines that hand it work and ask it which rooms are
    // being deleted.
    m_backgroundDeleter = new BackgroundDeleter(m_storage, this);

    // The entity engines, in this order; each gets (storage, this engine) and
    // is a child of the engine.
    m_userEngine = connectEntityEngine(new UserEngineImpl(m_storage, this, m_backgroundDeleter));
    m_userPictureEngine = connectEntityEngine(new UserPictureEngineImpl(m_storage, this));
    m_roomEngine = connectEntityEngine(new RoomEngineImpl(m_storage, this, m_backgroundDeleter));
    m_userToRoomRelationEngine
        = connectEntityEngine(new UserToRoomRelationEngineImpl(m_storage, this, m_backgroundDeleter));
    m_textMessageEngine
        = connectEntityEngine(new TextMessageEngineImpl(m_storage, this, m_backgroundDeleter));
    m_attachmentEngine = connectEntityEngine(new AttachmentEngineImpl(m_storage, this));
    m_attachmentUploadTaskEngine = connectEntityEngine(new AttachmentUploadTaskEngineImpl(m_storage, this));
    m_attachmentDownloadTaskEngine
        = connectEntityEngine(new AttachmentDownloadTaskEngineImpl(m_storage, this));
    m_localDataItemEngine = connectEntityEngine(new LocalDataItemEngineImpl(m_storage, this));
    m_serverPropertyEngine = connectEntityEngine(new ServerPropertyEngineImpl(m_storage, this));
    m_userSessionSnapshotEngine = connectEntityEngine(new UserSessionSnapshotEngineImpl(m_storage, this));

    // Their rooms are hidden before anyone can ask for them; the work goes
    // on once the event loop runs.
    m_backgroundDeleter->resumeLeftJobs();
}

EngineImpl::~EngineImpl()
{
    // The storage goes before the entity engines, while the engine is still
    // whole. Its destructor commits and closes without throwing; nothing here
    // touches storage.
    delete m_storage;
    m_storage = nullptr;
}

QString EngineImpl::databaseFilePathName()
{
    return m_storage->databaseFilePathName();
}

bool EngineImpl::commitTurn()
{
    return m_storage->commitTurn();
}

void EngineImpl::emitEngineEvent(const EngineEvent& event)
{
    emit engineEvent(event);
}

} // namespace engine_impl
