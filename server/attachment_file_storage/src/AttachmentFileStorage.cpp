/*
 * Finds the server's one store as a direct child with a fixed object name. The first call creates
 * and names the implementation, so later calls find it.
 */
#include "AttachmentFileStorage.h"

#include "HalvetServer.h"
#include "impl/AttachmentFileStorageImpl.h"

AttachmentFileStorage* AttachmentFileStorage::instance(HalvetServer* server)
{
    const QString objectName = QStringLiteral("attachment_file_storage_impl::AttachmentFileStorageImpl");
    auto* storage = server->findChild<AttachmentFileStorage*>(objectName, Qt::FindDirectChildrenOnly);
    if (!storage) {
        storage = new attachment_file_storage_impl::AttachmentFileStorageImpl(server);
        storage->setObjectName(objectName);
    }
    return storage;
}
