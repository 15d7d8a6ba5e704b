#include "impl/StorageCacheImpl.h"

#include "impl/AttachmentCache.h"
#include "impl/BackgroundIndexesScan.h"
#include "impl/RoomCache.h"
#include "impl/SmallCaches.h"
#include "impl/TextMessageCache.h"
#include "impl/UserCache.h"
#include "impl/UserPictureCache.h"
#include "impl/UserToRoomRelationCache.h"
#include "prime/DataLayerException.h"
#include "prime/StringUtil.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QStringList>

#include <utility>

namespace storage_cache_impl {

namespace {

constexpr qint16 kSnapshotVersion = 1;
// A rebuild spoilt by a clear (a bulk delete) starts anew, but not forever:
// after this many in a row the readers take the database's path.
constexpr int kMaxRebuildRestarts = 3;

QByteArray sha1(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

} // namespace

StorageCacheImpl::StorageCacheImpl(Storage* storage, QObject* parent)
    : StorageCache(parent)
    , m_storage(storage)
    , m_rebuildRowsPerChunk(storage_impl::TextMessageIndexesScan::kDefaultRowsPerChunk)
{
    m_storage->setParent(this);
    m_userCache = std::make_unique<UserCache>(m_storage->userDao());
    m_userPictureCache = std::make_unique<UserPictureCache>(m_storage->userPictureDao());
    m_roomCache = std::make_unique<RoomCache>(m_storage->roomDao());
    // A user who joins or leaves a room has other unread messages than the
    // ones derived so far.
    m_userToRoomRelationCache = std::make_unique<UserToRoomRelationCache>(
        m_storage->userToRoomRelationDao(), [this](qint64 userId, qint64 roomId, bool joined) {
            if (m_textMessageCache) {
                m_textMessageCache->onMembershipChanged(userId, roomId, joined);
            }
        });
    m_textMessageCache = std::make_unique<TextMessageCache>(m_storage->textMessageDao(), this);
    m_attachmentCache = std::make_unique<AttachmentCache>(m_storage->attachmentDao());
    m_attachmentUploadTaskCache
        = std::make_unique<AttachmentUploadTaskCache>(m_storage->attachmentUploadTaskDao());
    m_attachmentDownloadTaskCache
        = std::make_unique<AttachmentDownloadTaskCache>(m_storage->attachmentDownloadTaskDao());
    m_localDataItemCache = std::make_unique<LocalDataItemCache>(m_storage->localDataItemDao());
    m_serverPropertyCache = std::make_unique<ServerPropertyCache>(m_storage->serverPropertyDao());
    // Whichever way the turn ends, a rolled-back turn must not live on in
    // memory; the caches are emptied before anyone else hears of it.
    connect(m_storage, &Storage::turnCommitted, this, [this](bool succeeded) {
        if (!succeeded) {
            clearCache();
        }
        emit turnCommitted(succeeded);
    });
    loadFromLocalDataItem();
}

StorageCacheImpl::~StorageCacheImpl()
{
    // Before the snapshot: the scan's reads must not keep the commit waiting,
    // and what it would bring is not wanted any more.
    stopRebuild();
    m_waiters.clear();
    m_releasedWaiters.clear();
    // Nobody is left to take an error from here, and the storage must still
    // be closed after it: a snapshot that cannot be written is only a slower
    // next start.
    try {
        saveToLocalDataItem();
    } catch (const DataLayerException& e) {
        qCritical() << "Can't save StorageCacheImpl:" << e.toString();
    } catch (const std::exception& e) {
        qCritical() << "Can't save StorageCacheImpl:" << e.what();
    } catch (...) {
        qCritical() << "Can't save StorageCacheImpl: unknown exception";
    }
    m_userCache.reset();
    m_userPictureCache.reset();
    m_roomCache.reset();
    m_userToRoomRelationCache.reset();
    m_textMessageCache.reset();
    m_attachmentCache.reset();
    m_attachmentUploadTaskCache.reset();
    m_attachmentDownloadTaskCache.reset();
    m_localDataItemCache.reset();
    m_serverPropertyCache.reset();
    // Commits the open transaction, the snapshot with it.
    delete m_storage;
}

UserDao* StorageCacheImpl::userDao()
{
    return m_userCache.get();
}

UserPictureDao* StorageCacheImpl::userPictureDao()
{
    return m_userPictureCache.get();
}

RoomDao* StorageCacheImpl::roomDao()
{
    return m_roomCache.get();
}

UserToRoomRelationDao* StorageCacheImpl::userToRoomRelationDao()
{
    return m_userToRoomRelationCache.get();
}

TextMessageDao* StorageCacheImpl::textMessageDao()
{
    return m_textMessageCache.get();
}

AttachmentDao* StorageCacheImpl::attachmentDao()
{
    return m_attachmentCache.get();
}

AttachmentUploadTaskDao* StorageCacheImpl::attachmentUploadTaskDao()
{
    return m_attachmentUploadTaskCache.get();
}

AttachmentDownloadTaskDao* StorageCacheImpl::attachmentDownloadTaskDao()
{
    return m_attachmentDownloadTaskCache.get();
}

LocalDataItemDao* StorageCacheImpl::localDataItemDao()
{
    return m_localDataItemCache.get();
}

ServerPropertyDao* StorageCacheImpl::serverPropertyDao()
{
    return m_serverPropertyCache.get();
}

UserSessionSnapshotDao* StorageCacheImpl::userSessionSnapshotDao()
{
    return m_storage->userSessionSnapshotDao();
}

QString StorageCacheImpl::databaseFilePathName()
{
    return m_storage->databaseFilePathName();
}

void StorageCacheImpl::clearCache()
{
    m_userCache->clear();
    m_userPictureCache->clear();
    m_roomCache->clear();
    m_userToRoomRelationCache->clear();
    m_textMessageCache->clearIndexes();
    m_attachmentCache->clear();
    m_attachmentUploadTaskCache->clear();
    m_attachmentDownloadTaskCache->clear();
    m_localDataItemCache->clear();
    m_serverPropertyCache->clear();
}

void StorageCacheImpl::saveCacheSnapshot()
{
    saveToLocalDataItem();
}

bool StorageCacheImpl::commitTurn()
{
    return m_storage->commitTurn();
}

void StorageCacheImpl::whenIndexesRebuilt(QObject* context, std::function<void()> callback)
{
    if (isRebuildingIndexes()) {
        m_waiters.append(Waiter { context, std::move(callback) });
        return;
    }
    callback();
}

void StorageCacheImpl::startBackgroundRebuild()
{
    if (m_hasLoadedSnapshot || isRebuildingIndexes()) {
        return;
    }
    rebuildIndexes();
}

void StorageCacheImpl::rebuildIndexes()
{
    stopRebuild();
    const quint64 generation = ++m_rebuildGeneration;
    m_textMessageCache->unreadTextMessagesSummaryCache().beginRebuild();
    m_textMessageCache->textMessageIdToLastModifiedCache().beginRebuild();
    m_rebuildScan
        = std::make_unique<BackgroundIndexesScan>(m_storage->databaseFilePathName(), m_rebuildRowsPerChunk,
            m_rebuildAfterChunk, this, [this, generation](BackgroundIndexesScan::Outcome&& outcome) {
                onRebuildScanned(generation, std::move(outcome.result), outcome.isOk, outcome.errorText);
            });
}

bool StorageCacheImpl::isRebuildingIndexes() const
{
    return m_textMessageCache->unreadTextMessagesSummaryCache().isRebuilding();
}

void StorageCacheImpl::setRebuildScanChunks(int rowsPerChunk, std::function<void()> afterChunk)
{
    m_rebuildRowsPerChunk = rowsPerChunk;
    m_rebuildAfterChunk = std::move(afterChunk);
}

void StorageCacheImpl::onRebuildScanned(quint64 generation,
    storage_impl::TextMessageIndexesScan::Result result, bool isOk, const QString& errorText)
{
    if (generation != m_rebuildGeneration || !m_rebuildScan) {
        return; // a scan stopped since
    }
    m_rebuildScan.reset(); // its thread has ended
    UnreadTextMessagesSummaryCache& unread = m_textMessageCache->unreadTextMessagesSummaryCache();
    TextMessageIdToLastModifiedCache& maps = m_textMessageCache->textMessageIdToLastModifiedCache();
    if (!isOk) {
        qCritical() << "Cannot rebuild text message indexes:" << errorText;
    } else if (unread.isRebuildSpoilt() || maps.isRebuildSpoilt()) {
        // A bulk delete (or a clear) since the scan began: what it read may
        // bring back what is gone.
        if (++m_rebuildRestarts <= kMaxRebuildRestarts) {
            // The new scan reads on a connection of its own, so it sees only
            // what is committed, and the writes of the turn still open (the
            // bulk delete itself, what followed the clear) were never written
            // down for it: unless they are committed before it starts, it may
            // read the rows as they were before them. This runs as an event
            // of its own, between two turns, so the commit splits no caller's
            // writes; a failed one empties the caches, which the new scan
            // then fills from what the database kept.
            m_storage->commitTurn();
            rebuildIndexes();
            return;
        }
    } else {
        try {
            maps.finishRebuild(std::move(result.lastModifiedMaps));
            unread.finishRebuild(std::move(result.unreadSummaries));
        } catch (const DataLayerException& e) {
            // The replay could not read a room's members: what is not taken
            // is read from the database when asked for.
            qCritical() << "Cannot rebuild text message indexes:" << e.toString();
        }
    }
    unread.abandonRebuild();
    maps.abandonRebuild();
    m_rebuildRestarts = 0;
    releaseWaiters();
}

void StorageCacheImpl::stopRebuild()
{
    if (!m_rebuildScan) {
        return;
    }
    m_rebuildScan.reset();
    m_textMessageCache->unreadTextMessagesSummaryCache().abandonRebuild();
    m_textMessageCache->textMessageIdToLastModifiedCache().abandonRebuild();
}

void StorageCacheImpl::releaseWaiters()
{
    const bool isReleasing = !m_releasedWaiters.isEmpty();
    m_releasedWaiters.append(std::exchange(m_waiters, {}));
    if (!isReleasing && !m_releasedWaiters.isEmpty()) {
        QMetaObject::invokeMethod(this, &StorageCacheImpl::releaseNextWaiter, Qt::QueuedConnection);
    }
}

void StorageCacheImpl::releaseNextWaiter()
{
    if (m_releasedWaiters.isEmpty()) {
        return;
    }
    const Waiter waiter = m_releasedWaiters.takeFirst();
    // Queued behind whatever arrived meanwhile; the next one after this.
    if (!m_releasedWaiters.isEmpty()) {
        QMetaObject::invokeMethod(this, &StorageCacheImpl::releaseNextWaiter, Qt::QueuedConnection);
    }
    if (waiter.context) {
        if (waiter.context->thread() == thread()) {
            waiter.callback();
        } else {
            QMetaObject::invokeMethod(waiter.context.data(), waiter.callback, Qt::QueuedConnection);
        }
    }
}

QString StorageCacheImpl::toString() const
{
    const QStringList texts { m_userCache->toString(), m_userPictureCache->toString(),
        m_roomCache->toString(), m_userToRoomRelationCache->toString(), m_textMessageCache->toString(),
        m_attachmentCache->toString(), m_attachmentUploadTaskCache->toString(),
        m_attachmentDownloadTaskCache->toString(), m_localDataItemCache->toString(),
        m_serverPropertyCache->toString() };
    return StringUtil::shortClassNameFromFullMethodName(
               QStringLiteral("storage_cache_impl::StorageCacheImpl::toString"))
        + QLatin1Char('[') + texts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

void StorageCacheImpl::loadFromLocalDataItem()
{
    const QList<LocalDataItem> items
        = m_localDataItemCache->selectLocalDataItemsByDataType(LocalDataItemDataType::StorageCache, -1);
    if (items.isEmpty()) {
        return;
    }
    // Deleted before it is looked at, so a snapshot is used at most once,
    // whether it loads or not.
    m_localDataItemCache->deleteLocalDataItemsByDataType(LocalDataItemDataType::StorageCache);
    m_hasLoadedSnapshot = fromByteArray(items.constLast().data());
    if (!m_hasLoadedSnapshot) {
        qCritical() << "Can't deserialize StorageCacheImpl, app start may slow down";
    }
}

bool StorageCacheImpl::fromByteArray(const QByteArray& bytes)
{
    clearCache();
    ArgReader reader(bytes);
    const qint16 version = reader.readInt16();
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return false;
    }
    if (version != kSnapshotVersion) {
        qCritical() << "Wrong serialization version:" << version << ", " << kSnapshotVersion << "expected";
        return false;
    }
    const QByteArray content = reader.readByteArray();
    const QByteArray checksum = reader.readByteArray();
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return false;
    }
    if (sha1(content) != checksum) {
        qCritical() << "Checksum mismatch";
        return false;
    }
    if (!m_textMessageCache->fromByteArray(content)) {
        clearCache();
        return false;
    }
    return true;
}

QByteArray StorageCacheImpl::toByteArray() const
{
    ArgList args;
    args.append(kSnapshotVersion);
    const QByteArray content = m_textMessageCache->toByteArray();
    args.append(content);
    args.append(sha1(content));
    return args.toByteArray();
}

void StorageCacheImpl::saveToLocalDataItem()
{
    m_localDataItemCache->deleteLocalDataItemsByDataType(LocalDataItemDataType::StorageCache);
    const QByteArray envelope = toByteArray();
    const qint64 localDataItemId = m_localDataItemCache->nextLocalDataItemId();
    m_localDataItemCache->insertOrReplaceLocalDataItem(
        LocalDataItem(localDataItemId, LocalDataItemDataType::StorageCache, envelope));
}

} // namespace storage_cache_impl
