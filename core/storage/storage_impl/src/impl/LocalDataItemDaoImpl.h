#pragma once

#include "LocalDataItemDao.h"

#include <QStringList>

namespace storage_impl {

class DaoContext;
class SQLiteStatementWrapper;

// The LOCAL_DATA_ITEM table and the triggers that guard the storage cache's
// snapshot: while a StorageCache item is stored, the first change of any other
// table deletes every such item in the same transaction, so a snapshot is
// never loaded after the data it was taken from has changed.
class LocalDataItemDaoImpl : public LocalDataItemDao
{
public:
    explicit LocalDataItemDaoImpl(DaoContext* context);

    qint64 nextLocalDataItemId() override;
    // Storing a StorageCache item also creates the triggers (idempotent).
    void insertOrReplaceLocalDataItem(const LocalDataItem& item) override;
    LocalDataItem selectLocalDataItemByLocalDataItemId(qint64 localDataItemId) override;
    QList<LocalDataItem> selectLocalDataItemsByDataType(
        LocalDataItemDataType dataType, qint32 limit) override;
    // Leaves the triggers as they are, whatever the item's type.
    void deleteLocalDataItemByLocalDataItemId(qint64 localDataItemId) override;
    // Deleting the StorageCache items also drops the triggers.
    void deleteLocalDataItemsByDataType(LocalDataItemDataType dataType) override;

private:
    static LocalDataItem fromRow(SQLiteStatementWrapper& row);
    // Every table but this one and SQLite's statistics, in schema order.
    QStringList selectTableNames();
    void createSnapshotTriggers();
    void dropSnapshotTriggers();

    DaoContext* m_context = nullptr;
};

} // namespace storage_impl
