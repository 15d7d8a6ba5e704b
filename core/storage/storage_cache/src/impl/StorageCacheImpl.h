#pragma once

#include "StorageCache.h"
#include "impl/TextMessageIndexesScan.h"

#include <QByteArray>
#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

namespace storage_cache_impl {

class AttachmentCache;
class AttachmentDownloadTaskCache;
class AttachmentUploadTaskCache;
class BackgroundIndexesScan;
class LocalDataItemCache;
class RoomCache;
class ServerPropertyCache;
class TextMessageCache;
class UserCache;
class UserPictureCache;
class UserToRoomRelationCache;

// The storage cache: owns the storage it wraps and one write-through cache
// per data-access object of it (the session snapshots and the database path
// come from the wrapped storage unchanged). At construction it reads back and
// deletes the snapshot of the text-message indexes the previous run saved; at
// destruction it saves a new one, which the database's triggers delete as soon
// as any other table is written. Without one (startBackgroundRebuild) it
// rebuilds the indexes whose cold reads scan the message table on a thread
// of their own and takes them over on its own thread. Used from the main
// thread only.
//
// Built as the application builds it:
//   auto* storage = new storage_impl::StorageImpl(databaseFilePath);
//   Storage* cache = StorageCache::create(storage, parent);
// or directly as StorageCacheImpl(storage, parent).
class StorageCacheImpl : public StorageCache
{
    Q_OBJECT
public:
    // Takes `storage` over at once (see StorageCache::create). Throws
    // DataLayerException when the snapshot cannot be queried or deleted.
    explicit StorageCacheImpl(Storage* storage, QObject* parent = nullptr);
    // Stops a background rebuild, saves the snapshot (a failure is logged,
    // never thrown), deletes the caches, then the wrapped storage, which
    // commits. Readers still waiting for the rebuild are not called.
    ~StorageCacheImpl() override;

    UserDao* userDao() override;
    UserPictureDao* userPictureDao() override;
    RoomDao* roomDao() override;
    UserToRoomRelationDao* userToRoomRelationDao() override;
    TextMessageDao* textMessageDao() override;
    AttachmentDao* attachmentDao() override;
    AttachmentUploadTaskDao* attachmentUploadTaskDao() override;
    AttachmentDownloadTaskDao* attachmentDownloadTaskDao() override;
    LocalDataItemDao* localDataItemDao() override;
    ServerPropertyDao* serverPropertyDao() override;
    UserSessionSnapshotDao* userSessionSnapshotDao() override;
    QString databaseFilePathName() override;
    // Empties every cache; nothing is written.
    void clearCache() override;
    // Writes the snapshot item now (any earlier one is replaced).
    void saveCacheSnapshot() override;
    // The wrapped storage's commit; after a failed one the caches are
    // emptied, since they hold what was rolled back.
    bool commitTurn() override;
    void whenIndexesRebuilt(QObject* context, std::function<void()> callback) override;
    void startBackgroundRebuild() override;
    QString toString() const override;

    // Starts the rebuild of startBackgroundRebuild whether or not a snapshot
    // was loaded; a rebuild under way is stopped and started anew. Changes
    // are written down for the scan from here on; writes of a turn still
    // open reach it only if committed before it reads them, so it belongs
    // where no write is pending (at start-up, or between turns).
    void rebuildIndexes();
    bool isRebuildingIndexes() const;
    // How the scan of the rebuild reads: rows per read transaction, and a
    // call after each chunk on the scan's thread (tests interleave writes
    // there). Takes effect from the next rebuild on.
    void setRebuildScanChunks(int rowsPerChunk, std::function<void()> afterChunk);

    // Reads the newest snapshot item, deletes every one, and loads it; a
    // snapshot that cannot be loaded is logged and leaves the caches empty.
    void loadFromLocalDataItem();
    // Loads an envelope (version, content, SHA-1 of the content); false, with
    // the caches empty and the cause logged, when anything does not fit.
    bool fromByteArray(const QByteArray& bytes);
    QByteArray toByteArray() const;
    void saveToLocalDataItem();

    Storage* wrappedStorage() const { return m_storage; }

private:
    struct Waiter
    {
        QPointer<QObject> context;
        std::function<void()> callback;
    };

    void onRebuildScanned(quint64 generation, storage_impl::TextMessageIndexesScan::Result result, bool isOk,
        const QString& errorText);
    void stopRebuild();
    // Calls the waiting readers one per event-loop turn, so that what
    // arrives meanwhile (a ping) waits for one reader at most, not for all.
    void releaseWaiters();
    void releaseNextWaiter();

    Storage* m_storage;
    std::unique_ptr<UserCache> m_userCache;
    std::unique_ptr<UserPictureCache> m_userPictureCache;
    std::unique_ptr<RoomCache> m_roomCache;
    std::unique_ptr<UserToRoomRelationCache> m_userToRoomRelationCache;
    std::unique_ptr<TextMessageCache> m_textMessageCache;
    std::unique_ptr<AttachmentCache> m_attachmentCache;
    std::unique_ptr<AttachmentUploadTaskCache> m_attachmentUploadTaskCache;
    std::unique_ptr<AttachmentDownloadTaskCache> m_attachmentDownloadTaskCache;
    std::unique_ptr<LocalDataItemCache> m_localDataItemCache;
    std::unique_ptr<ServerPropertyCache> m_serverPropertyCache;
    bool m_hasLoadedSnapshot = false;
    std::unique_ptr<BackgroundIndexesScan> m_rebuildScan;
    // Tells the outcome of the current scan from one of a scan stopped
    // since, which may still be queued.
    quint64 m_rebuildGeneration = 0;
    // Scans started anew in a row because the cache was cleared meanwhile.
    int m_rebuildRestarts = 0;
    int m_rebuildRowsPerChunk;
    std::function<void()> m_rebuildAfterChunk;
    QList<Waiter> m_waiters;
    QList<Waiter> m_releasedWaiters;
};

} // namespace storage_cache_impl
