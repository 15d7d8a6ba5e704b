#pragma once

// Shared set-up of the storage tests: a fresh database file in a temporary
// folder, the turn's commit on demand, and exception capture.
#include "QtPrinters.h"
#include "RoomDao.h"
#include "UserDao.h"
#include "impl/StorageImpl.h"
#include "prime/DataLayerException.h"
#include "sqlite/SQLiteDatabase.h"
#include "sqlite/SQLiteStatementWrapper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <utility>

namespace storage_test {

// Runs fn, expecting a DataLayerException; returns (location, message).
template <typename Fn> std::pair<QString, QString> expectThrow(Fn fn)
{
    try {
        fn();
    } catch (const DataLayerException& e) {
        return { e.location(), e.message() };
    }
    ADD_FAILURE() << "no DataLayerException";
    return {};
}

inline QString errstr(int code)
{
    return QString::fromUtf8(sqlite3_errstr(code));
}

// What a failed insert or update on a UNIQUE, PRIMARY KEY, NOT NULL or
// FOREIGN KEY rule throws.
inline std::pair<QString, QString> constraintFailure()
{
    return { QStringLiteral("SQLiteStatement::exec:37"), errstr(SQLITE_CONSTRAINT) };
}

// A database file as a new storage leaves it, made once per test process:
// creating the schema commits each statement by itself, which on a real disk
// costs far more than copying the result.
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

// A storage on a copy of the new-database template at the path (copied, with
// the folders on the way, when no file is there yet), with synchronous OFF:
// durability is not what these tests look at.
inline std::unique_ptr<storage_impl::StorageImpl> openStorageOnTemplateCopy(const QString& path)
{
    if (!QFileInfo::exists(path)) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!QFile::copy(templateDatabasePath(), path)) {
            ADD_FAILURE() << "cannot copy the template database to " << path.toStdString();
        }
    }
    auto storage = std::make_unique<storage_impl::StorageImpl>(path);
    storage->database()->exec("PRAGMA synchronous = OFF");
    return storage;
}

// Every test starts on its own copy of the new-database template.
class StorageFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("storage/halvet_server_database_v9.db"));
        open();
    }
    void TearDown() override { m_storage.reset(); }

    void open() { m_storage = openStorageOnTemplateCopy(m_path); }
    void reopen()
    {
        m_storage.reset();
        open();
    }
    // Lets the event loop run, which commits the turn's transaction.
    static void endTurn() { QCoreApplication::processEvents(); }

    // Plain rows that rows of other tables reference: user "u<id>", room
    // "r<id>".
    static User plainUser(qint64 id)
    {
        return User(id, QStringLiteral("u%1").arg(id), QStringLiteral("h"), UserStatus::Active, false,
            UserProperties(), 1, 1);
    }
    static Room plainRoom(qint64 id)
    {
        return Room(id, RoomType::Public, QStringLiteral("r%1").arg(id), RoomProperties(), 1, 1);
    }
    void addUsersAndRooms(qint64 userCount, qint64 roomCount)
    {
        for (qint64 id = 1; id <= userCount; ++id) {
            m_storage->userDao()->insertOrReplaceUser(plainUser(id));
        }
        for (qint64 id = 1; id <= roomCount; ++id) {
            m_storage->roomDao()->insertOrReplaceRoom(plainRoom(id));
        }
    }
    // A main-thread message row written directly, for tests of the tables
    // that reference messages.
    void addTextMessageRow(qint64 textMessageId, qint64 userId, qint64 roomId)
    {
        m_storage->database()->exec(
            QStringLiteral("INSERT INTO TEXT_MESSAGE VALUES (%1, %2, %3, 0, 0, 1, X'', "
                           "X'', 1, 1)")
                .arg(textMessageId)
                .arg(userId)
                .arg(roomId));
    }

    // A one-off query on the storage's connection, for what no operation
    // reads (stored types, trigger lists); the text is prepared per call.
    QStringList queryTexts(const QString& sql)
    {
        storage_impl::SQLiteStatementWrapper select(m_storage->database()->prepareStmt(sql));
        return storage_impl::readRows(select, &storage_impl::SQLiteStatementWrapper::readString);
    }

    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<storage_impl::StorageImpl> m_storage;
};

} // namespace storage_test
