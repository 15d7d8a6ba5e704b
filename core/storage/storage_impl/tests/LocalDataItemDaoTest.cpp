// Local data items and the triggers that invalidate the storage cache's
// snapshot when any other table changes.
#include "LocalDataItemDao.h"
#include "LogCapture.h"
#include "RoomDao.h"
#include "StorageTestSupport.h"
#include "UserDao.h"

using namespace storage_test;

namespace {

const LocalDataItemDataType kSnapshot = LocalDataItemDataType::StorageCache;
const LocalDataItemDataType kReadTimes = LocalDataItemDataType::TextMessagesReadTimestamps;

// The ids keep the order of the list, so the comparisons below check the order the DAO returns as
// well as its contents.
QList<qint64> itemIdsOf(const QList<LocalDataItem>& items)
{
    QList<qint64> ids;
    for (const LocalDataItem& item : items) {
        ids.append(item.localDataItemId());
    }
    return ids;
}

} // namespace

class LocalDataItemDaoTest : public StorageFixture
{
protected:
    LocalDataItemDao* items() { return m_storage->localDataItemDao(); }

    // Sorting by name lets the result be compared with an expected list after sorting that list
    // the same way.
    QStringList triggerNames()
    {
        return queryTexts(
            QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'trigger' ORDER BY name"));
    }
    // A limit of -1 means no limit, as the cases below show.
    QList<qint64> snapshotIds() { return itemIdsOf(items()->selectLocalDataItemsByDataType(kSnapshot, -1)); }
};

TEST_F(LocalDataItemDaoTest, ItemsRoundTripAndAreSelectedByTypeInIdOrder)
{
    // The length is given explicitly so the zero bytes are kept, and the blob must round trip with
    // them.
    const QByteArray binary("\x00\xff\x00", 3);
    items()->insertOrReplaceLocalDataItem(LocalDataItem(5, kReadTimes, QByteArray("five")));
    items()->insertOrReplaceLocalDataItem(LocalDataItem(2, kReadTimes, binary));
    // An item with empty data must still read back equal to the stored item.
    items()->insertOrReplaceLocalDataItem(LocalDataItem(9, kReadTimes, QByteArray()));
    items()->insertOrReplaceLocalDataItem(
        LocalDataItem(7, LocalDataItemDataType::Undefined, QByteArray("u")));
    reopen();

    EXPECT_EQ(items()->selectLocalDataItemByLocalDataItemId(2), LocalDataItem(2, kReadTimes, binary));
    EXPECT_EQ(items()->selectLocalDataItemByLocalDataItemId(9), LocalDataItem(9, kReadTimes, QByteArray()));
    // A missing id gives a null item.
    EXPECT_TRUE(items()->selectLocalDataItemByLocalDataItemId(3).isNull());

    struct Case
    {
        const char* name;
        LocalDataItemDataType type;
        qint32 limit;
        QList<qint64> ids;
    };
    // Items of this type were inserted as 5, 2, 9, yet selection comes in id order: limit 1 gives
    // only 2, a limit of 10 gives all three, and limit 0 gives none.
    const std::vector<Case> cases = {
        { "no limit", kReadTimes, -1, { 2, 5, 9 } },
        { "limit 1 takes the smallest id", kReadTimes, 1, { 2 } },
        { "limit above the count", kReadTimes, 10, { 2, 5, 9 } },
        { "limit 0", kReadTimes, 0, {} },
        { "type without items", kSnapshot, -1, {} },
        { "other type", LocalDataItemDataType::Undefined, -1, { 7 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(itemIdsOf(items()->selectLocalDataItemsByDataType(c.type, c.limit)), c.ids);
    }

    // Storing under an existing id replaces that item's data.
    items()->insertOrReplaceLocalDataItem(LocalDataItem(5, kReadTimes, QByteArray("replaced")));
    EXPECT_EQ(items()->selectLocalDataItemByLocalDataItemId(5).data(), QByteArray("replaced"));
    items()->deleteLocalDataItemByLocalDataItemId(5);
    // Deleting by type removes the remaining ids 2 and 9 but leaves item 7, which has another
    // type.
    items()->deleteLocalDataItemsByDataType(kReadTimes);
    EXPECT_TRUE(items()->selectLocalDataItemsByDataType(kReadTimes, -1).isEmpty());
    EXPECT_EQ(itemIdsOf(items()->selectLocalDataItemsByDataType(LocalDataItemDataType::Undefined, -1)),
        QList<qint64> { 7 });
}

TEST_F(LocalDataItemDaoTest, SnapshotTriggersCoverEveryOtherTable)
{
    // No triggers exist until a snapshot item is stored.
    EXPECT_TRUE(triggerNames().isEmpty());
    items()->insertOrReplaceLocalDataItem(LocalDataItem(1, kSnapshot, QByteArray("snapshot")));
    // Storing it again keeps one set.
    items()->insertOrReplaceLocalDataItem(LocalDataItem(1, kSnapshot, QByteArray("snapshot")));

    QStringList expected;
    // There are 11 tables and 3 operations each, giving 33 names of the form
    // ON_<table>_ROW_<operation>. LOCAL_DATA_ITEM is not among the tables, so writing other items
    // never deletes the snapshot.
    for (const char* table : { "ATTACHMENT", "ATTACHMENT_DOWNLOAD_TASK", "ATTACHMENT_UPLOAD_TASK",
             "ID_COUNTER", "ROOM", "SERVER_PROPERTY", "TEXT_MESSAGE", "USER", "USER_PICTURE",
             "USER_SESSION_SNAPSHOT", "USER_TO_ROOM_RELATION" }) {
        for (const char* operation : { "DELETE", "INSERT", "UPDATE" }) {
            expected.append(
                QStringLiteral("ON_%1_ROW_%2").arg(QLatin1String(table), QLatin1String(operation)));
        }
    }
    // This must match the ORDER BY name of triggerNames. All names are upper-case ASCII, so both
    // orders agree.
    expected.sort();
    EXPECT_EQ(triggerNames(), expected);
    // Each trigger runs after its row change and deletes every item with DATA_TYPE 2. The full
    // text is checked for one trigger only.
    EXPECT_EQ(queryTexts(QStringLiteral("SELECT sql FROM sqlite_schema WHERE name = 'ON_USER_ROW_UPDATE'")),
        QStringList {
            QStringLiteral("CREATE TRIGGER ON_USER_ROW_UPDATE AFTER UPDATE ON USER BEGIN DELETE FROM "
                           "LOCAL_DATA_ITEM WHERE DATA_TYPE = 2;END") });

    // Triggers and snapshot are committed with the turn.
    reopen();
    // That is 11 tables times 3 operations, and the count is kept across the reopen.
    EXPECT_EQ(triggerNames().size(), 33);
    EXPECT_EQ(snapshotIds(), QList<qint64> { 1 });
}

TEST_F(LocalDataItemDaoTest, FirstChangeOfAnotherTableDeletesTheSnapshot)
{
    addUsersAndRooms(1, 1);
    // The setup writes are committed first so they cannot count as the change under test.
    endTurn();

    struct Case
    {
        const char* name;
        std::function<void()> change;
        bool deletesSnapshot;
    };
    // The delete that matches no row fires no row trigger. Read-time items live in
    // LOCAL_DATA_ITEM, which has no trigger, and a read writes nothing. The room-delete case
    // deletes room 1 while the no-match case uses id 77, so the order of cases matters.
    const std::vector<Case> cases = {
        { "update of a user", [&] { m_storage->userDao()->insertOrReplaceUser(plainUser(1)); }, true },
        { "insert of a user", [&] { m_storage->userDao()->insertOrReplaceUser(plainUser(2)); }, true },
        { "delete of a room", [&] { m_storage->roomDao()->deleteRoomByRoomId(1); }, true },
        { "id allocation", [&] { m_storage->roomDao()->nextRoomId(); }, true },
        { "delete that matches no row", [&] { m_storage->roomDao()->deleteRoomByRoomId(77); }, false },
        { "read-time item",
            [&] { items()->insertOrReplaceLocalDataItem(LocalDataItem(50, kReadTimes, QByteArray("t"))); },
            false },
        { "read", [&] { m_storage->userDao()->selectUserByUserId(1); }, false },
    };
    // The snapshot is stored again before each case because an earlier case may have deleted it.
    // It is committed before the change so only the change can remove it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        items()->insertOrReplaceLocalDataItem(LocalDataItem(10, kSnapshot, QByteArray("s")));
        endTurn();
        c.change();
        endTurn();
        EXPECT_EQ(snapshotIds().isEmpty(), c.deletesSnapshot);
    }
}

TEST_F(LocalDataItemDaoTest, DeletingSnapshotsByTypeDropsTheTriggersButDeletingByIdDoesNot)
{
    items()->insertOrReplaceLocalDataItem(LocalDataItem(1, kSnapshot, QByteArray("s")));
    // Deleting the snapshot by id leaves all 33 triggers in place.
    items()->deleteLocalDataItemByLocalDataItemId(1);
    EXPECT_EQ(triggerNames().size(), 33);
    // The remaining triggers still fire, deleting nothing further.
    m_storage->userDao()->insertOrReplaceUser(plainUser(1));

    items()->insertOrReplaceLocalDataItem(LocalDataItem(2, kSnapshot, QByteArray("s")));
    // Deleting by the snapshot type drops the triggers along with the items.
    items()->deleteLocalDataItemsByDataType(kSnapshot);
    EXPECT_TRUE(triggerNames().isEmpty());
    EXPECT_TRUE(snapshotIds().isEmpty());

    // Without triggers a new snapshot outlives later writes.
    items()->insertOrReplaceLocalDataItem(LocalDataItem(3, kSnapshot, QByteArray("s")));
    // The snapshot insert just before recreated the triggers, and deleting another type leaves
    // them alone.
    items()->deleteLocalDataItemsByDataType(kReadTimes);
    EXPECT_EQ(triggerNames().size(), 33);
    items()->deleteLocalDataItemsByDataType(kSnapshot);
    // This user write runs with no triggers, so it cannot delete anything.
    m_storage->userDao()->insertOrReplaceUser(plainUser(2));
    items()->insertOrReplaceLocalDataItem(LocalDataItem(4, kReadTimes, QByteArray("t")));
    reopen();
    // Dropping the triggers was committed; reopening does not bring them back, and item 4 of the
    // other type survives.
    EXPECT_TRUE(triggerNames().isEmpty());
    EXPECT_EQ(itemIdsOf(items()->selectLocalDataItemsByDataType(kReadTimes, -1)), QList<qint64> { 4 });
}

TEST_F(LocalDataItemDaoTest, UnknownDataTypeReadsAsUndefinedWithALogLine)
{
    items()->insertOrReplaceLocalDataItem(LocalDataItem(1, kReadTimes, QByteArray("t")));
    // Raw SQL stores a data type that no enum member matches.
    m_storage->database()->exec("UPDATE LOCAL_DATA_ITEM SET DATA_TYPE = 9");
    LogCapture log;
    // An unknown type reads as Undefined and logs the raw value once, at critical level.
    EXPECT_EQ(items()->selectLocalDataItemByLocalDataItemId(1).dataType(), LocalDataItemDataType::Undefined);
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { QStringLiteral("Unexpected value: 9") });
}
