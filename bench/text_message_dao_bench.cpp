// The text-message store at a million rows: inserting through the store, one
// batch per event-loop turn as the server writes, beside the bare SQLite
// prepared-statement loop over the same schema and rows as the limit (both
// with synchronous OFF, so that the disk's flush time does not hide the
// layer's cost); then
// the paging reads (latest N of a room, after an id, the next page of a
// thread, around a time) on a table of 100,000 and of 1,000,000 messages,
// whose times should not differ much if the reads use the indexes. At the end
// it prints the insert rates, their ratio (goal: within 1.5x of the bare
// loop) and the query plan of every paging read.
//
// Run from a release build: build/release/bench/text_message_dao_bench.
// Arguments after the Google Benchmark ones are not taken; the database files
// go into a temporary folder that is removed at the end.
#include "TextMessageDao.h"
#include "impl/StorageImpl.h"
#include "sqlite/SQLiteDatabase.h"
#include "sqlite/SQLiteStatementWrapper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>

using storage_impl::SQLiteDatabase;
using storage_impl::StorageImpl;

namespace {

constexpr qint64 kRoomCount = 100;
constexpr qint64 kFullSize = 1000000;
constexpr qint64 kSmallSize = 100000;
// Rows written per event-loop turn, so one transaction per batch.
constexpr qint64 kBatchSize = 1000;
constexpr qint32 kPageSize = 50;
constexpr qint64 kStartUtcMillis = 1700000000000;
// One message per second overall.
constexpr qint64 kMessageIntervalMillis = 1000;

// Read by its author, as a new message is. One value shared by every row, so
// making the rows costs the loops next to nothing.
const TextMessageProperties& messageProperties()
{
    static const TextMessageProperties properties = [] {
        TextMessageProperties p;
        TextMessageReadTimestamps readTimestamps;
        readTimestamps.insert(1, kStartUtcMillis);
        p.setTextMessageReadTimestamps(readTimestamps);
        return p;
    }();
    return properties;
}

// Where message `i` (0-based) of a table sits: rooms take turns; every
// tenth message of a room is a comment on the main-thread message before it.
struct MessagePlace
{
    qint64 id;
    qint64 roomId;
    qint64 parentId;
    qint64 createdUtcMillis;
};

MessagePlace placeOf(qint64 i)
{
    const qint64 id = i + 1;
    const qint64 indexInRoom = i / kRoomCount;
    return { id, i % kRoomCount + 1, indexInRoom % 10 == 9 ? id - kRoomCount : 0,
        kStartUtcMillis + i * kMessageIntervalMillis };
}

TextMessage messageNumber(qint64 i, const QString& text)
{
    const MessagePlace place = placeOf(i);
    return TextMessage(place.id, 1, place.roomId, place.parentId, TextMessageType::Regular,
        TextMarkupType::TextMarkdown, text, messageProperties(), place.createdUtcMillis,
        place.createdUtcMillis);
}

QString messageText()
{
    return QStringLiteral("The build for Thursday is on staging; please check the login flow, the café menu "
                          "and the attachment preview before noon.");
}

// A new database with the server's schema, one user and the rooms.
void createSchema(const QString& path)
{
    StorageImpl storage(path);
    storage.database()->exec(
        "INSERT INTO USER (USER_ID, USER_NAME, PASSWORD_HASH, ACCOUNT_STATUS, IS_ADMIN, "
        "CREATED_UTC_MILLIS, LAST_MODIFIED_UTC_MILLIS) VALUES (1, 'bench', '', 0, 0, 0, 0)");
    storage.database()->exec("BEGIN TRANSACTION");
    for (qint64 roomId = 1; roomId <= kRoomCount; ++roomId) {
        storage.database()->exec(
            QStringLiteral("INSERT INTO ROOM (ROOM_ID, ROOM_TYPE, ROOM_NAME, CREATED_UTC_MILLIS, "
                           "LAST_MODIFIED_UTC_MILLIS) VALUES (%1, 1, 'r', 0, 0)")
                .arg(roomId));
    }
    storage.database()->exec("COMMIT");
}

// Lets the event loop run until the turn's transaction is committed.
void endTurn(StorageImpl& storage)
{
    do {
        QCoreApplication::processEvents();
    } while (!storage.database()->isAutocommit());
}

// Inserts `count` messages through the store, `kBatchSize` per turn.
void insertThroughStore(StorageImpl& storage, qint64 count)
{
    TextMessageDao* dao = storage.textMessageDao();
    const QString text = messageText();
    for (qint64 i = 0; i < count; ++i) {
        dao->insertTextMessage(messageNumber(i, text));
        if ((i + 1) % kBatchSize == 0)
            endTurn(storage);
    }
    endTurn(storage);
}

// The same rows through the C API alone: one prepared statement, values
// encoded once up front except the ids and times, one transaction per batch.
void insertBare(const QString& path, qint64 count)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v3(db,
        "INSERT INTO TEXT_MESSAGE (TEXT_MESSAGE_ID, USER_ID, ROOM_ID, PARENT_TEXT_MESSAGE_ID, "
        "TEXT_MESSAGE_TYPE, TEXT_MARKUP_TYPE, TEXT_MESSAGE_TEXT, PROPERTIES, CREATED_UTC_MILLIS, "
        "LAST_MODIFIED_UTC_MILLIS) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        -1, SQLITE_PREPARE_PERSISTENT, &insert, nullptr);
    const QByteArray text = messageText().toUtf8();
    const QByteArray properties = messageProperties().toByteArray();
    for (qint64 i = 0; i < count; ++i) {
        if (i % kBatchSize == 0)
            sqlite3_exec(db, "BEGIN TRANSACTION", nullptr, nullptr, nullptr);
        const MessagePlace place = placeOf(i);
        sqlite3_bind_int64(insert, 1, place.id);
        sqlite3_bind_int64(insert, 2, 1);
        sqlite3_bind_int64(insert, 3, place.roomId);
        sqlite3_bind_int64(insert, 4, place.parentId);
        sqlite3_bind_int(insert, 5, 0);
        sqlite3_bind_int(insert, 6, 3);
        sqlite3_bind_blob(insert, 7, text.constData(), int(text.size()), SQLITE_STATIC);
        sqlite3_bind_blob(insert, 8, properties.constData(), int(properties.size()), SQLITE_STATIC);
        sqlite3_bind_int64(insert, 9, place.createdUtcMillis);
        sqlite3_bind_int64(insert, 10, place.createdUtcMillis);
        if (sqlite3_step(insert) != SQLITE_DONE) {
            std::fprintf(stderr, "bare insert failed: %s\n", sqlite3_errmsg(db));
            std::abort();
        }
        sqlite3_reset(insert);
        if ((i + 1) % kBatchSize == 0 || i + 1 == count)
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

QTemporaryDir& scratchDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Filled databases for the reads, by size, built on first use and kept open.
std::map<qint64, std::unique_ptr<StorageImpl>>& filledStorages()
{
    static std::map<qint64, std::unique_ptr<StorageImpl>> storages;
    return storages;
}

// Seconds spent inserting, per filled size; the bare loop's for the full size.
std::map<qint64, double>& insertSeconds()
{
    static std::map<qint64, double> seconds;
    return seconds;
}
double g_bareSeconds = 0;

StorageImpl& filledStorage(qint64 size)
{
    auto& storages = filledStorages();
    auto it = storages.find(size);
    if (it != storages.end())
        return *it->second;
    const QString path = scratchDir().filePath(QStringLiteral("filled_%1.db").arg(size));
    createSchema(path);
    auto storage = std::make_unique<StorageImpl>(path);
    storage->database()->exec("PRAGMA synchronous = OFF");
    QElapsedTimer timer;
    timer.start();
    insertThroughStore(*storage, size);
    insertSeconds()[size] = double(timer.nsecsElapsed()) / 1e9;
    return *storages.emplace(size, std::move(storage)).first->second;
}

void BM_InsertThroughStore(benchmark::State& state)
{
    for (auto _ : state) {
        filledStorages().erase(kFullSize);
        filledStorage(kFullSize);
        state.SetIterationTime(insertSeconds()[kFullSize]);
    }
    state.SetItemsProcessed(state.iterations() * kFullSize);
}

void BM_InsertBareSqlite(benchmark::State& state)
{
    for (auto _ : state) {
        const QString path = scratchDir().filePath(QStringLiteral("bare.db"));
        QFile::remove(path);
        createSchema(path);
        QElapsedTimer timer;
        timer.start();
        insertBare(path, kFullSize);
        g_bareSeconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(g_bareSeconds);
    }
    state.SetItemsProcessed(state.iterations() * kFullSize);
}

// What the store does per row before SQLite sees it: encode the text and
// the properties blob. The bare loop encodes them once, so this is the part
// of the gap between the two that is the record's, not the layer's.
void BM_EncodeRow(benchmark::State& state)
{
    const QString text = messageText();
    qint64 i = 0;
    for (auto _ : state) {
        const TextMessage message = messageNumber(i++ % kFullSize, text);
        benchmark::DoNotOptimize(message.text().toUtf8());
        benchmark::DoNotOptimize(message.properties().toByteArray());
    }
    state.SetItemsProcessed(state.iterations());
}

// A room and a position spread over the whole table, different each call.
struct Probe
{
    qint64 roomId;
    qint64 textMessageId;
    qint64 utcMillis;
};

Probe probe(qint64 size, qint64 n)
{
    const MessagePlace place = placeOf((n * 7919) % size);
    return { place.roomId, place.id, place.createdUtcMillis };
}

template <typename Read> void runRead(benchmark::State& state, Read read)
{
    const qint64 size = state.range(0);
    TextMessageDao* dao = filledStorage(size).textMessageDao();
    qint64 n = 0;
    qint64 rows = 0;
    for (auto _ : state)
        rows += read(dao, probe(size, ++n));
    state.SetItemsProcessed(state.iterations());
    state.counters["rows/read"] = double(rows) / double(std::max<qint64>(1, n));
}

void BM_LatestOfRoom(benchmark::State& state)
{
    runRead(state, [](TextMessageDao* dao, const Probe& p) {
        return dao->textMessagesAfterTextMessageId(p.roomId, 0, kPageSize).size();
    });
}

void BM_AfterId(benchmark::State& state)
{
    runRead(state, [](TextMessageDao* dao, const Probe& p) {
        return dao->textMessagesAfterTextMessageId(p.roomId, p.textMessageId, kPageSize).size();
    });
}

void BM_NextPageInMainThread(benchmark::State& state)
{
    runRead(state, [](TextMessageDao* dao, const Probe& p) {
        return dao->nextTextMessagesInThread(p.roomId, 0, p.textMessageId, kPageSize).size();
    });
}

void BM_PreviousPageInMainThread(benchmark::State& state)
{
    runRead(state, [](TextMessageDao* dao, const Probe& p) {
        return dao->previousTextMessagesInThread(p.roomId, 0, p.textMessageId, kPageSize).size();
    });
}

// An hour's window around the probe's time.
void BM_AroundTime(benchmark::State& state)
{
    runRead(state, [](TextMessageDao* dao, const Probe& p) {
        const EntityIdRange range = dao->mainThreadTextMessageIdsAroundTime(
            p.roomId, TimeRange(p.utcMillis - 1800000, p.utcMillis + 1800000));
        return range.isNull() ? qsizetype(0) : qsizetype(range.last() - range.first()) / kRoomCount + 1;
    });
}

BENCHMARK(BM_InsertThroughStore)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_InsertBareSqlite)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_EncodeRow);
BENCHMARK(BM_LatestOfRoom)->Arg(kSmallSize)->Arg(kFullSize)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AfterId)->Arg(kSmallSize)->Arg(kFullSize)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NextPageInMainThread)->Arg(kSmallSize)->Arg(kFullSize)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PreviousPageInMainThread)->Arg(kSmallSize)->Arg(kFullSize)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AroundTime)->Arg(kSmallSize)->Arg(kFullSize)->Unit(benchmark::kMicrosecond);

// The SQL the store really runs, caught by a trace while each paging read
// runs once, so the plans below are of the store's own statements.
QStringList tracedReadStatements(StorageImpl& storage)
{
    static QStringList statements;
    sqlite3* db = storage.database()->handle();
    sqlite3_trace_v2(
        db, SQLITE_TRACE_STMT,
        [](unsigned, void*, void* stmt, void*) {
            const QString sql = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
            if (sql.startsWith(QStringLiteral("SELECT ")) && !statements.contains(sql))
                statements.append(sql);
            return 0;
        },
        nullptr);
    TextMessageDao* dao = storage.textMessageDao();
    const Probe p = probe(kFullSize, 1);
    dao->textMessagesAfterTextMessageId(p.roomId, p.textMessageId, kPageSize);
    dao->nextTextMessagesInThread(p.roomId, 0, p.textMessageId, kPageSize);
    dao->previousTextMessagesInThread(p.roomId, 0, p.textMessageId, kPageSize);
    dao->mainThreadTextMessageIdsAroundTime(p.roomId, TimeRange(p.utcMillis, p.utcMillis + 3600000));
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
    return statements;
}

// Prints each statement's plan and whether it searches an index (no full
// table scan, no sort of its own).
void printQueryPlans(StorageImpl& storage)
{
    std::printf("\nQuery plans of the paging reads:\n");
    for (const QString& sql : tracedReadStatements(storage)) {
        storage_impl::SQLiteStatementWrapper plan(
            storage.database()->prepareStmt(QStringLiteral("EXPLAIN QUERY PLAN ") + sql));
        QStringList details;
        while (plan.nextRow()) {
            plan.readInt();
            plan.readInt();
            plan.readInt();
            details.append(plan.readString());
        }
        const QString joined = details.join(QStringLiteral("; "));
        const bool indexed = joined.contains(QStringLiteral("USING INDEX"))
            || joined.contains(QStringLiteral("USING INTEGER PRIMARY KEY"));
        const bool ok = indexed && !joined.contains(QStringLiteral("TEMP B-TREE"));
        std::printf(
            "  [%s] %s\n         -> %s\n", ok ? "index" : "NOT INDEXED", qPrintable(sql), qPrintable(joined));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double storeSeconds = insertSeconds()[kFullSize];
    if (storeSeconds > 0 && g_bareSeconds > 0) {
        std::printf(
            "\nInsert of %lld messages into %lld rooms, %lld per turn:\n", kFullSize, kRoomCount, kBatchSize);
        std::printf("  through the store: %.0f messages/s\n", double(kFullSize) / storeSeconds);
        std::printf("  bare SQLite loop:  %.0f messages/s\n", double(kFullSize) / g_bareSeconds);
        std::printf("  ratio: %.2fx (goal within 1.5x)\n", storeSeconds / g_bareSeconds);
    }
    printQueryPlans(filledStorage(kFullSize));
    filledStorages().clear();
    return 0;
}
