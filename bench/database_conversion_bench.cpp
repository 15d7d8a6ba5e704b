// Converting a version-8 database of 100,000 users, 1,000,000 messages and
// 100,000 memberships (with 1,000 rooms) into the version-9 file, as the
// server does once at start-up: rows per second, beside a bare
// INSERT INTO ... SELECT copy of the same tables between two attached files
// on the SQLite C API, into the same version-9 tables (taken from the
// converted file) with foreign keys on and one transaction. The bare copy
// moves the columns over and maps the plain numbers in SQL, but rewrites no
// blob: the gap is the cost of the row loop through the SQL module and of
// reading and writing the profile and metadata blobs. Both commit with
// SQLite's default durability, so each pays one flush to the disk.
//
// Run with --benchmark_repetitions=N for medians; the version-8 file is made
// once per process (a few seconds) and stays in the page cache.
#include "DatabaseConversion.h"
#include "V8Schema.h"
#include "V8ToV9DatabaseConvertor.h"
#include "serialization/ArgList.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kUsers = 100000;
constexpr int kRooms = 1000;
constexpr int kMessages = 1000000;
constexpr int kRelations = 100000;
constexpr qint64 kRowCount = qint64(kUsers) + kRooms + kMessages + kRelations;

const char* const kV8Name = "halvet_server_database_v8.db";
const char* const kV9Name = "halvet_server_database_v9.db";

void execOrDie(sqlite3* db, const QByteArray& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "SQL failed: %s\n", error ? error : "?");
        std::exit(1);
    }
}

QByteArray hexLiteral(const QByteArray& bytes)
{
    return "X'" + bytes.toHex() + "'";
}

QByteArray int64Bytes(qint64 value)
{
    QByteArray bytes(8, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// A profile as the old server wrote it: names, a birthday, a job, a phone
// number and an e-mail address.
QByteArray profileBlob()
{
    ArgList fields;
    auto field = [&](qint16 key, const auto& value) {
        ArgList f;
        f.append(key);
        f.append(value);
        fields.append(f.toByteArray());
    };
    field(2, QStringLiteral("Anna"));
    field(4, QStringLiteral("Berg"));
    field(6, qint64(2447893));
    field(7, QStringLiteral("Engineer"));
    field(8, QStringLiteral("Platform"));
    field(10, QStringList { QStringLiteral("+1 555 0100") });
    field(11, QStringList { QStringLiteral("anna.berg@example.org") });
    return fields.toByteArray();
}

// The metadata of an edited issue message read by two users.
QByteArray metadataBlob()
{
    ArgList properties;
    properties.append(qint16(1));
    properties.append(int64Bytes(1700000500000));
    properties.append(qint16(2));
    properties.append(
        QByteArray(int64Bytes(2) + int64Bytes(1700000600000) + int64Bytes(3) + int64Bytes(1700000700000)));
    ArgList metadata;
    metadata.append(qint8(1));
    metadata.append(qint16(256));
    metadata.append(qint8(3));
    metadata.append(qint8(2));
    metadata.append(qint8(5));
    metadata.append(qint64(7));
    metadata.append(qint8(6));
    metadata.append(properties.toByteArray());
    return metadata.toByteArray();
}

// The folder with the version-8 file, made once.
const QTemporaryDir& v8Folder()
{
    static QTemporaryDir dir;
    static const bool made = [] {
        const QByteArray path = QDir(dir.path()).filePath(QString::fromLatin1(kV8Name)).toUtf8();
        sqlite3* db = nullptr;
        sqlite3_open(path.constData(), &db);
        execOrDie(db, "PRAGMA synchronous = OFF; BEGIN;");
        execOrDie(db, v8_fixture::kSchema);
        const QByteArray series = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ";
        execOrDie(db,
            "INSERT INTO ID_COUNTER VALUES (1, " + QByteArray::number(kUsers + 1) + "), (2, "
                + QByteArray::number(kRooms + 1) + "), (3, " + QByteArray::number(kMessages + 1) + ");");
        execOrDie(db,
            series + QByteArray::number(kUsers)
                + ") INSERT INTO USER SELECT i, 'user' || i, '0123456789abcdef0123456789abcdef01234567', 0, "
                  "i % 100 = 1, "
                + hexLiteral(profileBlob()) + ", 1700000000000 + i FROM n;");
        execOrDie(db,
            series + QByteArray::number(kRooms)
                + ") INSERT INTO ROOM SELECT i, i % 2, 'room ' || i, 1700000000000 + i FROM n;");
        execOrDie(db,
            series + QByteArray::number(kRelations) + ") INSERT INTO USER_TO_ROOM_RELATION SELECT i, i % "
                + QByteArray::number(kRooms) + " + 1, i % 16 FROM n;");
        execOrDie(db,
            series + QByteArray::number(kMessages) + ") INSERT INTO TEXT_MESSAGE SELECT i, i % "
                + QByteArray::number(kUsers) + " + 1, i % " + QByteArray::number(kRooms)
                + " + 1, CASE WHEN i % 5 = 0 THEN i - 1 ELSE 0 END, i % 5, "
                  "CAST('Message number ' || i || ', with a little text as people write it.' AS BLOB), 3, "
                + hexLiteral(metadataBlob()) + ", 1700000000000 + i, 1700000000000 + i FROM n;");
        execOrDie(db, "COMMIT;");
        sqlite3_close(db);
        return true;
    }();
    Q_UNUSED(made);
    return dir;
}

double seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// The version-9 table statements of a converted file, in creation order.
QByteArray v9TableSchema(const QString& v9Path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(v9Path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(
        db, "SELECT sql FROM sqlite_master WHERE type = 'table' ORDER BY rowid", -1, &select, nullptr);
    QByteArray schema;
    while (sqlite3_step(select) == SQLITE_ROW) {
        schema += reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
        schema += ";\n";
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    return schema;
}

double convertOnce(const QString& folder)
{
    QElapsedTimer timer;
    timer.start();
    if (!convertPreviousVersionDatabaseIfPresent(folder)) {
        std::fprintf(stderr, "conversion failed\n");
        std::exit(1);
    }
    return seconds(timer);
}

double bareCopyOnce(const QString& v8Path, const QString& targetPath, const QByteArray& schema)
{
    QFile::remove(targetPath);
    QElapsedTimer timer;
    timer.start();
    sqlite3* db = nullptr;
    sqlite3_open(targetPath.toUtf8().constData(), &db);
    execOrDie(db, "PRAGMA foreign_keys = ON;");
    sqlite3_stmt* attach = nullptr;
    sqlite3_prepare_v2(db, "ATTACH ?1 AS old", -1, &attach, nullptr);
    sqlite3_bind_text(attach, 1, v8Path.toUtf8().constData(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(attach) != SQLITE_DONE) {
        std::fprintf(stderr, "ATTACH failed: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    sqlite3_finalize(attach);
    execOrDie(db, "BEGIN;");
    execOrDie(db, schema);
    execOrDie(db,
        "INSERT INTO main.ID_COUNTER SELECT ENTITY_TYPE, NEXT_ENTITY_ID FROM old.ID_COUNTER;"
        "INSERT INTO main.ROOM SELECT ROOM_ID, ROOM_TYPE, ROOM_NAME, NULL, LAST_MODIFIED_UTC_MILLIS, "
        "LAST_MODIFIED_UTC_MILLIS FROM old.ROOM;"
        "INSERT INTO main.USER SELECT USER_ID, USER_NAME, PASSWORD_HASH, ACCOUNT_STATUS, USER_ROLES & 1, "
        "PROFILE_FIELDS, LAST_MODIFIED_UTC_MILLIS, LAST_MODIFIED_UTC_MILLIS FROM old.USER;"
        "INSERT INTO main.USER_TO_ROOM_RELATION SELECT USER_ID, ROOM_ID, STATE FROM "
        "old.USER_TO_ROOM_RELATION;"
        "INSERT INTO main.USER_PICTURE SELECT USER_ID, USER_PICTURE_DATA, NULL, LAST_MODIFIED_UTC_MILLIS, "
        "LAST_MODIFIED_UTC_MILLIS FROM old.USER_PICTURE;"
        "INSERT INTO main.TEXT_MESSAGE SELECT TEXT_MESSAGE_ID, USER_ID, ROOM_ID, PARENT_TEXT_MESSAGE_ID, 0, "
        "CASE WHEN CONTENT_TYPE BETWEEN 2 AND 4 THEN CONTENT_TYPE ELSE 1 END, CAST(CONTENT AS TEXT), "
        "METADATA, "
        "CREATED_UTC_MILLIS, LAST_MODIFIED_UTC_MILLIS FROM old.TEXT_MESSAGE;"
        "INSERT INTO main.ATTACHMENT SELECT ATTACHMENT_ID, TEXT_MESSAGE_ID, ROOM_ID, ATTACHMENT_STATE, "
        "FILE_NAME, "
        "FILE_SIZE, FILE_CHECKSUM, HAS_THUMBNAIL, LAST_MODIFIED_UTC_MILLIS, LAST_MODIFIED_UTC_MILLIS "
        "FROM old.ATTACHMENT;"
        "INSERT INTO main.ATTACHMENT_DOWNLOAD_TASK SELECT * FROM old.ATTACHMENT_DOWNLOAD_TASK;"
        "INSERT INTO main.ATTACHMENT_UPLOAD_TASK SELECT * FROM old.ATTACHMENT_UPLOAD_TASK;"
        "INSERT INTO main.LOCAL_DATA_ITEM SELECT * FROM old.LOCAL_DATA_ITEM;"
        "INSERT INTO main.SERVER_PROPERTY SELECT * FROM old.SERVER_PROPERTY;"
        "COMMIT;");
    sqlite3_close(db);
    return seconds(timer);
}

void BM_ConvertV8Database(benchmark::State& state)
{
    const QString folder = v8Folder().path();
    const QString v8Path = QDir(folder).filePath(QString::fromLatin1(kV8Name));
    const QString v9Path = QDir(folder).filePath(QString::fromLatin1(kV9Name));
    const QString barePath = QDir(folder).filePath(QStringLiteral("bare.db"));
    QByteArray schema;
    double convertSeconds = 0;
    double bareSeconds = 0;
    for (auto _ : state) {
        QFile::remove(v9Path);
        convertSeconds = convertOnce(folder);
        if (schema.isEmpty()) {
            schema = v9TableSchema(v9Path);
        }
        bareSeconds = bareCopyOnce(v8Path, barePath, schema);
        state.SetIterationTime(convertSeconds);
    }
    QFile::remove(v9Path);
    QFile::remove(barePath);
    state.counters["rows"] = double(kRowCount);
    state.counters["convert_rows_per_s"] = double(kRowCount) / convertSeconds;
    state.counters["bare_rows_per_s"] = double(kRowCount) / bareSeconds;
    state.counters["convert_over_bare"] = convertSeconds / bareSeconds;
    std::printf("Conversion:             %9.0f rows/s (%.3f s)\n"
                "Bare INSERT ... SELECT: %9.0f rows/s (%.3f s)  conversion/bare %.2f\n",
        double(kRowCount) / convertSeconds, convertSeconds, double(kRowCount) / bareSeconds, bareSeconds,
        convertSeconds / bareSeconds);
}

BENCHMARK(BM_ConvertV8Database)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The blob work alone that the conversion does per message row: the old
// metadata read into the properties, and the version-9 blob written.
void BM_RewriteMessageBlobs(benchmark::State& state)
{
    const QByteArray metadata = metadataBlob();
    for (auto _ : state) {
        TextMessageType type = TextMessageType::Regular;
        TextMessageProperties properties;
        V8ToV9DatabaseConvertor::processSerializedTextMessageMetadata(metadata, &type, &properties);
        benchmark::DoNotOptimize(properties.toByteArray());
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_RewriteMessageBlobs)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
