#pragma once

// Shared set-up of the engine tests: an engine over a storage in a temporary
// folder, rows written straight into storage (announced to no one), and a
// listener that records the events the facade emits.
#include "Engine.h"
#include "EngineEvent.h"
#include "EngineEvents.h"
#include "QtPrinters.h"
#include "RoomDao.h"
#include "Storage.h"
#include "StorageCache.h"
#include "UserDao.h"
#include "UserToRoomRelationDao.h"
#include "impl/EngineImpl.h"
#include "impl/StorageImpl.h"
#include "sqlite/SQLiteDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace engine_test {

// A database as a new storage leaves it, made once per test process: making
// the schema commits statement by statement, which costs far more on a real
// disk than copying the result.
inline QString templateDatabasePath()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString templatePath = dir.filePath(QStringLiteral("template.db"));
        storage_impl::StorageImpl storage(templatePath);
        return templatePath;
    }();
    return path;
}

// Whether this run works over the write-through storage cache, as the server
// does (HALVET_ENGINE_TEST_STORAGE=cache; ctest runs the suite both ways), or
// over the plain SQLite storage.
inline bool overStorageCache()
{
    return qgetenv("HALVET_ENGINE_TEST_STORAGE") == "cache";
}

// The storage the engine under test works on, over the database file in the
// folder (a copy of the template when there is none yet). The one place that
// decides which storage the engine tests run on. sqliteStorage, when given,
// receives the SQLite storage underneath (the storage itself, or the one the
// cache wraps); it belongs to the returned storage.
inline Storage* makeStorage(const QString& folder, storage_impl::StorageImpl** sqliteStorage = nullptr)
{
    const QString path = QDir(folder).filePath(QStringLiteral("halvet_server_database_v9.db"));
    if (!QFileInfo::exists(path) && !QFile::copy(templateDatabasePath(), path)) {
        ADD_FAILURE() << "cannot copy the template database to " << path.toStdString();
    }
    auto* storage = new storage_impl::StorageImpl(path);
    // Durability is not what these tests look at.
    storage->database()->exec("PRAGMA synchronous = OFF");
    if (sqliteStorage)
        *sqliteStorage = storage;
    if (overStorageCache())
        return StorageCache::create(storage);
    return storage;
}

// Records the type name and the text form of every event the engine emits,
// in order, inside the emission. onEvent, when set, runs after each event is
// recorded, still inside the emission.
class EngineEventRecorder
{
public:
    explicit EngineEventRecorder(Engine* engine)
    {
        m_connection = QObject::connect(engine, &Engine::engineEvent, [this](const EngineEvent& event) {
            m_typeNames.append(EngineEvent::typeName(event.type()));
            m_texts.append(event.toString());
            if (onEvent) {
                onEvent(event);
            }
        });
    }
    ~EngineEventRecorder() { QObject::disconnect(m_connection); }
    EngineEventRecorder(const EngineEventRecorder&) = delete;
    EngineEventRecorder& operator=(const EngineEventRecorder&) = delete;

    const QStringList& typeNames() const { return m_typeNames; }
    const QStringList& texts() const { return m_texts; }
    void clear()
    {
        m_typeNames.clear();
        m_texts.clear();
    }

    std::function<void(const EngineEvent&)> onEvent;

private:
    QMetaObject::Connection m_connection;
    QStringList m_typeNames;
    QStringList m_texts;
};

// Every test gets an engine over a fresh database, and a recorder on it.
class EngineFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        open();
    }
    void TearDown() override { close(); }

    // Opens the engine over the folder's database, as it is now.
    void open()
    {
        m_storage = makeStorage(m_dir.path(), &m_sqliteStorage);
        m_engine = std::make_unique<engine_impl::EngineImpl>(m_storage);
        m_recorder = std::make_unique<EngineEventRecorder>(m_engine.get());
    }
    // Deletes the engine, which commits and closes its storage.
    void close()
    {
        m_recorder.reset();
        m_engine.reset();
        m_storage = nullptr;
        m_sqliteStorage = nullptr;
    }
    void reopen()
    {
        close();
        open();
    }
    // Reopens over a new database, for table tests whose cases each start
    // from nothing.
    void openEmpty()
    {
        close();
        QFile::remove(QDir(m_dir.path()).filePath(QStringLiteral("halvet_server_database_v9.db")));
        open();
    }

    Engine* engine() { return m_engine.get(); }
    // Owned by the engine; valid until close().
    Storage* storage() { return m_storage; }
    // The SQLite storage under storage(), for what only the database itself
    // can do; valid until close().
    storage_impl::StorageImpl* sqliteStorage() { return m_sqliteStorage; }
    EngineEventRecorder& recorder() { return *m_recorder; }

    // Rows written straight into storage: user "u<id>", room "r<id>", and the
    // membership of a user in a room.
    void addUser(qint64 userId, bool isAdmin = false)
    {
        m_storage->userDao()->insertOrReplaceUser(User(userId, QStringLiteral("u%1").arg(userId),
            QStringLiteral("h"), UserStatus::Active, isAdmin, UserProperties(), 1, 1));
    }
    void addRoom(qint64 roomId, RoomType roomType = RoomType::Public)
    {
        m_storage->roomDao()->insertOrReplaceRoom(
            Room(roomId, roomType, QStringLiteral("r%1").arg(roomId), RoomProperties(), 1, 1));
    }
    void addMember(qint64 userId, qint64 roomId)
    {
        m_storage->userToRoomRelationDao()->insertOrReplaceUserToRoomRelation(
            UserToRoomRelation(userId, roomId, UserToRoomRelationProperties()));
    }

    QTemporaryDir m_dir;
    Storage* m_storage = nullptr;
    storage_impl::StorageImpl* m_sqliteStorage = nullptr;
    std::unique_ptr<engine_impl::EngineImpl> m_engine;
    std::unique_ptr<EngineEventRecorder> m_recorder;
};

} // namespace engine_test
