// Inserting users and memberships through the data-access objects, batched
// as the server batches them (100 writes per event-loop turn, one transaction
// per turn), beside the same rows through a bare prepared-statement loop on
// the SQLite C API with one transaction per batch of 100: the cost of the
// storage layer over SQLite itself. Both databases run with synchronous OFF
// so that the disk's flush time does not hide that cost.
#include "RoomDao.h"
#include "UserDao.h"
#include "UserToRoomRelationDao.h"
#include "impl/StorageImpl.h"
#include "sqlite/SQLiteDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kRowsPerTable = 100000;
constexpr int kWritesPerTurn = 100;
constexpr int kRoomCount = 100;

QString userName(int i)
{
    return QStringLiteral("user%1").arg(i);
}

qint64 roomOf(int i)
{
    return i % kRoomCount + 1;
}

User makeUser(int i)
{
    return User(i, userName(i), QStringLiteral("0123456789abcdef0123456789abcdef01234567"),
        UserStatus::Active, false, UserProperties(), 1700000000000LL, 1700000000000LL);
}

// A new database with the full schema and the rooms the memberships need.
std::unique_ptr<storage_impl::StorageImpl> openPreparedStorage(const QString& path)
{
    auto storage = std::make_unique<storage_impl::StorageImpl>(path);
    storage->database()->exec("PRAGMA synchronous = OFF");
    for (int r = 1; r <= kRoomCount; ++r) {
        storage->roomDao()->insertOrReplaceRoom(
            Room(r, RoomType::Public, QStringLiteral("room%1").arg(r), RoomProperties(), 1, 1));
    }
    QCoreApplication::processEvents();
    return storage;
}

// Returns to the event loop until the turn's transaction is committed.
void endTurn(storage_impl::StorageImpl& storage)
{
    while (!storage.database()->isAutocommit()) {
        QCoreApplication::processEvents();
    }
}

// Calls write(i) for rows 1 to kRowsPerTable, ending the event-loop turn
// after every kWritesPerTurn of them.
template <typename Write> void writeInTurns(storage_impl::StorageImpl& storage, Write write)
{
    for (int i = 1; i <= kRowsPerTable; ++i) {
        write(i);
        if (i % kWritesPerTurn == 0) {
            endTurn(storage);
        }
    }
}

double insertThroughDaos(const QString& path)
{
    auto storage = openPreparedStorage(path);
    UserDao* users = storage->userDao();
    UserToRoomRelationDao* relations = storage->userToRoomRelationDao();
    QElapsedTimer timer;
    timer.start();
    writeInTurns(*storage, [&](int i) { users->insertOrReplaceUser(makeUser(i)); });
    writeInTurns(*storage, [&](int i) {
        relations->insertOrReplaceUserToRoomRelation(
            UserToRoomRelation(i, roomOf(i), UserToRoomRelationProperties()));
    });
    endTurn(*storage);
    return double(timer.nsecsElapsed()) / 1e9;
}

// Steps the statement for rows 1 to kRowsPerTable after bindRow(i) bound
// row i, resetting it after each row; one transaction per kWritesPerTurn
// rows.
template <typename BindRow> void stepInBatches(sqlite3* db, sqlite3_stmt* insert, BindRow bindRow)
{
    for (int i = 1; i <= kRowsPerTable; ++i) {
        if (i % kWritesPerTurn == 1) {
            sqlite3_exec(db, "BEGIN TRANSACTION", nullptr, nullptr, nullptr);
        }
        bindRow(i);
        if (sqlite3_step(insert) != SQLITE_DONE) {
            std::fprintf(stderr, "insert failed: %s\n", sqlite3_errmsg(db));
        }
        sqlite3_reset(insert);
        if (i % kWritesPerTurn == 0) {
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
    }
}

// The same statements and values, straight on the C API: one prepared
// statement per table, bind, step, reset; one transaction per batch. With
// encodePerRow the property blobs are encoded for every row as the DAOs must;
// otherwise once ahead, which makes the loop the limit.
double insertThroughBareLoop(const QString& path, bool encodePerRow)
{
    openPreparedStorage(path).reset();
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA foreign_keys = ON; PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    const QByteArray userSql
        = "INSERT INTO USER (USER_ID, USER_NAME, PASSWORD_HASH, ACCOUNT_STATUS, IS_ADMIN, PROPERTIES, "
          "CREATED_UTC_MILLIS, LAST_MODIFIED_UTC_MILLIS) VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
          "ON CONFLICT(USER_ID) DO UPDATE SET USER_NAME = excluded.USER_NAME, "
          "PASSWORD_HASH = excluded.PASSWORD_HASH, ACCOUNT_STATUS = excluded.ACCOUNT_STATUS, "
          "IS_ADMIN = excluded.IS_ADMIN, PROPERTIES = excluded.PROPERTIES, "
          "CREATED_UTC_MILLIS = excluded.CREATED_UTC_MILLIS, "
          "LAST_MODIFIED_UTC_MILLIS = excluded.LAST_MODIFIED_UTC_MILLIS";
    const QByteArray relationSql
        = "INSERT OR REPLACE INTO USER_TO_ROOM_RELATION (USER_ID, ROOM_ID, PROPERTIES) VALUES (?, ?, ?)";
    sqlite3_stmt* insertUser = nullptr;
    sqlite3_stmt* insertRelation = nullptr;
    sqlite3_prepare_v3(
        db, userSql.constData(), int(userSql.size()), SQLITE_PREPARE_PERSISTENT, &insertUser, nullptr);
    sqlite3_prepare_v3(db, relationSql.constData(), int(relationSql.size()), SQLITE_PREPARE_PERSISTENT,
        &insertRelation, nullptr);
    QByteArray userProperties = UserProperties().toByteArray();
    QByteArray relationProperties = UserToRoomRelationProperties().toByteArray();
    const char passwordHash[] = "0123456789abcdef0123456789abcdef01234567";
    char name[32];

    QElapsedTimer timer;
    timer.start();
    stepInBatches(db, insertUser, [&](int i) {
        const int nameLength = std::snprintf(name, sizeof name, "user%d", i);
        if (encodePerRow) {
            userProperties = UserProperties().toByteArray();
        }
        sqlite3_bind_int64(insertUser, 1, i);
        sqlite3_bind_text(insertUser, 2, name, nameLength, SQLITE_TRANSIENT);
        sqlite3_bind_text(insertUser, 3, passwordHash, sizeof passwordHash - 1, SQLITE_STATIC);
        sqlite3_bind_int(insertUser, 4, 0);
        sqlite3_bind_int(insertUser, 5, 0);
        sqlite3_bind_blob(
            insertUser, 6, userProperties.constData(), int(userProperties.size()), SQLITE_STATIC);
        sqlite3_bind_int64(insertUser, 7, 1700000000000LL);
        sqlite3_bind_int64(insertUser, 8, 1700000000000LL);
    });
    stepInBatches(db, insertRelation, [&](int i) {
        if (encodePerRow) {
            relationProperties = UserToRoomRelationProperties().toByteArray();
        }
        sqlite3_bind_int64(insertRelation, 1, i);
        sqlite3_bind_int64(insertRelation, 2, roomOf(i));
        sqlite3_bind_blob(
            insertRelation, 3, relationProperties.constData(), int(relationProperties.size()), SQLITE_STATIC);
    });
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    sqlite3_finalize(insertUser);
    sqlite3_finalize(insertRelation);
    sqlite3_close(db);
    return seconds;
}

void BM_InsertUsersAndRelations(benchmark::State& state)
{
    double daoSeconds = 0;
    double bareSeconds = 0;
    double encodingBareSeconds = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        daoSeconds = insertThroughDaos(dir.filePath(QStringLiteral("dao/halvet_server_database_v9.db")));
        bareSeconds
            = insertThroughBareLoop(dir.filePath(QStringLiteral("bare/halvet_server_database_v9.db")), false);
        encodingBareSeconds = insertThroughBareLoop(
            dir.filePath(QStringLiteral("encoding/halvet_server_database_v9.db")), true);
        state.SetIterationTime(daoSeconds);
    }
    const double rows = 2.0 * kRowsPerTable;
    state.counters["dao_rows_per_s"] = rows / daoSeconds;
    state.counters["bare_rows_per_s"] = rows / bareSeconds;
    state.counters["dao_over_bare"] = daoSeconds / bareSeconds;
    state.counters["dao_over_encoding_bare"] = daoSeconds / encodingBareSeconds;
    std::printf("DAO path:                        %8.0f rows/s (%.3f s)\n"
                "Bare loop, blobs encoded ahead:  %8.0f rows/s (%.3f s)  DAO/bare %.2f\n"
                "Bare loop, blobs encoded per row:%8.0f rows/s (%.3f s)  DAO/bare %.2f\n",
        rows / daoSeconds, daoSeconds, rows / bareSeconds, bareSeconds, daoSeconds / bareSeconds,
        rows / encodingBareSeconds, encodingBareSeconds, daoSeconds / encodingBareSeconds);
}

BENCHMARK(BM_InsertUsersAndRelations)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
