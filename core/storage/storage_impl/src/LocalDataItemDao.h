#pragma once

#include "local_data_item/LocalDataItem.h"

#include <QList>

// Typed blobs the server keeps for itself. Storing an item of type
// StorageCache arms triggers that delete every such item at the first change
// of any other table; deleting the items by that type disarms them.
class LocalDataItemDao
{
public:
    virtual ~LocalDataItemDao() = default;

    virtual qint64 nextLocalDataItemId() = 0;
    virtual void insertOrReplaceLocalDataItem(const LocalDataItem& item) = 0;
    // The null item when no row has the id.
    virtual LocalDataItem selectLocalDataItemByLocalDataItemId(qint64 localDataItemId) = 0;
    // The items of the type in ascending id, at most `limit` of them; -1 for
    // no limit.
    virtual QList<LocalDataItem> selectLocalDataItemsByDataType(LocalDataItemDataType dataType, qint32 limit)
        = 0;
    virtual void deleteLocalDataItemByLocalDataItemId(qint64 localDataItemId) = 0;
    virtual void deleteLocalDataItemsByDataType(LocalDataItemDataType dataType) = 0;
};
