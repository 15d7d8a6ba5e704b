#include "impl/EngineEventHandler.h"

#include "Engine.h"
#include "EngineEvents.h"
#include "HalvetServer.h"
#include "impl/AttachmentFileStorageImpl.h"

#include <QDebug>

namespace attachment_file_storage_impl {

EngineEventHandler::EngineEventHandler(AttachmentFileStorageImpl* storage, HalvetServer* server)
    : QObject(storage)
    , m_storage(storage)
{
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
    for (const qint64 attachmentId : event.deletedAttachmentIds()) {
        m_storage->deleteAttachmentFile(attachmentId);
        qDebug() << "Attachment file deleted for attachmentId:" << attachmentId;
    }
}

void EngineEventHandler::handle(const RoomDeletedEngineEvent& event)
{
    for (const qint64 attachmentId : event.deletedAttachmentIds())
        m_storage->deleteAttachmentFile(attachmentId);
}

void EngineEventHandler::handle(const ChatHistoryClearedEngineEvent& event)
{
    for (const qint64 attachmentId : event.deletedAttachmentIds())
        m_storage->deleteAttachmentFile(attachmentId);
}

void EngineEventHandler::handle(const AttachmentDeletedEngineEvent& event)
{
    m_storage->deleteAttachmentFile(event.attachmentId());
}

} // namespace attachment_file_storage_impl
