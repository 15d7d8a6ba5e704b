/*
 * Routes every call on ten of the data-access objects through a decorator that first reports the
 * method name to one shared CallCounter and then forwards the same arguments to the real object,
 * returning its result unchanged. CountingStorage builds each decorator from the DAO pointer the
 * wrapped storage hands out and passes all of them the address of its single counter, so counts
 * and armed failures span every DAO together. The counter is consulted before forwarding, so an
 * armed failure stops the call before the database sees it. The session snapshot DAO, the file
 * path and commitTurn are forwarded without counting.
 */
#pragma once

// A storage over a real StorageImpl whose every data-access object is wrapped
// in a decorator that counts the calls reaching it by operation name and can
// be told to throw DataLayerException at a given operation. Put a storage
// cache on top of it to see which of the cache's operations reach the
// database.
#include "AttachmentDao.h"
#include "AttachmentDownloadTaskDao.h"
#include "AttachmentUploadTaskDao.h"
#include "LocalDataItemDao.h"
#include "RoomDao.h"
#include "ServerPropertyDao.h"
#include "Storage.h"
#include "TextMessageDao.h"
#include "UserDao.h"
#include "UserPictureDao.h"
#include "UserToRoomRelationDao.h"
#include "prime/DataLayerException.h"

#include <QHash>
#include <QSet>
#include <QString>

namespace storage_cache_test {

// Keeps a per-name call tally and a set of armed names; the single instance in CountingStorage is
// shared by all its decorators, so a test sees the calls of every DAO in one place.
class CallCounter
{
public:
    // Counts the call; throws when the operation is armed (once per arming).
    void hit(const char* operation)
    {
        // The key is the text the macro makes from the method name, so "selectAllRooms" is counted
        // under exactly that spelling, and calls() and failNext() must use it too.
        const QString name = QString::fromLatin1(operation);
        // Counting comes before the armed check, so a call that is made to throw still shows in
        // calls() and total().
        ++m_calls[name];
        // remove() both tests and disarms, so arming a name makes only its next call throw and
        // later calls pass through; arming it twice before that call still gives one throw, since
        // the set holds the name once.
        if (m_armed.remove(name)) {
            // Thrown from hit(), which the generated method runs before forwarding, so the failed
            // call never reaches the wrapped DAO.
            throw DataLayerException(QStringLiteral("CallCounter::hit"), QStringLiteral("injected: ") + name);
        }
    }
    // A name never called gives 0, as QHash::value default-constructs the missing int.
    int calls(const QString& operation) const { return m_calls.value(operation); }
    // Every call since the last reset.
    int total() const
    {
        // Adds up the per-name counts, e.g. three calls of one operation and two of another give
        // 5.
        int sum = 0;
        for (int count : m_calls) {
            sum += count;
        }
        return sum;
    }
    // Returns a copy of the whole tally, so later calls do not change a map already taken.
    QHash<QString, int> all() const { return m_calls; }
    // Only the counts are cleared: a name armed before reset() stays armed and still throws on its
    // next call.
    void reset() { m_calls.clear(); }
    // Arms one throw for the next call of that exact method name; calls of other names are
    // unaffected.
    void failNext(const QString& operation) { m_armed.insert(operation); }

private:
    QHash<QString, int> m_calls;
    QSet<QString> m_armed;
};

// Generates one override per line: ret is the return type, params the typed parameter list, args
// the same names as the call's argument list. The method reports the name first, which may throw,
// and then returns what the wrapped DAO returns; for void methods returning the void call
// expression is valid C++.
#define HALVET_COUNTED(ret, name, params, args)                                                              \
    ret name params override                                                                                 \
    {                                                                                                        \
        m_counter->hit(#name);                                                                               \
        return m_dao->name args;                                                                             \
    }

// Derives from the DAO interface itself, so a decorator can stand wherever that interface is
// expected; the real DAO and the counter are held by plain pointers that this class never deletes,
// so both must outlive it.
template <typename Dao> class CountingDaoBase : public Dao
{
public:
    CountingDaoBase(Dao* dao, CallCounter* counter)
        : m_dao(dao)
        , m_counter(counter)
    {
    }

protected:
    // The wrapped storage's own DAO; every generated method forwards here after counting.
    Dao* m_dao;
    // Shared with every other decorator of the same CountingStorage.
    CallCounter* m_counter;
};

// The inherited constructor takes the real UserDao and the counter; each macro line below becomes
// one counted, forwarding override.
class CountingUserDao : public CountingDaoBase<UserDao>
{
public:
    using CountingDaoBase::CountingDaoBase;
    HALVET_COUNTED(qint64, nextUserId, (), ())
    HALVET_COUNTED(void, insertOrReplaceUser, (const User& u), (u))
    HALVET_COUNTED(void, deleteUserByUserId, (qint64 id), (id))
    HALVET_COUNTED(User, selectUserByUserId, (qint64 id), (id))
    HALVET_COUNTED(User, selectUserByUserName, (const QString& n), (n))
    HALVET_COUNTED(User, selectUserByNormalizedUserName, (const QString& n), (n))
    HALVET_COUNTED(UserSet, selectAllUsers, (), ())
    HALVET_COUNTED(UserSet, selectUsersByIsAdmin, (bool a), (a))
};

// Same pattern for picture rows; the checksum over a list of user ids is forwarded with the list
// as given.
class CountingUserPictureDao : public CountingDaoBase<UserPictureDao>
{
public:
    using CountingDaoBase::CountingDaoBase;
    HALVET_COUNTED(void, insertOrReplaceUserPicture, (const UserPicture& p), (p))
    HALVET_COUNTED(void, deleteUserPictureByUserId, (qint64 id), (id))
    HALVET_COUNTED(UserPicture, selectUserPictureByUserId, (qint64 id), (id))
    HALVET_COUNTED(QByteArray, selectUserPicturesChecksum, (const QList<qint64>& ids), (ids))
    HALVET_COUNTED(qint64, selectUserPictureLastModifiedUtcMillis, (qint64 id), (id))
    HALVET_COUNTED(qint64, selectUserPictureCount, (), ())
};

// Room reads and writes, counted the same way as every other DAO here.
class CountingRoomDao : public CountingDaoBase<RoomDao>
{
public:
    using CountingDaoBase::CountingDaoBase;
    HALVET_COUNTED(qint64, nextRoomId, (), ())
    HALVET_COUNTED(void, insertOrReplaceRoom, (const Room& r), (r))
    HALVET_COUNTED(Room, selectRoomByRoomId, (qint64 id), (id))
    HALVET_COUNTED(RoomSet, selectAllRooms, (), ())
    HALVET_COUNTED(void, deleteRoomByRoomId, (qint64 id), (id))
};

// Two-id methods forward both in their original order, e.g. (u, r) for user then room.
class CountingUserToRoomRelationDao : public CountingDaoBase<UserToRoomRelationDao>
{
public:
    using CountingDaoBase::CountingDaoBase;
    HALVET_COUNTED(void, insertOrReplaceUserToRoomRelation, (const UserToRoomRelation& r), (r))
    HALVET_COUNTED(void, deleteUserToRoomRelation, (qint64 u, qint64 r), (u, r))
    HALVET_COUNTED(UserToRoomRelationSet, selectUserToRoomRelationsByUserId, (qint64 u), (u))
    HALVET_COUNTED(UserToRoomRelationSet, selectUserToRoomRelationsByRoomId, (qint64 r), (r))
    HALVET_COUNTED(UserToRoomRelationSet, selectUserToRoomRelationsByRoomIds, (const QList<qint64>& r), (r))
    HALVET_COUNTED(UserToRoomRelationSet, selectAllUserToRoomRelations, (), ())
    HALVET_COUNTED(UserToRoomRelation, selectUserToRoomRelation, (qint64 u, qint64 r), (u, r))
    HALVET_COUNTED(QList<qint64>, selectUserIdsSharingRoomsWithUser, (qint64 u), (u))
};

// The widest interface here; methods with several arguments pass them on in the same order, e.g.
// (r, p, id, l) for the thread reads, so the wrapped DAO sees the call unchanged.
class CountingTextMessageDao : public CountingDaoBase<TextMessageDao>
{
public:
    using CountingDaoBase::CountingDaoBase;
    HALVET_COUNTED(qint64, nextTextMessageId, (), ())
    HALVET_COUNTED(void, insertTextMessage, (const TextMessage& m), (m))
    HALVET_COUNTED(void, updateTextMessage, (const TextMessage& m), (m))
    HALVET_COUNTED(void, deleteTextMessageByTextMessageId, (qint64 id), (id))
    HALVET_COUNTED(void, deleteTextMessagesByUserId, (qint64 id), (id))
    HALVET_COUNTED(void, deleteTextMessagesByRoomId, (qint64 id), (id))
    HALVET_COUNTED(void, deleteTextMessagesByRoomIdAndIdRange, (qint64 r, const EntityIdRange& g), (r, g))
    HALVET_COUNTED(TextMessage, textMessageByTextMessageId, (qint64 id), (id))
    HALVET_COUNTED(TextMessage, latestTextMessageOfUserInRoom, (qint64 u, qint64 r), (u, r))
    HALVET_COUNTED(TextMessage, latestMainThreadTextMessageInRoom, (qint64 r), (r))
    HALVET_COUNTED(
        TextMessageSet, textMessagesByRoomIdsAndType, (const QList<qint64>& r, TextMessageType t), (r, t))
    HALVET_COUNTED(IssueChart, issueChart, (const IssueChartFilter& f), (f))
    HALVET_COUNTED(FlatSet<qint64>, allTextMessageIds, (), ())
    HALVET_COUNTED(FlatSet<qint64>, textMessageIdsByUserId, (qint64 u), (u))
    HALVET_COUNTED(FlatSet<qint64>, textMessageIdsByUserIdAndRoomId, (qint64 u, qint64 r), (u, r))
    HALVET_COUNTED(TextMessageSet, textMessagesByTextMessageIds, (const QList<qint64>& ids), (ids))
    HALVET_COUNTED(EntityIdToLastModifiedMap, textMessageIdToLastModifiedMap, (qint64 r), (r))
    HALVET_COUNTED(EntityIdToLastModifiedMap, textMessageIdToLastModifiedMapInRange,
        (qint64 r, const EntityIdRange& g), (r, g))
    HALVET_COUNTED(QByteArray, textMessageSummaryChecksum, (qint64 r, qint32 p), (r, p))
    HALVET_COUNTED(
        TextMessageSet, textMessagesAfterTextMessageId, (qint64 r, qint64 id, qint32 l), (r, id, l))
    HALVET_COUNTED(TextMessageSet, previousTextMessagesInThread, (qint64 r, qint64 p, qint64 id, qint32 l),
        (r, p, id, l))
    HALVET_COUNTED(
        TextMessageSet, nextTextMessagesInThread, (qint64 r, qint64 p, qint64 id, qint32 l), (r, p, id, l))
    HALVET_COUNTED(QList<qint64>, previousTextMessageIdsInThread, (qint64 r, qint64 p, qint64 id, qint32 l),
        (r, p, id, l))
    HALVET_COUNTED(
        QList<qint64>, nextTextMessageIdsInThread, (qint64 r, qint64 p, qint64 id, qint32 l), (r, p, id, l))
    HALVET_COUNTED(UnreadTextMessagesSummary, unreadTextMessagesSummary, (qint64 u), (u))
    HALVET_COUNTED(
        FlatSet<qint64>, setReadTimestamps, (const QList<qint64>& ids, qint64 u, qint64 t), (ids, u, t))
    HALVET_COUNTED(FlatSet<qint64>, markRoomAsRead, (qint64 r, qint64 u, qint64 t), (r, u, t))
    HALVET_COUNTED(FlatSet<qint64>, userIdsByRoomId, (qint64 r), (r))
    HALVET_COUNTED(DiscussionChart, discussionChart, (qint64 r), (r))
    HALVET_COUNTED(qint64, textMessageCount, (), ())
    HALVET_COUNTED(EntityIdRange, mainThreadTextMessageIdsAroundTime, (qint64 r, const TimeRange& t), (r, t))
    HALVET_COUNTED(QList<qint64>, firstTextMessageIdsByRoomId, (qint64 r, qint32 l), (r, l))
    HALVET_COUNTED(QList<qint64>, firstTextMessageIdsByUserId, (qint64 u, qint32 l), (u, l))
    HALVET_COUNTED(void, deleteTextMessagesByTextMessageIds, (const QList<qint64>& ids), (ids))
};

// Attachment rows, including the bulk deletes by room, user and message, each counted as one call.
class CountingAttachmentDao : public CountingDaoBase<AttachmentDao>
{
public:
    using CountingDaoBase::CountingDaoBase;
    HALVET_COUNTED(qint64, nextAttachmentId, (), ())
    HALVET_COUNTED(void, insertAttachment, (const Attachment& a), (a))
    HALVET_COUNTED(void, updateAttachment, (const Attachment& a), (a))
    HALVET_COUNTED(void, deleteAttachmentByAttachmentId, (qint64 id), (id))
    HALVET_COUNTED(void, deleteAttachmentsByRoomId, (qint64 id), (id))
    HALVET_COUNTED(Attachment, selectAttachmentByAttachmentId, (qint64 id), (id))
    HALVET_COUNTED(AttachmentSet, selectAttachmentsByTextMessageId, (qint64 id), (id))
    HALVET_COUNTED(AttachmentSet, selectAttachmentsByAttachmentIds, (const QList<qint64>& ids), (ids))
    HALVET_COUNTED(EntityIdToLastModifiedMap, selectAttachmentIdToLastModifiedMapInRange,
        (qint64 r, const EntityIdRange& g), (r, g))
    HALVET_COUNTED(EntityIdToLastModifiedMap, selectAttachmentIdToLastModifiedMap, (qint64 r), (r))
    HALVET_COUNTED(QList<qint64>, selectAttachmentIdsByUserId, (qint64 u), (u))
    HALVET_COUNTED(void, deleteAttachmentsByTextMessageId, (qint64 id), (id))
    HALVET_COUNTED(void, deleteAttachmentsByUserId, (qint64 id), (id))
    HALVET_COUNTED(QByteArray, selectAttachmentSummaryChecksum, (qint64 r, qint32 p), (r, p))
    HALVET_COUNTED(qint64, selectAttachmentCount, (), ())
    HALVET_COUNTED(QList<qint64>, selectAttachmentIdsByTextMessageIds, (const QList<qint64>& ids), (ids))
};

// Upload and download tasks are keyed by attachment id and wrapped the same way.
class CountingAttachmentUploadTaskDao : public CountingDaoBase<AttachmentUploadTaskDao>
{
public:
    using CountingDaoBase::CountingDaoBase;
    HALVET_COUNTED(void, insertOrReplaceAttachmentUploadTask, (const AttachmentUploadTask& t), (t))
    HALVET_COUNTED(void, deleteAttachmentUploadTaskByAttachmentId, (qint64 id), (id))
    HALVET_COUNTED(AttachmentUploadTask, selectAttachmentUploadTaskByAttachmentId, (qint64 id), (id))
    HALVET_COUNTED(QList<AttachmentUploadTask>, selectAllAttachmentUploadTasks, (), ())
};

class CountingAttachmentDownloadTaskDao : public CountingDaoBase<AttachmentDownloadTaskDao>
{
public:
    using CountingDaoBase::CountingDaoBase;
    HALVET_COUNTED(void, insertOrReplaceAttachmentDownloadTask, (const AttachmentDownloadTask& t), (t))
    HALVET_COUNTED(void, deleteAttachmentDownloadTaskByAttachmentId, (qint64 id), (id))
    HALVET_COUNTED(AttachmentDownloadTask, selectAttachmentDownloadTaskByAttachmentId, (qint64 id), (id))
    HALVET_COUNTED(QList<AttachmentDownloadTask>, selectAllAttachmentDownloadTasks, (), ())
};

// Local data items are counted like the rest, so a test can see when something reads or removes
// them by data type.
class CountingLocalDataItemDao : public CountingDaoBase<LocalDataItemDao>
{
public:
    using CountingDaoBase::CountingDaoBase;
    HALVET_COUNTED(qint64, nextLocalDataItemId, (), ())
    HALVET_COUNTED(void, insertOrReplaceLocalDataItem, (const LocalDataItem& i), (i))
    HALVET_COUNTED(LocalDataItem, selectLocalDataItemByLocalDataItemId, (qint64 id), (id))
    HALVET_COUNTED(
        QList<LocalDataItem>, selectLocalDataItemsByDataType, (LocalDataItemDataType t, qint32 l), (t, l))
    HALVET_COUNTED(void, deleteLocalDataItemByLocalDataItemId, (qint64 id), (id))
    HALVET_COUNTED(void, deleteLocalDataItemsByDataType, (LocalDataItemDataType t), (t))
};

// Server properties offer a single write and a single read, both counted.
class CountingServerPropertyDao : public CountingDaoBase<ServerPropertyDao>
{
public:
    using CountingDaoBase::CountingDaoBase;
    HALVET_COUNTED(void, insertOrReplaceServerProperty, (const ServerProperty& p), (p))
    HALVET_COUNTED(ServerProperty, selectServerPropertyByType, (const ServerPropertyType& t), (t))
};

#undef HALVET_COUNTED

// Owns the wrapped storage (as its child) and the decorators.
class CountingStorage : public Storage
{
public:
    // Each decorator wraps the pointer the wrapped storage returns for that DAO, so those objects
    // must live as long as the storage. m_counter is declared before the decorators, so it is
    // built before any of them stores its address.
    explicit CountingStorage(Storage* storage)
        : m_storage(storage)
        , m_userDao(storage->userDao(), &m_counter)
        , m_userPictureDao(storage->userPictureDao(), &m_counter)
        , m_roomDao(storage->roomDao(), &m_counter)
        , m_userToRoomRelationDao(storage->userToRoomRelationDao(), &m_counter)
        , m_textMessageDao(storage->textMessageDao(), &m_counter)
        , m_attachmentDao(storage->attachmentDao(), &m_counter)
        , m_attachmentUploadTaskDao(storage->attachmentUploadTaskDao(), &m_counter)
        , m_attachmentDownloadTaskDao(storage->attachmentDownloadTaskDao(), &m_counter)
        , m_localDataItemDao(storage->localDataItemDao(), &m_counter)
        , m_serverPropertyDao(storage->serverPropertyDao(), &m_counter)
    {
        // Makes the wrapped storage a QObject child; since the destructor deletes it explicitly
        // first, and a deleted child leaves its parent's list, the parent's own cleanup later
        // finds nothing to delete twice.
        storage->setParent(this);
        // Re-emits the wrapped storage's turnCommitted as this object's signal, so listeners
        // attached to the counting storage hear commits made through commitTurn().
        connect(storage, &Storage::turnCommitted, this, &Storage::turnCommitted);
    }
    // The wrapped storage goes first, while the decorators still exist.
    ~CountingStorage() override { delete m_storage; }

    // A reference, so tests can reset or arm the one counter all decorators share.
    CallCounter& counter() { return m_counter; }
    // Calls through the storage returned here go to its own DAOs and are not counted.
    Storage* wrapped() const { return m_storage; }

    // Each counted getter hands out the decorator member, so any code given this storage reaches
    // the real DAO only through the counter.
    UserDao* userDao() override { return &m_userDao; }
    UserPictureDao* userPictureDao() override { return &m_userPictureDao; }
    RoomDao* roomDao() override { return &m_roomDao; }
    UserToRoomRelationDao* userToRoomRelationDao() override { return &m_userToRoomRelationDao; }
    TextMessageDao* textMessageDao() override { return &m_textMessageDao; }
    AttachmentDao* attachmentDao() override { return &m_attachmentDao; }
    AttachmentUploadTaskDao* attachmentUploadTaskDao() override { return &m_attachmentUploadTaskDao; }
    AttachmentDownloadTaskDao* attachmentDownloadTaskDao() override { return &m_attachmentDownloadTaskDao; }
    LocalDataItemDao* localDataItemDao() override { return &m_localDataItemDao; }
    ServerPropertyDao* serverPropertyDao() override { return &m_serverPropertyDao; }
    // These three are forwarded uncounted; a commit's signal comes back through the connection
    // made in the constructor.
    UserSessionSnapshotDao* userSessionSnapshotDao() override { return m_storage->userSessionSnapshotDao(); }
    QString databaseFilePathName() override { return m_storage->databaseFilePathName(); }
    bool commitTurn() override { return m_storage->commitTurn(); }

private:
    // Owned: deleted in the destructor before the members are destroyed.
    Storage* m_storage;
    // Declared ahead of the decorators, so it is built before them and destroyed after them.
    CallCounter m_counter;
    CountingUserDao m_userDao;
    CountingUserPictureDao m_userPictureDao;
    CountingRoomDao m_roomDao;
    CountingUserToRoomRelationDao m_userToRoomRelationDao;
    CountingTextMessageDao m_textMessageDao;
    CountingAttachmentDao m_attachmentDao;
    CountingAttachmentUploadTaskDao m_attachmentUploadTaskDao;
    CountingAttachmentDownloadTaskDao m_attachmentDownloadTaskDao;
    CountingLocalDataItemDao m_localDataItemDao;
    CountingServerPropertyDao m_serverPropertyDao;
};

} // namespace storage_cache_test
