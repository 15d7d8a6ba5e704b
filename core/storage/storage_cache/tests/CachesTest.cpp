// The caches of users, rooms, pictures, relations, tasks, local data items
// and server properties: what reaches the database and what memory answers.
#include "StorageCacheFixture.h"
#include "impl/SmallCaches.h"
#include "impl/UserToRoomRelationCache.h"

using namespace storage_cache_test;

namespace {

class CachesTest : public StorageCacheFixture
{
};

TEST_F(CachesTest, UsersLoadOnceThenMemoryAnswersEveryRead)
{
    // Three users plus an administrator named Admin with id 4, written straight to the database.
    addUsersAndRooms(3, 0);
    database().userDao()->insertOrReplaceUser(user(4, QStringLiteral("Admin"), true));
    counter().reset();
    EXPECT_EQ(m_cache->toString().left(12), QStringLiteral("StorageCache"));
    UserDao* users = cache().userDao();
    // Getting the DAO loads nothing, so the count stays 0 until a read.
    EXPECT_TRUE(m_cache->toString().contains(QStringLiteral("UserCache[0]")));
    EXPECT_EQ(users->selectUserByUserId(2).userName(), QStringLiteral("u2"));
    // One read loaded all four users.
    EXPECT_TRUE(m_cache->toString().contains(QStringLiteral("UserCache[4]")));
    EXPECT_TRUE(users->selectUserByUserId(9).isNull());
    EXPECT_EQ(users->selectUserByUserName(QStringLiteral("Admin")).userId(), 4);
    // Exact names are case-sensitive, while the normalised lookup below finds Admin by admin.
    EXPECT_TRUE(users->selectUserByUserName(QStringLiteral("admin")).isNull());
    EXPECT_EQ(users->selectUserByNormalizedUserName(QStringLiteral("admin")).userId(), 4);
    EXPECT_EQ(users->selectUsersByIsAdmin(true).userIds().toList(), QList<qint64>({ 4 }));
    EXPECT_EQ(users->selectAllUsers().size(), 4);
    // Every read since the reset was answered from the single table load.
    EXPECT_EQ(counter().all(), (QHash<QString, int> { { QStringLiteral("selectAllUsers"), 1 } }));

    // A rename drops the old name; writes go through, reads stay in memory.
    users->insertOrReplaceUser(user(4, QStringLiteral("Root"), true));
    // The rename drops the old exact name and its normalised form.
    EXPECT_TRUE(users->selectUserByUserName(QStringLiteral("Admin")).isNull());
    EXPECT_EQ(users->selectUserByUserName(QStringLiteral("Root")).userId(), 4);
    EXPECT_EQ(users->selectUserByNormalizedUserName(QStringLiteral("root")).userId(), 4);
    EXPECT_TRUE(users->selectUserByNormalizedUserName(QStringLiteral("admin")).isNull());
    EXPECT_EQ(users->selectUsersByIsAdmin(true).userIds().toList(), QList<qint64>({ 4 }));
    // The administrator set holds the updated record, not the one that was loaded.
    EXPECT_EQ(users->selectUsersByIsAdmin(true).userByUserId(4).userName(), QStringLiteral("Root"));
    // Administrators come and go with their flag and their record.
    users->insertOrReplaceUser(user(2, QStringLiteral("u2"), true));
    EXPECT_EQ(users->selectUsersByIsAdmin(true).userIds().toList(), QList<qint64>({ 2, 4 }));
    // Clearing the flag takes user 2 out of the administrators again. The false query walks all
    // users.
    users->insertOrReplaceUser(user(2, QStringLiteral("u2"), false));
    EXPECT_EQ(users->selectUsersByIsAdmin(true).userIds().toList(), QList<qint64>({ 4 }));
    EXPECT_EQ(users->selectUsersByIsAdmin(false).userIds().toList(), QList<qint64>({ 1, 2, 3 }));
    users->deleteUserByUserId(4);
    // Id 77 is unknown, so the delete changes nothing in memory.
    users->deleteUserByUserId(77);
    EXPECT_TRUE(users->selectUsersByIsAdmin(true).isEmpty());
    EXPECT_TRUE(users->selectUserByUserName(QStringLiteral("Root")).isNull());
    EXPECT_TRUE(users->selectUserByNormalizedUserName(QStringLiteral("root")).isNull());
    EXPECT_EQ(users->selectAllUsers().userIds().toList(), QList<qint64>({ 1, 2, 3 }));
    // No write caused a reload.
    EXPECT_EQ(counter().calls(QStringLiteral("selectAllUsers")), 1);
    // After the writes, the database agrees with memory.
    EXPECT_EQ(database().userDao()->selectAllUsers().userIds().toList(), QList<qint64>({ 1, 2, 3 }));
}

// Names told apart by letter case only come from tables written before the
// normalised form was enforced: the lowest id answers, and the next one once
// it is gone. The index follows renames without a reload.
TEST_F(CachesTest, TheNormalisedNameIndexAnswersTwinsByLowestIdAndFollowsRenames)
{
    // Three names with one normalised form, written straight to the database.
    database().userDao()->insertOrReplaceUser(user(7, QStringLiteral("Carl")));
    database().userDao()->insertOrReplaceUser(user(5, QStringLiteral("CARL")));
    database().userDao()->insertOrReplaceUser(user(9, QStringLiteral("carl")));
    UserDao* users = cache().userDao();
    counter().reset();
    for (UserDao* dao : { users, database().userDao() }) {
        // Cache and database both pick the lowest id, 5. The argument is matched as given, so Carl
        // finds nothing.
        EXPECT_EQ(dao->selectUserByNormalizedUserName(QStringLiteral("carl")).userId(), 5);
        EXPECT_TRUE(dao->selectUserByNormalizedUserName(QStringLiteral("Carl")).isNull());
    }
    users->deleteUserByUserId(5);
    // With 5 gone, 7 is the lowest left.
    EXPECT_EQ(users->selectUserByNormalizedUserName(QStringLiteral("carl")).userId(), 7);
    users->insertOrReplaceUser(user(7, QStringLiteral("Karl")));
    // Renaming 7 to Karl moves it to karl and leaves 9 alone under carl.
    EXPECT_EQ(users->selectUserByNormalizedUserName(QStringLiteral("carl")).userId(), 9);
    EXPECT_EQ(users->selectUserByNormalizedUserName(QStringLiteral("karl")).userId(), 7);
    EXPECT_EQ(users->selectUserByUserName(QStringLiteral("carl")).userId(), 9);
    for (const QString& name : { QStringLiteral("carl"), QStringLiteral("karl") }) {
        EXPECT_EQ(users->selectUserByNormalizedUserName(name).userId(),
            database().userDao()->selectUserByNormalizedUserName(name).userId());
    }
    // One load in all, and no normalised lookup reached the DAO.
    EXPECT_EQ(counter().calls(QStringLiteral("selectAllUsers")), 1);
    EXPECT_EQ(counter().calls(QStringLiteral("selectUserByNormalizedUserName")), 0);
}

TEST_F(CachesTest, FailedWritesAndLoadsLeaveMemoryAsItWas)
{
    addUsersAndRooms(2, 1);
    UserDao* users = cache().userDao();
    // A failed load leaves the cache unloaded: the next call reads again.
    counter().failNext(QStringLiteral("selectAllUsers"));
    // The first load throws. The second call reads the table again and succeeds, making two loads.
    EXPECT_THROW(users->selectUserByUserId(1), DataLayerException);
    EXPECT_EQ(users->selectUserByUserId(1).userName(), QStringLiteral("u1"));
    EXPECT_EQ(counter().calls(QStringLiteral("selectAllUsers")), 2);
    // A name taken by another user fails in the database, before memory.
    EXPECT_THROW(users->insertOrReplaceUser(user(3, QStringLiteral("u1"))), DataLayerException);
    EXPECT_TRUE(users->selectUserByUserId(3).isNull());
    EXPECT_EQ(users->selectUserByUserName(QStringLiteral("u1")).userId(), 1);

    RoomDao* rooms = cache().roomDao();
    // The failed room write leaves the loaded rooms unchanged.
    counter().failNext(QStringLiteral("insertOrReplaceRoom"));
    EXPECT_THROW(rooms->insertOrReplaceRoom(room(2)), DataLayerException);
    EXPECT_EQ(rooms->selectAllRooms().roomIds().toList(), QList<qint64>({ 1 }));
}

TEST_F(CachesTest, AFailedCommitLeavesNothingOfItsTurnInMemory)
{
    addUsersAndRooms(2, 1);
    // Committed first, so the setup rows are not part of the failing turn.
    ASSERT_TRUE(cache().commitTurn());
    QList<bool> heard;
    // Records each turnCommitted result in order.
    QObject::connect(&cache(), &Storage::turnCommitted, [&](bool succeeded) { heard.append(succeeded); });
    // Loaded into memory before the turn that fails.
    ASSERT_EQ(cache().userDao()->selectAllUsers().userIds().toList(), QList<qint64>({ 1, 2 }));
    ASSERT_EQ(cache().roomDao()->selectAllRooms().roomIds().toList(), QList<qint64>({ 1 }));

    LogCapture log;
    cache().userDao()->insertOrReplaceUser(user(3));
    cache().roomDao()->insertOrReplaceRoom(room(2));
    // The relation to a user who does not exist fails only at the commit.
    storageImpl().database()->exec("PRAGMA defer_foreign_keys = ON");
    cache().userToRoomRelationDao()->insertOrReplaceUserToRoomRelation(relation(99, 2));
    EXPECT_FALSE(cache().commitTurn());
    EXPECT_EQ(heard, QList<bool>({ false }));

    // Everything written in the failed turn is gone from memory: user 3, room 2 and the relation.
    EXPECT_TRUE(cache().userDao()->selectUserByUserId(3).isNull());
    EXPECT_EQ(cache().userDao()->selectAllUsers().userIds().toList(), QList<qint64>({ 1, 2 }));
    EXPECT_EQ(cache().roomDao()->selectAllRooms().roomIds().toList(), QList<qint64>({ 1 }));
    EXPECT_TRUE(cache().userToRoomRelationDao()->selectUserToRoomRelationsByRoomId(2).isEmpty());

    // The next turn writes as if nothing happened.
    cache().userDao()->insertOrReplaceUser(user(3));
    // The next turn commits, and its row reaches the database.
    EXPECT_TRUE(cache().commitTurn());
    EXPECT_EQ(heard, QList<bool>({ false, true }));
    EXPECT_EQ(database().userDao()->selectUserByUserId(3).userName(), QStringLiteral("u3"));
}

TEST_F(CachesTest, RoomsAndPictures)
{
    RoomDao* rooms = cache().roomDao();
    EXPECT_TRUE(m_cache->toString().contains(QStringLiteral("RoomCache[]")));
    // The very first call is a write: it writes, then loads the table once.
    rooms->insertOrReplaceRoom(room(5));
    EXPECT_EQ(rooms->selectAllRooms().size(), 1);
    EXPECT_TRUE(rooms->selectRoomByRoomId(6).isNull());
    rooms->insertOrReplaceRoom(room(5, QStringLiteral("renamed")));
    EXPECT_EQ(rooms->selectRoomByRoomId(5).roomName(), QStringLiteral("renamed"));
    // After the rename, memory holds one room.
    EXPECT_TRUE(m_cache->toString().contains(QStringLiteral("RoomCache[m_roomSetPtr->size()=1]")));
    rooms->deleteRoomByRoomId(5);
    EXPECT_TRUE(rooms->selectAllRooms().isEmpty());
    // Neither the writes nor the delete caused a reload.
    EXPECT_EQ(counter().calls(QStringLiteral("selectAllRooms")), 1);

    // Pictures are forwarded every time.
    database().userDao()->insertOrReplaceUser(user(1));
    UserPictureDao* pictures = cache().userPictureDao();
    EXPECT_EQ(pictures->selectUserPictureCount(), 0);
    EXPECT_EQ(pictures->selectUserPictureCount(), 0);
    // Two reads make two DAO calls, because nothing is kept.
    EXPECT_EQ(counter().calls(QStringLiteral("selectUserPictureCount")), 2);
    EXPECT_TRUE(m_cache->toString().contains(QStringLiteral("UserPictureCache[0]")));
}

TEST_F(CachesTest, RelationsAnswerFromMemoryAndShareRooms)
{
    addUsersAndRooms(4, 11);
    join(1, 10);
    join(2, 10);
    join(3, 11);
    counter().reset();
    UserToRoomRelationDao* relations = cache().userToRoomRelationDao();
    // User 1 shares room 10 with user 2 and is counted itself.
    EXPECT_EQ(relations->selectUserIdsSharingRoomsWithUser(1), QList<qint64>({ 1, 2 }));
    // No rooms asked, so no relations are returned.
    EXPECT_EQ(relations->selectUserToRoomRelationsByRoomIds({}).size(), 0);
    EXPECT_EQ(relations->selectUserToRoomRelationsByRoomId(10).userIds().toList(), QList<qint64>({ 1, 2 }));
    EXPECT_EQ(relations->selectUserToRoomRelationsByUserId(3).roomIds().toList(), QList<qint64>({ 11 }));
    EXPECT_FALSE(relations->selectUserToRoomRelation(2, 10).isNull());
    EXPECT_TRUE(relations->selectUserToRoomRelation(2, 11).isNull());
    // All these reads came from a single table load.
    EXPECT_EQ(
        counter().all(), (QHash<QString, int> { { QStringLiteral("selectAllUserToRoomRelations"), 1 } }));

    relations->insertOrReplaceUserToRoomRelation(relation(3, 10));
    // The insert cleared the memo, so user 3 now appears.
    EXPECT_EQ(relations->selectUserIdsSharingRoomsWithUser(1), QList<qint64>({ 1, 2, 3 }));
    relations->deleteUserToRoomRelation(3, 11);
    EXPECT_TRUE(relations->selectUserToRoomRelationsByRoomId(11).isEmpty());
    EXPECT_EQ(counter().calls(QStringLiteral("selectAllUserToRoomRelations")), 1);

    // Kept on purpose: a user in no room shares rooms with nobody here,
    // while the database answers with the user alone.
    EXPECT_EQ(relations->selectUserIdsSharingRoomsWithUser(4), QList<qint64>());
    // The database answers with user 4 alone, while the cache keeps its empty list.
    EXPECT_EQ(database().userToRoomRelationDao()->selectUserIdsSharingRoomsWithUser(4), QList<qint64>({ 4 }));
}

TEST_F(CachesTest, TaskCachesReadTheTableOnce)
{
    addUsersAndRooms(1, 1);
    database().textMessageDao()->insertTextMessage(message(1, 1, 1));
    for (qint64 id = 1; id <= 3; ++id) {
        database().attachmentDao()->insertAttachment(attachment(id, 1, 1));
    }
    counter().reset();
    AttachmentDownloadTaskDao* downloads = cache().attachmentDownloadTaskDao();
    EXPECT_TRUE(m_cache->toString().contains(QStringLiteral("AttachmentDownloadTaskCache[0]")));
    // There is no task for attachment 1, and the null task still reports Active as its state.
    const AttachmentDownloadTask none = downloads->selectAttachmentDownloadTaskByAttachmentId(1);
    EXPECT_TRUE(none.isNull());
    EXPECT_EQ(none.state(), AttachmentDownloadTaskState::Active);
    downloads->insertOrReplaceAttachmentDownloadTask(
        AttachmentDownloadTask(1, QStringLiteral("a"), AttachmentDownloadTaskState::Active));
    downloads->insertOrReplaceAttachmentDownloadTask(
        AttachmentDownloadTask(2, QStringLiteral("b"), AttachmentDownloadTaskState::Paused));
    downloads->deleteAttachmentDownloadTaskByAttachmentId(1);
    // Only task 2 is left after deleting task 1.
    const QList<AttachmentDownloadTask> left = downloads->selectAllAttachmentDownloadTasks();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().attachmentId(), 2);
    // One table load, and no per-id read reached the DAO.
    EXPECT_EQ(counter().calls(QStringLiteral("selectAllAttachmentDownloadTasks")), 1);
    EXPECT_EQ(counter().calls(QStringLiteral("selectAttachmentDownloadTaskByAttachmentId")), 0);

    // A failed first load leaves no empty map behind that would answer
    // "no task" from memory.
    database().attachmentUploadTaskDao()->insertOrReplaceAttachmentUploadTask(
        AttachmentUploadTask(3, QStringLiteral("c"), AttachmentUploadTaskState::Active));
    AttachmentUploadTaskDao* uploads = cache().attachmentUploadTaskDao();
    counter().failNext(QStringLiteral("selectAllAttachmentUploadTasks"));
    // The failed load throws. The retry loads again and finds task 3.
    EXPECT_THROW(uploads->selectAttachmentUploadTaskByAttachmentId(3), DataLayerException);
    EXPECT_FALSE(uploads->selectAttachmentUploadTaskByAttachmentId(3).isNull());

    // clearCache drops the loaded tasks, so the next read loads again: two loads in all.
    m_cache->clearCache();
    downloads->selectAllAttachmentDownloadTasks();
    EXPECT_EQ(counter().calls(QStringLiteral("selectAllAttachmentDownloadTasks")), 2);
}

TEST_F(CachesTest, ServerPropertiesUntilTheNextWriteAndLocalItemsNever)
{
    ServerPropertyDao* properties = cache().serverPropertyDao();
    const ServerPropertyType first = ServerPropertyType::BasicGlobalPermissions;
    // A property of another type than first, whose type is taken from the record itself.
    const ServerProperty written = ServerProperty::fromHalvetServerId(QByteArray(16, 'i'));
    const ServerPropertyType second = written.type();
    EXPECT_TRUE(properties->selectServerPropertyByType(first).isNull());
    EXPECT_TRUE(properties->selectServerPropertyByType(first).isNull());
    // The missing first property is remembered, so two reads make one DAO call.
    EXPECT_EQ(counter().calls(QStringLiteral("selectServerPropertyByType")), 1);
    EXPECT_TRUE(m_cache->toString().contains(QStringLiteral("ServerPropertyCache[m_hash.size()=1]")));
    properties->insertOrReplaceServerProperty(written);
    EXPECT_TRUE(properties->selectServerPropertyByType(first).isNull());
    EXPECT_EQ(properties->selectServerPropertyByType(second).data(), written.data());
    // The write dropped what was kept. The first type is read again and the second read once,
    // three calls in all.
    EXPECT_EQ(counter().calls(QStringLiteral("selectServerPropertyByType")), 3);

    LocalDataItemDao* items = cache().localDataItemDao();
    items->selectLocalDataItemByLocalDataItemId(1);
    items->selectLocalDataItemByLocalDataItemId(1);
    // Local data items are never kept: two reads make two calls.
    EXPECT_EQ(counter().calls(QStringLiteral("selectLocalDataItemByLocalDataItemId")), 2);
    EXPECT_TRUE(m_cache->toString().contains(QStringLiteral("LocalDataItemCache[Empty]")));
    // The session snapshot DAO is handed out unwrapped, as the same pointer the database gives.
    EXPECT_EQ(cache().userSessionSnapshotDao(), database().userSessionSnapshotDao());
    EXPECT_EQ(cache().databaseFilePathName(), m_path);
}

TEST_F(CachesTest, ConstructionReadsNothingButTheSnapshot)
{
    // A new database has no snapshot: nothing to delete either.
    EXPECT_EQ(
        counter().all(), (QHash<QString, int> { { QStringLiteral("selectLocalDataItemsByDataType"), 1 } }));
    // Construction read items by data type once. After the restart, the counts show that read plus
    // one delete by data type.
    restart();
    EXPECT_EQ(counter().all(),
        (QHash<QString, int> { { QStringLiteral("selectLocalDataItemsByDataType"), 1 },
            { QStringLiteral("deleteLocalDataItemsByDataType"), 1 } }));
    // Beyond the snapshot read, nothing was loaded, so every member reports itself unloaded or
    // empty.
    EXPECT_EQ(m_cache->toString(),
        QStringLiteral(
            "StorageCacheImpl[UserCache[0], UserPictureCache[0], RoomCache[], UserToRoomRelationCache[], "
            "TextMessageCache[m_textMessageHash.size()=0, m_textMessageIdToLastModifiedCache.size()=0, "
            "m_unreadTextMessagesSummaryCache.size()=0, m_textMessageSummaryChecksumCache.size()=0, "
            "m_userIdsByRoomIdCache.size()=0, m_discussionChartCache.size()=0, "
            "m_issueChartCache.size()=0], AttachmentCache[m_attachmentHash=AttachmentHash[m_hash.size()=0, "
            "m_textMessageIdToAttachmentIdsMap.size()=0], m_attachmentIdToLastModifiedCache.size()=0, "
            "m_attachmentSummaryChecksumCache.size()=0], AttachmentUploadTaskCache[0], "
            "AttachmentDownloadTaskCache[0], LocalDataItemCache[Empty], "
            "ServerPropertyCache[m_hash.size()=0]]"));
}

} // namespace
