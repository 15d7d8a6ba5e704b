#pragma once

#include "AttachmentDownloadTaskDao.h"
#include "AttachmentUploadTaskDao.h"
#include "LocalDataItemDao.h"
#include "ServerPropertyDao.h"

#include <QHash>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace storage_cache_impl {

// Every task of one task table by attachment id, read whole on first use.
template <typename Task> class TaskMap
{
public:
    // The map, loaded through `readAll` when absent. It is attached only once
    // the read returned, so a failed read leaves nothing behind that would
    // answer "no task" from memory.
    QMap<qint64, Task>& map(const std::function<QList<Task>()>& readAll)
    {
        if (!m_map) {
            QMap<qint64, Task> loaded;
            for (const Task& task : readAll()) {
                loaded.insert(task.attachmentId(), task);
            }
            m_map = std::move(loaded);
        }
        return *m_map;
    }
    void clear() { m_map.reset(); }
    qint64 size() const { return m_map ? m_map->size() : 0; }

private:
    std::optional<QMap<qint64, Task>> m_map;
};

// The upload-task DAO with the whole table in memory from the first use on.
// Writes go to the DAO first. Does not own the DAO.
class AttachmentUploadTaskCache : public AttachmentUploadTaskDao
{
public:
    explicit AttachmentUploadTaskCache(AttachmentUploadTaskDao* dao);

    void insertOrReplaceAttachmentUploadTask(const AttachmentUploadTask& task) override;
    void deleteAttachmentUploadTaskByAttachmentId(qint64 attachmentId) override;
    AttachmentUploadTask selectAttachmentUploadTaskByAttachmentId(qint64 attachmentId) override;
    QList<AttachmentUploadTask> selectAllAttachmentUploadTasks() override;

    void clear() { m_tasks.clear(); }
    // "AttachmentUploadTaskCache[<tasks>]".
    QString toString() const;

private:
    QMap<qint64, AttachmentUploadTask>& tasks();

    AttachmentUploadTaskDao* m_dao;
    TaskMap<AttachmentUploadTask> m_tasks;
};

// The download-task DAO, as the upload-task cache.
class AttachmentDownloadTaskCache : public AttachmentDownloadTaskDao
{
public:
    explicit AttachmentDownloadTaskCache(AttachmentDownloadTaskDao* dao);

    void insertOrReplaceAttachmentDownloadTask(const AttachmentDownloadTask& task) override;
    void deleteAttachmentDownloadTaskByAttachmentId(qint64 attachmentId) override;
    AttachmentDownloadTask selectAttachmentDownloadTaskByAttachmentId(qint64 attachmentId) override;
    QList<AttachmentDownloadTask> selectAllAttachmentDownloadTasks() override;

    void clear() { m_tasks.clear(); }
    // "AttachmentDownloadTaskCache[<tasks>]".
    QString toString() const;

private:
    QMap<qint64, AttachmentDownloadTask>& tasks();

    AttachmentDownloadTaskDao* m_dao;
    TaskMap<AttachmentDownloadTask> m_tasks;
};

// Forwards every call: the table holds the cache snapshot, which must never
// be held in memory, and its triggers must see every write.
class LocalDataItemCache : public LocalDataItemDao
{
public:
    explicit LocalDataItemCache(LocalDataItemDao* dao);

    qint64 nextLocalDataItemId() override;
    void insertOrReplaceLocalDataItem(const LocalDataItem& item) override;
    LocalDataItem selectLocalDataItemByLocalDataItemId(qint64 localDataItemId) override;
    QList<LocalDataItem> selectLocalDataItemsByDataType(
        LocalDataItemDataType dataType, qint32 limit) override;
    void deleteLocalDataItemByLocalDataItemId(qint64 localDataItemId) override;
    void deleteLocalDataItemsByDataType(LocalDataItemDataType dataType) override;

    void clear() { }
    // "LocalDataItemCache[Empty]".
    QString toString() const;

private:
    LocalDataItemDao* m_dao;
};

// Remembers each property read (a type without a row included) until the
// next property write, which forgets all of them. Does not own the DAO.
class ServerPropertyCache : public ServerPropertyDao
{
public:
    explicit ServerPropertyCache(ServerPropertyDao* dao);

    void insertOrReplaceServerProperty(const ServerProperty& property) override;
    ServerProperty selectServerPropertyByType(const ServerPropertyType& type) override;

    void clear() { m_hash.reset(); }
    // "ServerPropertyCache[m_hash.size()=<types>]".
    QString toString() const;

private:
    ServerPropertyDao* m_dao;
    std::optional<QHash<ServerPropertyType, ServerProperty>> m_hash;
};

} // namespace storage_cache_impl
