/*
 * Stores typed blobs in LOCAL_DATA_ITEM by id and type, and ties items of type StorageCache to the
 * rest of the schema through triggers. Storing such an item creates an after-insert, after-delete
 * and after-update trigger on each other listed table, and each trigger deletes all StorageCache
 * items. As a result, a change to those tables discards the cached data. Deleting the StorageCache
 * items by type drops those triggers again, and the trigger statements run through direct
 * execution, outside the statement cache.
 */
#include "impl/LocalDataItemDaoImpl.h"

#include "impl/DaoContext.h"
#include "impl/IdCounter.h"
#include "sqlite/SQLiteStatementWrapper.h"

namespace storage_impl {

namespace {

// Ids come from the LocalDataItem counter through nextLocalDataItemId.
constexpr char kCreateTable[]
    = "CREATE TABLE IF NOT EXISTS LOCAL_DATA_ITEM (LOCAL_DATA_ITEM_ID INTEGER PRIMARY KEY, DATA_TYPE INTEGER "
      "NOT NULL, DATA BLOB)";
// The primary key is the only uniqueness rule, so REPLACE only ever removes
// the item's own earlier row.
constexpr char kInsertOrReplace[]
    = "INSERT OR REPLACE INTO LOCAL_DATA_ITEM (LOCAL_DATA_ITEM_ID, DATA_TYPE, DATA) VALUES (?, ?, ?)";
constexpr char kSelectById[] = "SELECT * FROM LOCAL_DATA_ITEM WHERE LOCAL_DATA_ITEM_ID = ?";
constexpr char kSelectByType[]
    = "SELECT * FROM LOCAL_DATA_ITEM WHERE DATA_TYPE = ? ORDER BY LOCAL_DATA_ITEM_ID ASC";
// Used for any limit other than -1. A LIMIT of 0 returns no rows, and SQLite treats any other
// negative LIMIT as no limit.
constexpr char kSelectByTypeLimited[]
    = "SELECT * FROM LOCAL_DATA_ITEM WHERE DATA_TYPE = ? ORDER BY LOCAL_DATA_ITEM_ID ASC LIMIT ?";
constexpr char kDeleteById[] = "DELETE FROM LOCAL_DATA_ITEM WHERE LOCAL_DATA_ITEM_ID = ?";
constexpr char kDeleteByType[] = "DELETE FROM LOCAL_DATA_ITEM WHERE DATA_TYPE = ?";
// Because LOCAL_DATA_ITEM itself is excluded, writes to local data items never fire the cache
// deletion; sqlite_stat1 is excluded too.
constexpr char kSelectTableNames[]
    = "SELECT name FROM sqlite_schema WHERE type == 'table' and name != 'LOCAL_DATA_ITEM' and name != "
      "'sqlite_stat1'";

// Each watched table gets one trigger per operation listed here.
constexpr const char* kTriggerOperations[] = { "INSERT", "DELETE", "UPDATE" };

QString triggerName(const QString& table, const char* operation)
{
    // For example, table ROOM and INSERT give ON_ROOM_ROW_INSERT. Creating and dropping both name
    // triggers this way, so the two always agree.
    return QStringLiteral("ON_") + table + QStringLiteral("_ROW_") + QLatin1String(operation);
}

} // namespace

LocalDataItemDaoImpl::LocalDataItemDaoImpl(DaoContext* context)
    : m_context(context)
{
    m_context->exec(kCreateTable);
    m_context->createIndexes(QStringLiteral("LOCAL_DATA_ITEM"), { QStringLiteral("DATA_TYPE") });
}

qint64 LocalDataItemDaoImpl::nextLocalDataItemId()
{
    return m_context->idCounter()->nextId(EntityType::LocalDataItem);
}

void LocalDataItemDaoImpl::insertOrReplaceLocalDataItem(const LocalDataItem& item)
{
    {
        SQLiteStatementWrapper insert(m_context->statement(kInsertOrReplace));
        // The type goes in as its int code, which fromRow reads back through
        // LocalDataItemDataType::fromInt.
        insert.bind(item.localDataItemId()).bind(qint32(item.dataType().toInt())).bind(item.data());
        insert.exec();
    }
    // Triggers are created after the row is stored. IF NOT EXISTS keeps a repeated store from
    // failing on triggers that already exist.
    if (item.dataType() == LocalDataItemDataType::StorageCache) {
        createSnapshotTriggers();
    }
}

LocalDataItem LocalDataItemDaoImpl::selectLocalDataItemByLocalDataItemId(qint64 localDataItemId)
{
    SQLiteStatementWrapper select(m_context->statement(kSelectById));
    select.bind(localDataItemId);
    return select.nextRow() ? fromRow(select) : LocalDataItem();
}

QList<LocalDataItem> LocalDataItemDaoImpl::selectLocalDataItemsByDataType(
    LocalDataItemDataType dataType, qint32 limit)
{
    // A limit of -1 selects the statement without LIMIT, so no second parameter is bound.
    const bool unlimited = limit == -1;
    SQLiteStatementWrapper select(m_context->statement(unlimited ? kSelectByType : kSelectByTypeLimited));
    select.bind(qint32(dataType.toInt()));
    if (!unlimited) {
        select.bind(limit);
    }
    return readRows(select, fromRow);
}

void LocalDataItemDaoImpl::deleteLocalDataItemByLocalDataItemId(qint64 localDataItemId)
{
    m_context->execWithId(kDeleteById, localDataItemId);
}

void LocalDataItemDaoImpl::deleteLocalDataItemsByDataType(LocalDataItemDataType dataType)
{
    {
        SQLiteStatementWrapper remove(m_context->statement(kDeleteByType));
        remove.bind(qint32(dataType.toInt()));
        remove.exec();
    }
    // The rows are deleted first, in their own scope, and the triggers are removed only for the
    // StorageCache type.
    if (dataType == LocalDataItemDataType::StorageCache) {
        dropSnapshotTriggers();
    }
}

LocalDataItem LocalDataItemDaoImpl::fromRow(SQLiteStatementWrapper& row)
{
    const qint64 localDataItemId = row.readInt64();
    const LocalDataItemDataType dataType = LocalDataItemDataType::fromInt(row.readInt());
    const QByteArray data = row.readByteArray();
    return LocalDataItem(localDataItemId, dataType, data);
}

QStringList LocalDataItemDaoImpl::selectTableNames()
{
    SQLiteStatementWrapper select(m_context->statement(kSelectTableNames));
    return readRows(select, &SQLiteStatementWrapper::readString);
}

void LocalDataItemDaoImpl::createSnapshotTriggers()
{
    // The trigger body has the form " BEGIN DELETE FROM LOCAL_DATA_ITEM WHERE DATA_TYPE =
    // <StorageCache code>;END". It deletes every StorageCache row, whichever row changed.
    const QString body = QStringLiteral(" BEGIN DELETE FROM LOCAL_DATA_ITEM WHERE DATA_TYPE = ")
        + QString::number(int(LocalDataItemDataType::StorageCache)) + QStringLiteral(";END");
    // Tables are listed afresh on each call, so a table created later gets triggers only at the
    // next StorageCache store.
    for (const QString& table : selectTableNames()) {
        for (const char* operation : kTriggerOperations) {
            m_context->exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS ") + triggerName(table, operation)
                + QStringLiteral(" AFTER ") + QLatin1String(operation) + QStringLiteral(" ON ") + table
                + body);
        }
    }
}

void LocalDataItemDaoImpl::dropSnapshotTriggers()
{
    // Drops by the same names; IF EXISTS lets it run when no triggers were made.
    for (const QString& table : selectTableNames()) {
        for (const char* operation : kTriggerOperations) {
            m_context->exec(QStringLiteral("DROP TRIGGER IF EXISTS ") + triggerName(table, operation));
        }
    }
}

} // namespace storage_impl
