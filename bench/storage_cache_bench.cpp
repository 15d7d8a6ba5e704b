// The storage cache against the plain storage at a million messages: the
// latest 50 messages of a room and a user's unread summary, cold (every read
// from the database) and warm (from the cache's memory after a first read).
// Prints each time and the ratios.
//
// The latest 50 of a room are read the way the cache serves them: the room's
// id-to-last-modified map, its last 50 ids, then those messages by id. The
// plain storage is timed on that same path and on its own paging query
// (textMessagesAfterTextMessageId), the fastest way the database offers.
//
// Run from a release build: build/release/bench/storage_cache_bench. The
// database goes into a temporary folder removed at the end. Google Benchmark
// arguments are taken as usual.
#include "TextMessageDao.h"
#include "UserToRoomRelationDao.h"
#include "impl/StorageCacheImpl.h"
#include "impl/StorageImpl.h"
#include "sqlite/SQLiteDatabase.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

using storage_cache_impl::StorageCacheImpl;
using storage_impl::SQLiteDatabase;
using storage_impl::StorageImpl;

namespace {

constexpr qint64 kMessageCount = 1000000;
constexpr qint64 kRoomCount = 100;
constexpr qint64 kLatestCount = 50;
// The reader of the summaries: a member of every room who has read all but
// every 1000th message.
constexpr qint64 kReaderId = 2;
constexpr qint64 kProbeRoomId = 37;

QByteArray readByBlob(const QList<qint64>& userIds)
{
    TextMessageProperties properties;
    TextMessageReadTimestamps readTimestamps;
    for (qint64 userId : userIds) {
        readTimestamps.insert(userId, 1700000000000);
    }
    properties.setTextMessageReadTimestamps(readTimestamps);
    return properties.toByteArray();
}

// A database of kMessageCount messages over kRoomCount rooms, written once.
QString databasePath()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString filePath = dir.filePath(QStringLiteral("bench.db"));
        StorageImpl storage(filePath);
        SQLiteDatabase* db = storage.database();
        db->exec("PRAGMA synchronous = OFF");
        db->exec("BEGIN TRANSACTION");
        db->exec("INSERT INTO USER (USER_ID, USER_NAME, PASSWORD_HASH, ACCOUNT_STATUS, IS_ADMIN, "
                 "CREATED_UTC_MILLIS, LAST_MODIFIED_UTC_MILLIS) VALUES (1, 'author', '', 0, 0, 0, 0), "
                 "(2, 'reader', '', 0, 0, 0, 0)");
        for (qint64 roomId = 1; roomId <= kRoomCount; ++roomId) {
            db->exec(QStringLiteral("INSERT INTO ROOM (ROOM_ID, ROOM_TYPE, ROOM_NAME, CREATED_UTC_MILLIS, "
                                    "LAST_MODIFIED_UTC_MILLIS) VALUES (%1, 1, 'r', 0, 0)")
                         .arg(roomId));
            db->exec(
                QStringLiteral("INSERT INTO USER_TO_ROOM_RELATION (USER_ID, ROOM_ID) VALUES (1, %1), (2, %1)")
                    .arg(roomId));
        }
        const QByteArray text
            = QStringLiteral("The build for Thursday is on staging; please check the login flow "
                             "before noon.")
                  .toUtf8()
                  .toHex();
        db->exec(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO TEXT_MESSAGE SELECT i + 1, 1, i % %2 + 1, 0, 0, 1, X'%3', "
                           "CASE WHEN i % 1000 = 999 THEN X'%4' ELSE X'%5' END, "
                           "1700000000000 + i * 1000, 1700000000000 + i * 1000 FROM n")
                .arg(kMessageCount - 1)
                .arg(kRoomCount)
                .arg(QString::fromLatin1(text))
                .arg(QString::fromLatin1(readByBlob({ 1 }).toHex()))
                .arg(QString::fromLatin1(readByBlob({ 1, 2 }).toHex())));
        db->exec("COMMIT");
        return filePath;
    }();
    return path;
}

// The plain storage and the cache over its own connection, opened once.
StorageImpl& plainStorage()
{
    static StorageImpl storage(databasePath());
    return storage;
}

StorageCacheImpl& storageCache()
{
    static StorageCacheImpl* cache = new StorageCacheImpl(new StorageImpl(databasePath()));
    return *cache;
}

// The latest messages of the room through its id map (its last entries,
// without walking the rest) and the messages by id.
qsizetype latestByMap(TextMessageDao* dao)
{
    const EntityIdToLastModifiedMap map = dao->textMessageIdToLastModifiedMap(kProbeRoomId);
    QList<qint64> ids;
    ids.reserve(kLatestCount);
    auto it = map.toMap().cend();
    while (ids.size() < kLatestCount && it != map.toMap().cbegin()) {
        --it;
        ids.append(it.key());
    }
    return dao->textMessagesByTextMessageIds(ids).size();
}

std::map<std::string, double>& medians()
{
    static std::map<std::string, double> figures;
    return figures;
}

template <typename Read> void run(benchmark::State& state, Read read)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(read());
    }
}

void BM_LatestColdDaoPaging(benchmark::State& state)
{
    TextMessageDao* dao = plainStorage().textMessageDao();
    run(state, [&] { return dao->textMessagesAfterTextMessageId(kProbeRoomId, 0, kLatestCount).size(); });
}

void BM_LatestColdDaoSamePath(benchmark::State& state)
{
    TextMessageDao* dao = plainStorage().textMessageDao();
    run(state, [&] { return latestByMap(dao); });
}

void BM_LatestWarmCache(benchmark::State& state)
{
    TextMessageDao* cache = storageCache().textMessageDao();
    latestByMap(cache);
    run(state, [&] { return latestByMap(cache); });
}

void BM_UnreadSummaryColdDao(benchmark::State& state)
{
    TextMessageDao* dao = plainStorage().textMessageDao();
    run(state, [&] { return dao->unreadTextMessagesSummary(kReaderId).unreadCountInRoom(kProbeRoomId); });
}

void BM_UnreadSummaryWarmCache(benchmark::State& state)
{
    TextMessageDao* cache = storageCache().textMessageDao();
    cache->unreadTextMessagesSummary(kReaderId);
    run(state, [&] { return cache->unreadTextMessagesSummary(kReaderId).unreadCountInRoom(kProbeRoomId); });
}

BENCHMARK(BM_LatestColdDaoPaging)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LatestColdDaoSamePath)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_LatestWarmCache)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_UnreadSummaryColdDao)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_UnreadSummaryWarmCache)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Keeps the medians of the runs to print the ratios at the end.
class MedianCollector : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.aggregate_name == "median") {
                medians()[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    databasePath();
    MedianCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto& m = medians();
    const auto ratio = [&](const char* cold, const char* warm) {
        return m.count(cold) && m.count(warm) && m[warm] > 0 ? m[cold] / m[warm] : 0.0;
    };
    std::printf("\nAt %lld messages in %lld rooms, medians of 5 runs (microseconds per read):\n",
        kMessageCount, kRoomCount);
    std::printf(
        "  latest %lld of a room, DAO paging query: %10.2f\n", kLatestCount, m["BM_LatestColdDaoPaging"]);
    std::printf(
        "  latest %lld of a room, DAO, cache's path: %9.2f\n", kLatestCount, m["BM_LatestColdDaoSamePath"]);
    std::printf("  latest %lld of a room, warm cache:        %9.2f\n", kLatestCount, m["BM_LatestWarmCache"]);
    std::printf("    ratio cold/warm: %.1fx (paging query), %.1fx (same path)\n",
        ratio("BM_LatestColdDaoPaging", "BM_LatestWarmCache"),
        ratio("BM_LatestColdDaoSamePath", "BM_LatestWarmCache"));
    std::printf("  unread summary of a user, DAO:            %9.2f\n", m["BM_UnreadSummaryColdDao"]);
    std::printf("  unread summary of a user, warm cache:     %9.2f\n", m["BM_UnreadSummaryWarmCache"]);
    std::printf(
        "    ratio cold/warm: %.1fx\n", ratio("BM_UnreadSummaryColdDao", "BM_UnreadSummaryWarmCache"));
    delete &storageCache();
    return 0;
}
