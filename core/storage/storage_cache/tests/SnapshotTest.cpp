// The snapshot of the text-message indexes kept across a restart: its byte
// form, when it is loaded, and every way it can fail to load.
#include "StorageCacheFixture.h"
#include "impl/StorageCacheUtil.h"
#include "impl/TextMessageCache.h"
#include "serialization/ArgList.h"

#include <QCryptographicHash>

using namespace storage_cache_test;
using storage_cache_impl::StorageCacheImpl;
using storage_cache_impl::StorageCacheUtil;

namespace {

// The line logged after the specific reason each time a start refuses a snapshot; the restart
// cases expect it last.
const QString kLoadFailure = QStringLiteral("Can't deserialize StorageCacheImpl, app start may slow down");

// Users 1..3 in room 1; messages 1..3 in room 1 by users 1..3.
class SnapshotTest : public StorageCacheFixture
{
protected:
    void SetUp() override
    {
        StorageCacheFixture::SetUp();
        // Room 2 exists only so that the "a write to another table" case can write it again
        // between runs.
        addUsersAndRooms(3, 2);
        for (qint64 id = 1; id <= 3; ++id) {
            join(id, 1);
            // Message 3 is a comment under message 1, so room 1's discussion chart has one
            // discussion to carry.
            database().textMessageDao()->insertTextMessage(message(id, id, 1, id == 3 ? 1 : 0));
        }
    }

    // Reads through the cache, unlike database(), which goes past it.
    TextMessageDao& messages() { return *cache().textMessageDao(); }
    // The snapshot items of the database, seen through the wrapped storage.
    QList<LocalDataItem> snapshotItems()
    {
        return database().localDataItemDao()->selectLocalDataItemsByDataType(
            LocalDataItemDataType::StorageCache, -1);
    }
    void loadThreeIndexes()
    {
        // Fills the unread summaries of users 1 and 2, room 1's discussion chart and two checksums
        // of room 1; these are what the snapshot then carries.
        messages().unreadTextMessagesSummary(1);
        messages().unreadTextMessagesSummary(2);
        messages().discussionChart(1);
        messages().textMessageSummaryChecksum(1, 50);
        messages().textMessageSummaryChecksum(1, 100);
    }
    // Replaces the saved item's data (the snapshot triggers stay armed, as
    // the local data item table does not fire them).
    void replaceSnapshotData(const QByteArray& data)
    {
        // Exactly one item must exist, because its id is reused below so that the replacement does
        // not add a second item.
        const QList<LocalDataItem> items = snapshotItems();
        ASSERT_EQ(items.size(), 1);
        database().localDataItemDao()->insertOrReplaceLocalDataItem(
            LocalDataItem(items.first().localDataItemId(), LocalDataItemDataType::StorageCache, data));
    }
    // Builds the same three-part shape as a real snapshot: version, content, checksum. Tests then
    // set each part to what they need.
    static QByteArray envelope(qint16 version, const QByteArray& content, const QByteArray& checksum)
    {
        ArgList args;
        args.append(version);
        args.append(content);
        args.append(checksum);
        return args.toByteArray();
    }
    static QByteArray sha1(const QByteArray& bytes)
    {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
    }
};

TEST_F(SnapshotTest, EnvelopeLayout)
{
    // The cache is freshly opened, so its indexes are empty. The content below is 15 bytes, so the
    // whole snapshot is 48.
    const QByteArray empty = m_cache->toByteArray();
    const QByteArray content = QByteArray::fromHex("180000000018000000001800000000");
    // 33 is the 8-byte head, the 5-byte field before the checksum, and the 20-byte SHA-1.
    ASSERT_EQ(empty.size(), content.size() + 33);
    EXPECT_EQ(empty.left(8),
        QByteArray::fromHex("0401001"
                            "80f000000"));
    EXPECT_EQ(empty.mid(8, content.size()), content);
    EXPECT_EQ(empty.mid(8 + content.size(), 5), QByteArray::fromHex("1814000000"));
    // The checksum covers the content alone, not the version before it.
    EXPECT_EQ(empty.right(20), sha1(content));

    StorageCacheImpl* other = m_cache.get();
    // The bytes are loaded back into the very cache that wrote them; an empty snapshot must load.
    EXPECT_TRUE(other->fromByteArray(empty));
}

TEST_F(SnapshotTest, CleanRestartLoadsSilentlyAndLeavesNoItem)
{
    loadThreeIndexes();
    // Its size is compared after the restart: the reloaded cache must serialise to the same
    // length.
    const QByteArray saved = m_cache->toByteArray();
    const UnreadTextMessagesSummary before = messages().unreadTextMessagesSummary(2);
    LogCapture log;
    restart();
    EXPECT_TRUE(log.texts(QtCriticalMsg).isEmpty());
    // Loading removes the item, so a snapshot is never read at two starts.
    EXPECT_TRUE(snapshotItems().isEmpty());
    // The three indexes came back: no database read answers them.
    counter().reset();
    EXPECT_EQ(messages().unreadTextMessagesSummary(2), before);
    EXPECT_EQ(messages().discussionChart(1), database().textMessageDao()->discussionChart(1));
    EXPECT_EQ(messages().textMessageSummaryChecksum(1, 100),
        database().textMessageDao()->textMessageSummaryChecksum(1, 100));
    EXPECT_EQ(counter().calls(QStringLiteral("unreadTextMessagesSummary")), 0);
    EXPECT_EQ(counter().calls(QStringLiteral("discussionChart")), 0);
    EXPECT_EQ(counter().calls(QStringLiteral("textMessageIdToLastModifiedMap")), 0);
    EXPECT_EQ(m_cache->toByteArray().size(), saved.size());
}

// Every start after a save, by what happened in between.
TEST_F(SnapshotTest, RestartTable)
{
    struct Case
    {
        const char* name;
        std::function<void()> between;
        QStringList lines;
    };
    // The text-message cache's own bytes, with indexes loaded. The damaged envelopes below are
    // built from them.
    const QByteArray goodContent = [this] {
        loadThreeIndexes();
        return static_cast<storage_cache_impl::TextMessageCache*>(cache().textMessageDao())->toByteArray();
    }();
    const QList<Case> cases {
        { "nothing", [] {}, {} },
        { "a write to another table",
            [&] { database().roomDao()->insertOrReplaceRoom(room(2, QStringLiteral("x"))); }, {} },
        { "a relation write", [&] { database().userToRoomRelationDao()->deleteUserToRoomRelation(3, 1); },
            {} },
        { "version 2", [&] { replaceSnapshotData(envelope(2, goodContent, sha1(goodContent))); },
            { QStringLiteral("Wrong serialization version: 2 ,  1 expected"), kLoadFailure } },
        { "altered content",
            [&] {
                QByteArray altered = goodContent;
                // Flips the lowest bit of the last byte but keeps the checksum of the original, so
                // only the checksum test can refuse it.
                altered[altered.size() - 1] = char(altered.at(altered.size() - 1) ^ 1);
                replaceSnapshotData(envelope(1, altered, sha1(goodContent)));
            },
            { QStringLiteral("Checksum mismatch"), kLoadFailure } },
        { "no ArgList", [&] { replaceSnapshotData(QByteArray("\x63garbage")); },
            { QStringLiteral("Cannot create ArgList from QByteArray"), kLoadFailure } },
        { "truncated", [&] { replaceSnapshotData(envelope(1, goodContent, sha1(goodContent)).left(3)); },
            { QStringLiteral("Cannot read QByteArray by index 1"), kLoadFailure } },
        { "content whose first piece is an empty item",
            [&] {
                // A well-formed envelope with a matching checksum whose first piece holds one
                // empty item. Only the generic failure line is logged for it.
                ArgList content;
                content.append(QByteArray());
                ArgList pieces;
                pieces.append(content.toByteArray());
                pieces.append(QByteArray());
                pieces.append(QByteArray());
                replaceSnapshotData(envelope(1, pieces.toByteArray(), sha1(pieces.toByteArray())));
            },
            { kLoadFailure } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadThreeIndexes();
        // Destroying the cache saves the snapshot.
        m_cache.reset(); // saves
        {
            // The database is reopened with no cache over it, so between() writes straight to the
            // file the next start reads.
            auto raw = storage_test::openStorageOnTemplateCopy(m_path);
            m_counting = new CountingStorage(raw.release());
            // Between the runs, with no cache over the database.
            c.between();
            LogCapture log;
            // The cache takes over m_counting and loads the snapshot in its constructor; the log
            // captures only that load.
            m_cache = std::make_unique<StorageCacheImpl>(m_counting);
            QStringList lines = log.texts(QtCriticalMsg);
            for (QString& line : lines) {
                // Quotes are stripped, so the expected lines can be written without the quoting
                // the logged strings carry.
                line.remove(QLatin1Char('"'));
            }
            EXPECT_EQ(lines, c.lines);
        }
        EXPECT_TRUE(snapshotItems().isEmpty());
        if (!c.lines.isEmpty()) {
            // A refused snapshot leaves the cache byte for byte as a fresh cache over an empty
            // copy: nothing is half loaded.
            EXPECT_EQ(m_cache->toByteArray(),
                StorageCacheImpl(new CountingStorage(storage_test::openStorageOnTemplateCopy(
                                     m_dir.filePath(QStringLiteral("empty.db")))
                                                         .release()))
                    .toByteArray());
        }
        // Whatever was loaded, the indexes answer as the database does.
        for (qint64 userId = 1; userId <= 3; ++userId) {
            EXPECT_EQ(messages().unreadTextMessagesSummary(userId),
                database().textMessageDao()->unreadTextMessagesSummary(userId));
        }
        EXPECT_EQ(messages().discussionChart(1), database().textMessageDao()->discussionChart(1));
        // Restores the relation that "a relation write" deletes, and clears the cache, so the next
        // case starts from the same rows with nothing held.
        database().userToRoomRelationDao()->insertOrReplaceUserToRoomRelation(relation(3, 1));
        m_cache->clearCache();
    }
}

TEST_F(SnapshotTest, OnlyTheNewestItemLoadsAndEveryItemGoes)
{
    m_cache->saveCacheSnapshot();
    // A second save replaces the item instead of adding one.
    m_cache->saveCacheSnapshot();
    EXPECT_EQ(snapshotItems().size(), 1);
    loadThreeIndexes();
    m_cache.reset();
    // An older, broken item beside the newest one: never looked at.
    auto raw = storage_test::openStorageOnTemplateCopy(m_path);
    // A broken item beside the saved one. A parse of it would log a critical line, which the check
    // below rules out.
    raw->localDataItemDao()->insertOrReplaceLocalDataItem(
        LocalDataItem(0, LocalDataItemDataType::StorageCache, QByteArray("broken")));
    m_counting = new CountingStorage(raw.release());
    LogCapture log;
    m_cache = std::make_unique<StorageCacheImpl>(m_counting);
    EXPECT_TRUE(log.texts(QtCriticalMsg).isEmpty());
    // Both the loaded item and the broken one are removed.
    EXPECT_TRUE(snapshotItems().isEmpty());
    EXPECT_EQ(static_cast<storage_cache_impl::TextMessageCache*>(cache().textMessageDao())
                  ->unreadTextMessagesSummaryCache()
                  .size(),
        2);
}

// The destructor has nobody to hand an error to, and must still close the
// storage after it.
TEST_F(SnapshotTest, AFailedSaveAtShutDownIsLoggedNotThrown)
{
    loadThreeIndexes();
    // The next write of a local data item is the shutdown save, so that is what fails.
    counter().failNext(QStringLiteral("insertOrReplaceLocalDataItem"));
    LogCapture log;
    m_cache.reset();
    // Exactly one critical line is logged, and the reset returns without throwing.
    ASSERT_EQ(log.texts(QtCriticalMsg).size(), 1);
    EXPECT_TRUE(log.texts(QtCriticalMsg).first().startsWith(QStringLiteral("Can't save StorageCacheImpl:")));
    open();
    EXPECT_TRUE(snapshotItems().isEmpty());
    // The reopened file still holds the three messages, with no snapshot item.
    EXPECT_EQ(messages().textMessageCount(), 3);
}

TEST_F(SnapshotTest, PiecesRoundTripAndRefuseDamage)
{
    StorageCacheUtil::ByteArrayHashHash checksums;
    checksums[5].insert(50, QByteArray(20, 'a'));
    checksums[5].insert(100, QByteArray(20, 'b'));
    checksums[7].insert(20, QByteArray(20, 'c'));
    StorageCacheUtil::ByteArrayHashHash loaded;
    // A nested hash of 20-byte values must round-trip unchanged.
    ASSERT_TRUE(StorageCacheUtil::fromByteArray(StorageCacheUtil::toByteArray(checksums), &loaded));
    EXPECT_EQ(loaded, checksums);
    // An empty hash serialises to no bytes at all.
    EXPECT_TRUE(StorageCacheUtil::toByteArray(StorageCacheUtil::ByteArrayHashHash()).isEmpty());

    // A key without its value: refused, the target untouched.
    ArgList ragged;
    ragged.append(qint64(5));
    {
        LogCapture log;
        EXPECT_FALSE(StorageCacheUtil::fromByteArray(ragged.toByteArray(), &loaded));
        EXPECT_EQ(log.texts(QtCriticalMsg).size(), 1);
    }
    // The refused load left the earlier result in the target.
    EXPECT_EQ(loaded, checksums);

    // A discussion-chart piece filed under another room than its own would
    // be patched with the wrong room's messages.
    loadThreeIndexes();
    ArgList chart;
    // The chart of room 1 is filed under room 2.
    chart.append(qint64(2));
    chart.append(database().textMessageDao()->discussionChart(1).toByteArray());
    ArgList content;
    content.append(QByteArray());
    content.append(chart.toByteArray());
    content.append(QByteArray());
    auto* messageCache = static_cast<storage_cache_impl::TextMessageCache*>(cache().textMessageDao());
    // Between two empty pieces, that chart piece alone makes the load fail.
    EXPECT_FALSE(messageCache->fromByteArray(content.toByteArray()));
}

} // namespace
