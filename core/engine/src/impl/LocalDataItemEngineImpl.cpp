#include "impl/LocalDataItemEngineImpl.h"

#include "Engine.h"
#include "EngineEvents.h"
#include "LocalDataItemDao.h"
#include "Storage.h"

#include <QMap>

namespace engine_impl {

LocalDataItemEngineImpl::LocalDataItemEngineImpl(Storage* storage, Engine* engine)
    : LocalDataItemEngine(engine)
    , m_storage(storage)
{
}

void LocalDataItemEngineImpl::createTextMessagesReadTimestamps(
    const QList<qint64>& textMessageIds, qint64 readUtcMillis)
{
    LocalDataItemDao* dao = m_storage->localDataItemDao();
    for (qsizetype first = 0; first < textMessageIds.size(); first += kTextMessageIdsPerItem) {
        QMap<qint64, qint64> readUtcMillisById;
        for (const qint64 id : textMessageIds.mid(first, kTextMessageIdsPerItem)) {
            readUtcMillisById.insert(id, readUtcMillis);
        }
        LocalDataItem item(
            dao->nextLocalDataItemId(), LocalDataItemDataType::TextMessagesReadTimestamps, QByteArray());
        item.setDataAsTextMessagesReadTimestamps(readUtcMillisById);
        dao->insertOrReplaceLocalDataItem(item);
        emit engineEvent(LocalDataItemCreatedEngineEvent(item));
    }
}

QList<LocalDataItem> LocalDataItemEngineImpl::localDataItems(LocalDataItemDataType dataType, qint32 maxCount)
{
    return m_storage->localDataItemDao()->selectLocalDataItemsByDataType(dataType, maxCount);
}

void LocalDataItemEngineImpl::deleteLocalDataItem(qint64 localDataItemId)
{
    LocalDataItemDao* dao = m_storage->localDataItemDao();
    const LocalDataItem item = dao->selectLocalDataItemByLocalDataItemId(localDataItemId);
    if (item.isNull()) {
        return;
    }
    dao->deleteLocalDataItemByLocalDataItemId(localDataItemId);
    emit engineEvent(LocalDataItemDeletedEngineEvent(item));
}

QByteArray LocalDataItemEngineImpl::ownRecord(LocalDataItemDataType dataType)
{
    const QList<LocalDataItem> items
        = m_storage->localDataItemDao()->selectLocalDataItemsByDataType(dataType, 1);
    return items.isEmpty() ? QByteArray() : items.first().data();
}

void LocalDataItemEngineImpl::setOwnRecord(LocalDataItemDataType dataType, const QByteArray& data)
{
    LocalDataItemDao* dao = m_storage->localDataItemDao();
    const QList<LocalDataItem> items = dao->selectLocalDataItemsByDataType(dataType, -1);
    // The first item keeps the record; any other of the type is a leftover.
    for (qsizetype i = 1; i < items.size(); ++i) {
        dao->deleteLocalDataItemByLocalDataItemId(items.at(i).localDataItemId());
    }
    const qint64 id = items.isEmpty() ? dao->nextLocalDataItemId() : items.first().localDataItemId();
    dao->insertOrReplaceLocalDataItem(LocalDataItem(id, dataType, data));
}

} // namespace engine_impl
