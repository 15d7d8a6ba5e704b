#include "impl/StorageCacheImpl.h"

#include "impl/AttachmentCache.h"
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

namespace storage_cache_impl {

namespace {

constexpr qint16 kSnapshotVersion = 1;

QByteArray sha1(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

} // namespace

StorageCacheImpl::StorageCacheImpl(Storage* storage, QObject* parent)
    : StorageCache(parent)
    , m_storage(storage)
{
    m_storage->setParent(this);
    m_userCache = std::make_unique<UserCache>(m_storage->userDao());
    m_userPictureCache = std::make_unique<UserPictureCache>(m_storage->userPictureDao());
    m_roomCache = std::make_unique<RoomCache>(m_storage->roomDao());
    // A user who joins or leaves a room has other unread messages than the
    // ones derived so far.
    m_userToRoomRelationCache = std::make_unique<UserToRoomRelationCache>(
        m_storage->userToRoomRelationDao(), [this](qint64 userId) {
            if (m_textMessageCache) {
                m_textMessageCache->onMembershipChanged(userId);
            }
        });
    m_textMessageCache = std::make_unique<TextMessageCache>(m_storage->textMessageDao(), this);
    m_attachmentCache = std::make_unique<AttachmentCache>(m_storage->attachmentDao());
    m_attachmentUploadTaskCache = std::make_unique<AttachmentUploadTaskCache>(m_storage->attachmentUploadTaskDao());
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

QString StorageCacheImpl::toString() const
{
    const QStringList texts { m_userCache->toString(), m_userPictureCache->toString(), m_roomCache->toString(),
        m_userToRoomRelationCache->toString(), m_textMessageCache->toString(), m_attachmentCache->toString(),
        m_attachmentUploadTaskCache->toString(), m_attachmentDownloadTaskCache->toString(),
        m_localDataItemCache->toString(), m_serverPropertyCache->toString() };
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
    if (!fromByteArray(items.constLast().data())) {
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
