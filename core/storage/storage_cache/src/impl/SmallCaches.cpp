/*
 * Implements four DAO wrappers. The two attachment task caches keep their whole table in a TaskMap
 * loaded on first use, and they write to the DAO before changing memory. The local data item cache
 * forwards every call and holds nothing. The server property cache remembers each read by type
 * until any property write discards the whole hash.
 */
#include "impl/SmallCaches.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

namespace storage_cache_impl {

namespace {

// Builds "ShortName[count]"; for example, the upload cache with 3 tasks loaded gives
// "AttachmentUploadTaskCache[3]".
QString countText(const char* fullMethodName, qint64 count)
{
    return StringUtil::shortClassNameFromFullMethodName(QLatin1String(fullMethodName)) + QLatin1Char('[')
        + QString::number(count) + QLatin1Char(']');
}

} // namespace

AttachmentUploadTaskCache::AttachmentUploadTaskCache(AttachmentUploadTaskDao* dao)
    : m_dao(dao)
{
}

// Every member goes through here, so the first insert, delete or select loads the whole table; the
// lambda runs only on that load.
QMap<qint64, AttachmentUploadTask>& AttachmentUploadTaskCache::tasks()
{
    return m_tasks.map([this] { return m_dao->selectAllAttachmentUploadTasks(); });
}

void AttachmentUploadTaskCache::insertOrReplaceAttachmentUploadTask(const AttachmentUploadTask& task)
{
    // The DAO is written first, so if it throws, the map is not changed.
    m_dao->insertOrReplaceAttachmentUploadTask(task);
    tasks().insert(task.attachmentId(), task);
}

void AttachmentUploadTaskCache::deleteAttachmentUploadTaskByAttachmentId(qint64 attachmentId)
{
    m_dao->deleteAttachmentUploadTaskByAttachmentId(attachmentId);
    tasks().remove(attachmentId);
}

AttachmentUploadTask AttachmentUploadTaskCache::selectAttachmentUploadTaskByAttachmentId(qint64 attachmentId)
{
    // An id not in the map gives a default-constructed task, as QMap::value does, and the DAO is
    // not asked.
    return tasks().value(attachmentId);
}

QList<AttachmentUploadTask> AttachmentUploadTaskCache::selectAllAttachmentUploadTasks()
{
    // The tasks come in ascending attachment id, the QMap key order.
    return tasks().values();
}

QString AttachmentUploadTaskCache::toString() const
{
    // m_tasks.size() is 0 while the table is not loaded, so a count of 0 does not mean the table
    // is empty.
    return countText("storage_cache_impl::AttachmentUploadTaskCache::toString", m_tasks.size());
}

AttachmentDownloadTaskCache::AttachmentDownloadTaskCache(AttachmentDownloadTaskDao* dao)
    : m_dao(dao)
{
}

QMap<qint64, AttachmentDownloadTask>& AttachmentDownloadTaskCache::tasks()
{
    return m_tasks.map([this] { return m_dao->selectAllAttachmentDownloadTasks(); });
}

void AttachmentDownloadTaskCache::insertOrReplaceAttachmentDownloadTask(const AttachmentDownloadTask& task)
{
    m_dao->insertOrReplaceAttachmentDownloadTask(task);
    tasks().insert(task.attachmentId(), task);
}

void AttachmentDownloadTaskCache::deleteAttachmentDownloadTaskByAttachmentId(qint64 attachmentId)
{
    m_dao->deleteAttachmentDownloadTaskByAttachmentId(attachmentId);
    // As with uploads, the map changes only after the DAO delete has returned, and removing an
    // absent id is a no-op.
    tasks().remove(attachmentId);
}

AttachmentDownloadTask AttachmentDownloadTaskCache::selectAttachmentDownloadTaskByAttachmentId(
    qint64 attachmentId)
{
    return tasks().value(attachmentId);
}

QList<AttachmentDownloadTask> AttachmentDownloadTaskCache::selectAllAttachmentDownloadTasks()
{
    return tasks().values();
}

QString AttachmentDownloadTaskCache::toString() const
{
    return countText("storage_cache_impl::AttachmentDownloadTaskCache::toString", m_tasks.size());
}

LocalDataItemCache::LocalDataItemCache(LocalDataItemDao* dao)
    : m_dao(dao)
{
}

// Nothing is kept in memory here; each call, id allocation included, goes straight to the DAO.
qint64 LocalDataItemCache::nextLocalDataItemId()
{
    return m_dao->nextLocalDataItemId();
}

void LocalDataItemCache::insertOrReplaceLocalDataItem(const LocalDataItem& item)
{
    m_dao->insertOrReplaceLocalDataItem(item);
}

LocalDataItem LocalDataItemCache::selectLocalDataItemByLocalDataItemId(qint64 localDataItemId)
{
    return m_dao->selectLocalDataItemByLocalDataItemId(localDataItemId);
}

QList<LocalDataItem> LocalDataItemCache::selectLocalDataItemsByDataType(
    LocalDataItemDataType dataType, qint32 limit)
{
    return m_dao->selectLocalDataItemsByDataType(dataType, limit);
}

void LocalDataItemCache::deleteLocalDataItemByLocalDataItemId(qint64 localDataItemId)
{
    m_dao->deleteLocalDataItemByLocalDataItemId(localDataItemId);
}

void LocalDataItemCache::deleteLocalDataItemsByDataType(LocalDataItemDataType dataType)
{
    m_dao->deleteLocalDataItemsByDataType(dataType);
}

QString LocalDataItemCache::toString() const
{
    return StringUtil::shortClassNameFromFullMethodName(
               QStringLiteral("storage_cache_impl::LocalDataItemCache::toString"))
        + QStringLiteral("[Empty]");
}

ServerPropertyCache::ServerPropertyCache(ServerPropertyDao* dao)
    : m_dao(dao)
{
}

void ServerPropertyCache::insertOrReplaceServerProperty(const ServerProperty& property)
{
    m_dao->insertOrReplaceServerProperty(property);
    // Any write drops every remembered type, not just the one written; the following reads go to
    // the DAO again.
    m_hash.reset();
}

// A hit returns the remembered value. A miss asks the DAO and remembers the answer even when no
// row exists, so a second read of an absent type makes no query. The hash is created on the first
// miss after a load or a write.
ServerProperty ServerPropertyCache::selectServerPropertyByType(const ServerPropertyType& type)
{
    if (m_hash) {
        const auto it = m_hash->constFind(type);
        if (it != m_hash->cend()) {
            return it.value();
        }
    }
    const ServerProperty property = m_dao->selectServerPropertyByType(type);
    if (!m_hash) {
        m_hash.emplace();
    }
    m_hash->insert(type, property);
    return property;
}

QString ServerPropertyCache::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("storage_cache_impl::ServerPropertyCache::toString")));
    // The hash is absent before the first read and after each write or clear, and it reports 0
    // then.
    builder.add(QStringLiteral("m_hash.size()"), m_hash ? m_hash->size() : 0);
    return builder.toString();
}

} // namespace storage_cache_impl
