#pragma once

// A storage cache over a counting storage over a StorageImpl on a fresh copy
// of the new-database template, with plain rows to build on.
#include "CountingStorage.h"
#include "LogCapture.h"
#include "StorageTestSupport.h"
#include "impl/StorageCacheImpl.h"

#include <gtest/gtest.h>

#include <memory>

namespace storage_cache_test {

class StorageCacheFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("storage/halvet_server_database_v9.db"));
        open();
    }
    void TearDown() override { m_cache.reset(); }

    // As the application does it: the cache takes the storage over.
    void open()
    {
        m_counting = new CountingStorage(storage_test::openStorageOnTemplateCopy(m_path).release());
        m_cache = std::make_unique<storage_cache_impl::StorageCacheImpl>(m_counting);
    }
    // Shut-down (the snapshot is saved) and start-up (it is loaded).
    void restart()
    {
        m_cache.reset();
        open();
    }
    // The storage under the cache, reached without passing the cache.
    Storage& database() { return *m_counting->wrapped(); }
    storage_impl::StorageImpl& storageImpl()
    {
        return *static_cast<storage_impl::StorageImpl*>(m_counting->wrapped());
    }
    CallCounter& counter() { return m_counting->counter(); }
    Storage& cache() { return *m_cache; }

    static User user(qint64 id, const QString& name = QString(), bool isAdmin = false)
    {
        return User(id, name.isEmpty() ? QStringLiteral("u%1").arg(id) : name, QStringLiteral("h"),
            UserStatus::Active, isAdmin, UserProperties(), 1, 1);
    }
    static Room room(qint64 id, const QString& name = QString())
    {
        return Room(id, RoomType::Public, name.isEmpty() ? QStringLiteral("r%1").arg(id) : name,
            RoomProperties(), 1, 1);
    }
    static UserToRoomRelation relation(qint64 userId, qint64 roomId)
    {
        return UserToRoomRelation(userId, roomId, UserToRoomRelationProperties());
    }
    // A message read by the users listed (its author among them, as the
    // engine writes it), created at id * 1000, modified `modifiedDelta`
    // later.
    static TextMessage message(qint64 id, qint64 userId, qint64 roomId, qint64 parentId = 0,
        TextMessageType type = TextMessageType::Regular, const QList<qint64>& readers = { -1 },
        qint64 modifiedDelta = 7, const QString& text = QStringLiteral("text"))
    {
        TextMessageProperties properties;
        TextMessageReadTimestamps readTimestamps;
        for (qint64 reader : readers) {
            readTimestamps.insert(reader == -1 ? userId : reader, id * 1000 + 1);
        }
        properties.setTextMessageReadTimestamps(readTimestamps);
        return TextMessage(id, userId, roomId, parentId, type, TextMarkupType::TextPlain, text, properties,
            id * 1000, id * 1000 + modifiedDelta);
    }
    static Attachment attachment(qint64 id, qint64 textMessageId, qint64 roomId, qint64 lastModified = 5)
    {
        return Attachment(id, textMessageId, roomId, AttachmentState::ReadyForDownloadFromServerToClient,
            QStringLiteral("f%1").arg(id), 10, QByteArray(20, 'c'), AttachmentProperties(), 1, lastModified);
    }

    // Users 1..users, rooms 1..rooms, written under the cache.
    void addUsersAndRooms(qint64 users, qint64 rooms)
    {
        for (qint64 id = 1; id <= users; ++id) {
            database().userDao()->insertOrReplaceUser(user(id));
        }
        for (qint64 id = 1; id <= rooms; ++id) {
            database().roomDao()->insertOrReplaceRoom(room(id));
        }
    }
    void join(qint64 userId, qint64 roomId)
    {
        database().userToRoomRelationDao()->insertOrReplaceUserToRoomRelation(relation(userId, roomId));
    }

    QTemporaryDir m_dir;
    QString m_path;
    CountingStorage* m_counting = nullptr;
    std::unique_ptr<storage_cache_impl::StorageCacheImpl> m_cache;
};

} // namespace storage_cache_test
