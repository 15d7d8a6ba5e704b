/*
 * Converts a version-8 SQLite database file into a version-9 file in the same folder.
 * tryToConvertIfNotExists checks which files exist and takes a lock file. It then opens the old
 * file read-only and a work file, and inside one transaction creates the fixed version-9 tables
 * and copies each table row by row through copyTable. The per-table lambdas in convertTables
 * reshape the columns and rebuild property blobs from the old serialized profile fields, message
 * metadata and state bits. The work file is renamed to the version-9 name only after COMMIT and
 * after both connections are closed. Any error thrown along the way ends in abandonConversion,
 * which closes the connections and deletes the work files.
 */
#include "V8ToV9DatabaseConvertor.h"

#include "attachment/AttachmentProperties.h"
#include "enums/IssueStatus.h"
#include "enums/IssueType.h"
#include "enums/TextMarkupType.h"
#include "enums/TextMessagePriority.h"
#include "room/UserToRoomRelationProperties.h"
#include "serialization/ArgList.h"
#include "text_message/DateTimeDuration.h"
#include "text_message/TextMessageReadTimestamps.h"
#include "user/UserPictureProperties.h"

#include <QDate>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <QtEndian>

#include <algorithm>
#include <limits>

namespace {

// The version-9 tables, in the order they are created and filled: a table
// comes after the tables its foreign keys reference. This is the version-9
// schema as it stands, without the session-snapshot table and the indexes,
// which the storage adds when it opens the file. It is fixed here rather than
// taken from the storage layer: a conversion produces version 9 exactly,
// whatever later versions of the storage add.
const char* const kCreateTableStatements[] = {
    "CREATE TABLE IF NOT EXISTS ID_COUNTER (ENTITY_TYPE INTEGER PRIMARY KEY, NEXT_ENTITY_ID INTEGER)",
    "CREATE TABLE IF NOT EXISTS ROOM (ROOM_ID INTEGER PRIMARY KEY, ROOM_TYPE INTEGER NOT NULL, ROOM_NAME "
    "TEXT, PROPERTIES BLOB, CREATED_UTC_MILLIS INTEGER NOT NULL, LAST_MODIFIED_UTC_MILLIS INTEGER NOT "
    "NULL)",
    "CREATE TABLE IF NOT EXISTS USER (USER_ID INTEGER PRIMARY KEY, USER_NAME TEXT UNIQUE NOT NULL, "
    "PASSWORD_HASH TEXT NOT NULL, ACCOUNT_STATUS INTEGER NOT NULL, IS_ADMIN INTEGER NOT NULL, PROPERTIES "
    "BLOB, CREATED_UTC_MILLIS INTEGER NOT NULL, LAST_MODIFIED_UTC_MILLIS INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS USER_TO_ROOM_RELATION (USER_ID INTEGER NOT NULL, ROOM_ID INTEGER NOT NULL, "
    "PROPERTIES BLOB, PRIMARY KEY (USER_ID, ROOM_ID), FOREIGN KEY (USER_ID) REFERENCES USER (USER_ID), "
    "FOREIGN KEY (ROOM_ID) REFERENCES ROOM (ROOM_ID))",
    "CREATE TABLE IF NOT EXISTS USER_PICTURE (USER_ID INTEGER PRIMARY KEY, IMAGE_DATA BLOB, PROPERTIES "
    "BLOB, CREATED_UTC_MILLIS INTEGER NOT NULL, LAST_MODIFIED_UTC_MILLIS INTEGER NOT NULL, FOREIGN KEY "
    "(USER_ID) REFERENCES USER (USER_ID))",
    "CREATE TABLE IF NOT EXISTS TEXT_MESSAGE (TEXT_MESSAGE_ID INTEGER PRIMARY KEY, USER_ID INTEGER NOT "
    "NULL, ROOM_ID INTEGER NOT NULL, PARENT_TEXT_MESSAGE_ID INTEGER NOT NULL, TEXT_MESSAGE_TYPE INTEGER "
    "NOT NULL, TEXT_MARKUP_TYPE INTEGER NOT NULL, TEXT_MESSAGE_TEXT TEXT, PROPERTIES BLOB, "
    "CREATED_UTC_MILLIS INTEGER NOT NULL, LAST_MODIFIED_UTC_MILLIS INTEGER NOT NULL, FOREIGN KEY "
    "(USER_ID) REFERENCES USER (USER_ID), FOREIGN KEY (ROOM_ID) REFERENCES ROOM (ROOM_ID))",
    "CREATE TABLE IF NOT EXISTS ATTACHMENT (ATTACHMENT_ID INTEGER PRIMARY KEY, TEXT_MESSAGE_ID INTEGER NOT "
    "NULL, ROOM_ID INTEGER NOT NULL, ATTACHMENT_STATE INTEGER NOT NULL, FILE_NAME TEXT, FILE_SIZE "
    "INTEGER NOT NULL, FILE_CHECKSUM BLOB, PROPERTIES BLOB, CREATED_UTC_MILLIS INTEGER NOT NULL, "
    "LAST_MODIFIED_UTC_MILLIS INTEGER NOT NULL, FOREIGN KEY (TEXT_MESSAGE_ID) REFERENCES TEXT_MESSAGE "
    "(TEXT_MESSAGE_ID), FOREIGN KEY (ROOM_ID) REFERENCES ROOM (ROOM_ID))",
    "CREATE TABLE IF NOT EXISTS ATTACHMENT_DOWNLOAD_TASK (ATTACHMENT_ID INTEGER PRIMARY KEY, "
    "FILE_PATH_NAME TEXT, STATE INTEGER NOT NULL, FOREIGN KEY (ATTACHMENT_ID) REFERENCES ATTACHMENT "
    "(ATTACHMENT_ID))",
    "CREATE TABLE IF NOT EXISTS ATTACHMENT_UPLOAD_TASK (ATTACHMENT_ID INTEGER PRIMARY KEY, FILE_PATH_NAME "
    "TEXT, STATE INTEGER NOT NULL, FOREIGN KEY (ATTACHMENT_ID) REFERENCES ATTACHMENT (ATTACHMENT_ID))",
    "CREATE TABLE IF NOT EXISTS LOCAL_DATA_ITEM (LOCAL_DATA_ITEM_ID INTEGER PRIMARY KEY, DATA_TYPE "
    "INTEGER NOT NULL, DATA BLOB)",
    "CREATE TABLE IF NOT EXISTS SERVER_PROPERTY (TYPE INTEGER PRIMARY KEY, DATA BLOB)",
};

// The keys of the version-8 profile fields.
enum ProfileFieldKey : qint16
{
    // The later keys count up from 1, so DateOfBirthField is 6 and PhoneNumbersField through
    // PostalAddressesField are 10 to 13. userPropsFromSerializedProfileFields relies on this
    // order: keys from PhoneNumbersField up hold lists.
    TitleField = 1,
    FirstNameField,
    MiddleNameField,
    LastNameField,
    NicknameField,
    DateOfBirthField,
    JobTitleField,
    JobDepartmentField,
    JobDescriptionField,
    PhoneNumbersField,
    EmailAddressesField,
    SocialProfileUrlsField,
    PostalAddressesField,
};

// The keys of the version-8 message metadata.
enum MetadataKey : qint8
{
    // Numbered 1 to 6. Metadata keys outside that range are skipped with a warning, and
    // PropertiesMetadata is the one handled by the default branch.
    TypeMetadata = 1,
    DateTimeDurationMetadata,
    IssueStatusMetadata,
    IssueTypeMetadata,
    IssueAssigneeMetadata,
    PropertiesMetadata,
};

// The keys of the properties blob inside the metadata.
enum MetadataPropertyKey : qint16
{
    // Numbered 1 to 3.
    LastEditedProperty = 1,
    ReadTimestampsProperty,
    // Known and dropped: the version-9 properties have no place for it.
    IgnoredProperty,
};

// The version-8 "no date" day number.
constexpr qint64 NoDateJulianDay = -1;

// The progress lines of one table's copy.
class LogTableCvt
{
public:
    // Logs the start line and starts the timer. If the copy throws, end() is never reached, so a
    // failed table shows only its start line.
    explicit LogTableCvt(const QString& tableName)
        : m_tableName(tableName)
    {
        // The four-space indent nests these lines under convertTables' "  Converting tables..."
        // line.
        qDebug().noquote() << QStringLiteral("    Converting ") + m_tableName + QStringLiteral(" table...");
        m_timer.start();
    }

    void end()
    {
        // The elapsed time counts from construction, so it covers the SELECT, the prepare and
        // every row.
        qDebug().noquote() << QStringLiteral("    Done converting ") + m_tableName + QStringLiteral(" table.")
                + QStringLiteral(" (") + QString::number(m_timer.elapsed()) + QStringLiteral(" ms)");
    }

private:
    QString m_tableName;
    QElapsedTimer m_timer;
};

// An error of the conversion itself, thrown and logged like the driver's.
QSqlError conversionError(const QString& text)
{
    // Conversion errors are thrown as QSqlError, so the catch in tryToConvertIfNotExists logs them
    // the same way as driver errors.
    return QSqlError(QString(), text, QSqlError::UnknownError);
}

QString selectSql(const QString& table, const QStringList& columns)
{
    // For example, ID_COUNTER with its two columns gives "SELECT ENTITY_TYPE, NEXT_ENTITY_ID FROM
    // ID_COUNTER".
    return QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + table;
}

QString insertSql(const QString& table, const QStringList& columns)
{
    QStringList placeholders;
    // One placeholder per column. For example, the three task columns give "INSERT INTO
    // ATTACHMENT_DOWNLOAD_TASK (ATTACHMENT_ID, FILE_PATH_NAME, STATE) VALUES (?, ?, ?)".
    placeholders.fill(QStringLiteral("?"), columns.size());
    return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns.join(QStringLiteral(", "))
        + QStringLiteral(") VALUES (") + placeholders.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Binds one row's values to the INSERT's placeholders, by position.
class RowBinder
{
public:
    // copyTable makes a new binder for each row, so positions start again at 0 every time.
    explicit RowBinder(QSqlQuery* insert)
        : m_insert(insert)
    {
    }

    RowBinder& operator<<(const QVariant& value)
    {
        // The order of the << calls must be the order of insertColumns, since placeholders are
        // bound by position only.
        m_insert->bindValue(m_position++, value);
        return *this;
    }

private:
    // Borrowed from copyTable; the binder lives only for one row.
    QSqlQuery* m_insert;
    int m_position = 0;
};

// Copies one table: every row of `selectColumns` from the version-8
// connection, in the file's natural order, through one prepared INSERT of
// `insertColumns` on the version-9 connection. bindRow(select, binder) binds
// the row's version-9 values. Throws the failing query's QSqlError.
template <typename BindRow>
void copyTable(const QSqlDatabase& v8Database, const QSqlDatabase& v9Database, const QString& table,
    const QStringList& selectColumns, const QStringList& insertColumns, BindRow bindRow)
{
    LogTableCvt log(table);
    QSqlQuery select(v8Database);
    // Forward-only lets each row be read once, in order, without the driver keeping earlier rows.
    select.setForwardOnly(true);
    if (!select.exec(selectSql(table, selectColumns))) {
        throw select.lastError();
    }
    QSqlQuery insert(v9Database);
    // The INSERT is prepared once and executed again for each row with new bindings.
    if (!insert.prepare(insertSql(table, insertColumns))) {
        throw insert.lastError();
    }
    while (select.next()) {
        RowBinder binder(&insert);
        bindRow(select, binder);
        // The first failing row stops the copy. Because everything runs in one transaction, the
        // rows already inserted are rolled back when the connection is closed.
        if (!insert.exec()) {
            throw insert.lastError();
        }
    }
    // next() is false both at the end and on a failed step.
    if (select.lastError().type() != QSqlError::NoError) {
        throw select.lastError();
    }
    log.end();
}

qint64 toInt64(const QVariant& value)
{
    // QVariant::toLongLong gives 0 for a NULL value or for text that is not a number, so those
    // read as 0.
    return value.toLongLong();
}

// An integer read as the 32-bit number an enumeration takes; numbers beyond
// that range stay unknown numbers instead of wrapping onto known ones.
int toEnumNumber(qint64 value)
{
    // For example, 4294967297 would wrap to 1 under a plain int cast, but is clamped to 2147483647
    // here.
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Only the "no date" number -1 is mapped here; every other day number goes to fromJulianDay.
QDate dateFromJulianDay(qint64 julianDay)
{
    // Out of the date type's range, fromJulianDay gives the null date itself.
    return julianDay == NoDateJulianDay ? QDate() : QDate::fromJulianDay(julianDay);
}

// Removes the work file and the journal files SQLite may have left beside it;
// throws when one of them is there and stays.
void removeWorkFiles(const QString& workPath)
{
    // The empty suffix stands for the work file itself; the others are its rollback-journal and
    // WAL companions.
    for (const QString& suffix :
        { QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm") }) {
        QFile file(workPath + suffix);
        // Files that are not there are passed over. The first file that is there but cannot be
        // removed throws, and the files after it are not tried.
        if (file.exists() && !file.remove()) {
            throw conversionError(
                QStringLiteral("Cannot remove file %1: %2").arg(file.fileName(), file.errorString()));
        }
    }
}

} // namespace

V8ToV9DatabaseConvertor::~V8ToV9DatabaseConvertor()
{
    // Releases both registered connections even when the object is destroyed without
    // tryToConvertIfNotExists having reached its own cleanup.
    closeConnections();
}

bool V8ToV9DatabaseConvertor::tryToConvertIfNotExists(const QString& storageDirPath)
{
    const QDir dir(storageDirPath);
    // With no folder there is nothing to convert, which counts as success.
    if (storageDirPath.isEmpty() || !dir.exists()) {
        return true;
    }
    const QString v8Path = dir.filePath(QString::fromLatin1(V8FileName));
    // No version-8 file: nothing to convert.
    if (!QFileInfo::exists(v8Path)) {
        return true;
    }
    const QString v9Path = dir.filePath(QString::fromLatin1(V9FileName));
    // An existing version-9 file means the conversion was done before, or never needed. The
    // version-8 file is then left alone.
    if (QFileInfo::exists(v9Path)) {
        return true;
    }
    const QString workPath = dir.filePath(QString::fromLatin1(V9WorkFileName));

    // Two servers started at once on one folder would otherwise write the
    // same work file; the database lock is only taken after the conversion.
    // A lock left by a process that died is taken over.
    QLockFile lock(workPath + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    // A zero timeout tries once and does not wait for the other process.
    if (!lock.tryLock(0)) {
        // LockFailedError means another process holds the lock; any other lock error is reported
        // as a failure to create the file.
        qCritical() << "Database conversion failed:"
                    << (lock.error() == QLockFile::LockFailedError
                               ? QStringLiteral("Another process is converting the database.")
                               : QStringLiteral("Cannot create lock file %1")
                                     .arg(workPath + QStringLiteral(".lock")));
        // False is the failure result the caller acts on.
        return false;
    }
    if (QFileInfo::exists(v9Path)) {
        // That other process has just finished.
        return true;
    }

    // All the following progress lines fall between this one and the "Done converting database."
    // line.
    qDebug() << "Start converting database from v8 to v9...";
    QElapsedTimer timer;
    timer.start();
    try {
        // A run that was killed leaves its work file; it was never renamed,
        // so nothing relies on it.
        removeWorkFiles(workPath);
        // The old file is only read, whatever happens here.
        openConnection(&m_v8Database, v8Path, true);
        // Opened read-write, so SQLite creates the work file.
        openConnection(&m_v9Database, workPath, false);
        execOnV9(QStringLiteral("PRAGMA foreign_keys = ON"));
        // The whole copy is one transaction: a larger page cache (64 MiB, for
        // the conversion only) spares most of the spills of dirty pages to
        // the file before the commit.
        execOnV9(QStringLiteral("PRAGMA cache_size = -65536"));
        // From here on, the CREATE TABLEs and every copied row are undone together if anything
        // fails before COMMIT.
        execOnV9(QStringLiteral("BEGIN TRANSACTION"));
        createTables();
        convertTables();
        // After COMMIT the work file holds the complete version-9 data, but it still does not bear
        // the version-9 name.
        execOnV9(QStringLiteral("COMMIT"));
        // SQLite releases the work file before it is renamed.
        closeConnections();
        QFile workFile(workPath);
        // QFile::rename does not overwrite an existing file, so a version-9 file that appeared in
        // the meantime makes this fail instead of being replaced.
        if (!workFile.rename(v9Path)) {
            throw conversionError(
                QStringLiteral("Cannot rename %1 to %2: %3").arg(workPath, v9Path, workFile.errorString()));
        }
    } catch (const QSqlError& error) {
        // Every open, exec, prepare and file error arrives here as a QSqlError.
        qCritical() << "Database conversion failed:" << error.text();
        abandonConversion(workPath);
        return false;
    } catch (...) {
        // Any other exception, such as an allocation failure, gets the same cleanup and result.
        qCritical() << "Database conversion failed:"
                    << "unspecified error";
        abandonConversion(workPath);
        return false;
    }
    // Reached only after the rename succeeded.
    qDebug("Done converting database. (%lld ms)", static_cast<long long>(timer.elapsed()));
    return true;
}

void V8ToV9DatabaseConvertor::createTables()
{
    qDebug() << "  Creating tables...";
    QElapsedTimer timer;
    timer.start();
    // The statements run in array order, inside the transaction that tryToConvertIfNotExists
    // opened, and IF NOT EXISTS makes each of them harmless on a table that is already there.
    for (const char* statement : kCreateTableStatements) {
        execOnV9(QString::fromLatin1(statement));
    }
    qDebug("  Done creating tables. (%lld ms)", static_cast<long long>(timer.elapsed()));
}

void V8ToV9DatabaseConvertor::convertTables()
{
    // The tables are copied in the same order as kCreateTableStatements, each after the tables its
    // foreign keys reference.
    qDebug() << "  Converting tables...";
    QElapsedTimer timer;
    timer.start();

    // ID_COUNTER keeps its form; its values are copied as read.
    copyTable(m_v8Database, m_v9Database, QStringLiteral("ID_COUNTER"),
        { QStringLiteral("ENTITY_TYPE"), QStringLiteral("NEXT_ENTITY_ID") },
        { QStringLiteral("ENTITY_TYPE"), QStringLiteral("NEXT_ENTITY_ID") },
        [](const QSqlQuery& row, RowBinder& out) { out << row.value(0) << row.value(1); });

    // The old ROOM had no PROPERTIES, so it becomes NULL, and the last-modified time fills both
    // time columns.
    copyTable(m_v8Database, m_v9Database, QStringLiteral("ROOM"),
        { QStringLiteral("ROOM_ID"), QStringLiteral("ROOM_TYPE"), QStringLiteral("ROOM_NAME"),
            QStringLiteral("LAST_MODIFIED_UTC_MILLIS") },
        { QStringLiteral("ROOM_ID"), QStringLiteral("ROOM_TYPE"), QStringLiteral("ROOM_NAME"),
            QStringLiteral("PROPERTIES"), QStringLiteral("CREATED_UTC_MILLIS"),
            QStringLiteral("LAST_MODIFIED_UTC_MILLIS") },
        [](const QSqlQuery& row, RowBinder& out) {
            // The old file kept no creation time: the last change is the
            // best known one.
            const QVariant lastModified = row.value(3);
            // The bound order is ROOM_ID, ROOM_TYPE, ROOM_NAME, PROPERTIES, CREATED,
            // LAST_MODIFIED.
            out << row.value(0) << row.value(1) << row.value(2) << QVariant() << lastModified << lastModified;
        });

    // USER_ROLES becomes IS_ADMIN, PROFILE_FIELDS becomes PROPERTIES, and the last-modified time
    // fills both time columns.
    copyTable(m_v8Database, m_v9Database, QStringLiteral("USER"),
        { QStringLiteral("USER_ID"), QStringLiteral("USER_NAME"), QStringLiteral("PASSWORD_HASH"),
            QStringLiteral("ACCOUNT_STATUS"), QStringLiteral("USER_ROLES"), QStringLiteral("PROFILE_FIELDS"),
            QStringLiteral("LAST_MODIFIED_UTC_MILLIS") },
        { QStringLiteral("USER_ID"), QStringLiteral("USER_NAME"), QStringLiteral("PASSWORD_HASH"),
            QStringLiteral("ACCOUNT_STATUS"), QStringLiteral("IS_ADMIN"), QStringLiteral("PROPERTIES"),
            QStringLiteral("CREATED_UTC_MILLIS"), QStringLiteral("LAST_MODIFIED_UTC_MILLIS") },
        [](const QSqlQuery& row, RowBinder& out) {
            // Bit 0 of the old role set is the administrator role.
            const qint64 isAdmin = toInt64(row.value(4)) & 1;
            // Profile fields that cannot be read still give the blob of default UserProperties,
            // not NULL.
            const QByteArray properties
                = userPropsFromSerializedProfileFields(row.value(5).toByteArray()).toByteArray();
            const QVariant lastModified = row.value(6);
            out << row.value(0) << row.value(1) << row.value(2) << row.value(3) << QVariant(isAdmin)
                << QVariant(properties) << lastModified << lastModified;
        });

    copyTable(m_v8Database, m_v9Database, QStringLiteral("USER_TO_ROOM_RELATION"),
        { QStringLiteral("USER_ID"), QStringLiteral("ROOM_ID"), QStringLiteral("STATE") },
        { QStringLiteral("USER_ID"), QStringLiteral("ROOM_ID"), QStringLiteral("PROPERTIES") },
        [](const QSqlQuery& row, RowBinder& out) {
            // For example, state 5 (binary 101) gives a moderator relation that is pinned, not
            // archived and not muted. Bits above 0x8 are dropped.
            const qint64 state = toInt64(row.value(2));
            UserToRoomRelationProperties properties;
            properties.setIsModerator(state & 0x1);
            properties.setIsArchived(state & 0x2);
            properties.setIsPinned(state & 0x4);
            properties.setIsNotificationsMuted(state & 0x8);
            out << row.value(0) << row.value(1) << QVariant(properties.toByteArray());
        });

    // The old picture bytes move to IMAGE_DATA as read.
    copyTable(m_v8Database, m_v9Database, QStringLiteral("USER_PICTURE"),
        { QStringLiteral("USER_ID"), QStringLiteral("USER_PICTURE_DATA"),
            QStringLiteral("LAST_MODIFIED_UTC_MILLIS") },
        { QStringLiteral("USER_ID"), QStringLiteral("IMAGE_DATA"), QStringLiteral("PROPERTIES"),
            QStringLiteral("CREATED_UTC_MILLIS"), QStringLiteral("LAST_MODIFIED_UTC_MILLIS") },
        [](const QSqlQuery& row, RowBinder& out) {
            // The empty blob of the default properties is written as NULL.
            const QByteArray properties = UserPictureProperties().toByteArray();
            const QVariant lastModified = row.value(2);
            out << row.value(0) << row.value(1) << (properties.isEmpty() ? QVariant() : QVariant(properties))
                << lastModified << lastModified;
        });

    // CONTENT_TYPE becomes TEXT_MARKUP_TYPE, PRIORITY and METADATA become PROPERTIES, and CONTENT
    // becomes text. Both old time columns are copied as they are.
    copyTable(m_v8Database, m_v9Database, QStringLiteral("TEXT_MESSAGE"),
        { QStringLiteral("TEXT_MESSAGE_ID"), QStringLiteral("USER_ID"), QStringLiteral("ROOM_ID"),
            QStringLiteral("PARENT_TEXT_MESSAGE_ID"), QStringLiteral("CONTENT_TYPE"),
            QStringLiteral("CONTENT"), QStringLiteral("PRIORITY"), QStringLiteral("METADATA"),
            QStringLiteral("CREATED_UTC_MILLIS"), QStringLiteral("LAST_MODIFIED_UTC_MILLIS") },
        { QStringLiteral("TEXT_MESSAGE_ID"), QStringLiteral("USER_ID"), QStringLiteral("ROOM_ID"),
            QStringLiteral("PARENT_TEXT_MESSAGE_ID"), QStringLiteral("TEXT_MESSAGE_TYPE"),
            QStringLiteral("TEXT_MARKUP_TYPE"), QStringLiteral("TEXT_MESSAGE_TEXT"),
            QStringLiteral("PROPERTIES"), QStringLiteral("CREATED_UTC_MILLIS"),
            QStringLiteral("LAST_MODIFIED_UTC_MILLIS") },
        [](const QSqlQuery& row, RowBinder& out) {
            const qint64 contentType = toInt64(row.value(4));
            // Content types from TextHtml to TextCode, inclusive, are taken as the markup type.
            // Anything outside that range, including NULL read as 0, becomes TextPlain.
            const qint64 markupType
                = contentType >= TextMarkupType::TextHtml && contentType <= TextMarkupType::TextCode
                ? contentType
                : qint64(TextMarkupType::TextPlain);
            // Regular is the default; a TypeMetadata item in the metadata can override it.
            TextMessageType type = TextMessageType::Regular;
            TextMessageProperties properties;
            // Clamped first, so a priority beyond 32 bits stays an unknown number for fromInt
            // instead of wrapping.
            properties.setPriority(TextMessagePriority::fromInt(toEnumNumber(toInt64(row.value(6)))));
            // Metadata is applied after the priority, so it can add to the properties but leaves
            // the priority as set.
            processSerializedTextMessageMetadata(row.value(7).toByteArray(), &type, &properties);
            // CONTENT is read as bytes and decoded as UTF-8 into the TEXT_MESSAGE_TEXT column.
            out << row.value(0) << row.value(1) << row.value(2) << row.value(3)
                << QVariant(qint64(type.toInt())) << QVariant(markupType)
                << QVariant(QString::fromUtf8(row.value(5).toByteArray()))
                << QVariant(properties.toByteArray()) << row.value(8) << row.value(9);
        });

    copyTable(m_v8Database, m_v9Database, QStringLiteral("ATTACHMENT"),
        { QStringLiteral("ATTACHMENT_ID"), QStringLiteral("TEXT_MESSAGE_ID"), QStringLiteral("ROOM_ID"),
            QStringLiteral("ATTACHMENT_STATE"), QStringLiteral("FILE_NAME"), QStringLiteral("FILE_SIZE"),
            QStringLiteral("FILE_CHECKSUM"), QStringLiteral("FILE_METADATA"), QStringLiteral("HAS_THUMBNAIL"),
            QStringLiteral("LAST_MODIFIED_UTC_MILLIS") },
        { QStringLiteral("ATTACHMENT_ID"), QStringLiteral("TEXT_MESSAGE_ID"), QStringLiteral("ROOM_ID"),
            QStringLiteral("ATTACHMENT_STATE"), QStringLiteral("FILE_NAME"), QStringLiteral("FILE_SIZE"),
            QStringLiteral("FILE_CHECKSUM"), QStringLiteral("PROPERTIES"),
            QStringLiteral("CREATED_UTC_MILLIS"), QStringLiteral("LAST_MODIFIED_UTC_MILLIS") },
        [](const QSqlQuery& row, RowBinder& out) {
            // FILE_METADATA (column 7) has no place in version 9.
            const AttachmentProperties properties(toInt64(row.value(8)) != 0);
            // Any non-zero HAS_THUMBNAIL means true; NULL reads as 0 and so as false.
            const QVariant lastModified = row.value(9);
            out << row.value(0) << row.value(1) << row.value(2) << row.value(3) << row.value(4)
                << row.value(5) << row.value(6) << QVariant(properties.toByteArray()) << lastModified
                << lastModified;
        });

    // Both task tables have these three columns, in version 8 and in version 9 alike.
    const QStringList taskColumns
        = { QStringLiteral("ATTACHMENT_ID"), QStringLiteral("FILE_PATH_NAME"), QStringLiteral("STATE") };
    // The tables whose rows keep their form: every column as read.
    const auto asRead = [](const QStringList& columns) {
        // Only the column count is captured, so the returned lambda does not refer to the list it
        // was made from.
        return [count = int(columns.size())](const QSqlQuery& row, RowBinder& out) {
            for (int column = 0; column < count; ++column) {
                out << row.value(column);
            }
        };
    };
    copyTable(m_v8Database, m_v9Database, QStringLiteral("ATTACHMENT_DOWNLOAD_TASK"), taskColumns,
        taskColumns, asRead(taskColumns));
    copyTable(m_v8Database, m_v9Database, QStringLiteral("ATTACHMENT_UPLOAD_TASK"), taskColumns, taskColumns,
        asRead(taskColumns));

    // LOCAL_DATA_ITEM is copied unchanged.
    const QStringList localDataItemColumns
        = { QStringLiteral("LOCAL_DATA_ITEM_ID"), QStringLiteral("DATA_TYPE"), QStringLiteral("DATA") };
    copyTable(m_v8Database, m_v9Database, QStringLiteral("LOCAL_DATA_ITEM"), localDataItemColumns,
        localDataItemColumns, asRead(localDataItemColumns));

    // SERVER_PROPERTY is copied unchanged.
    const QStringList serverPropertyColumns = { QStringLiteral("TYPE"), QStringLiteral("DATA") };
    copyTable(m_v8Database, m_v9Database, QStringLiteral("SERVER_PROPERTY"), serverPropertyColumns,
        serverPropertyColumns, asRead(serverPropertyColumns));

    qDebug("  Done converting tables. (%lld ms)", static_cast<long long>(timer.elapsed()));
}

// The file path serves as the connection name, which keeps the two connections apart and lets
// closeConnections remove them by name.
void V8ToV9DatabaseConvertor::openConnection(QSqlDatabase* target, const QString& filePath, bool readOnly)
{
    *target = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), filePath);
    // For QSQLITE the database name is the file path.
    target->setDatabaseName(filePath);
    if (readOnly) {
        // A read-only open cannot create or change the version-8 file.
        target->setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    }
    // The connection is stored in target before open() is tried, so a failed open still leaves its
    // name behind for closeConnections to remove.
    if (!target->open()) {
        throw target->lastError();
    }
}

void V8ToV9DatabaseConvertor::execOnV9(const QString& sql)
{
    // Each call runs one statement on its own query object and throws on the first error.
    QSqlQuery query(m_v9Database);
    if (!query.exec(sql)) {
        throw query.lastError();
    }
}

void V8ToV9DatabaseConvertor::abandonConversion(const QString& workPath)
{
    // Closing rolls the open transaction back; then nothing of the run is
    // left. A work file that cannot be removed is harmless: it never bears
    // the version-9 name, and the next run removes it first.
    closeConnections();
    // The run has already failed, so an error here is only logged, and its removal error never
    // hides the first one.
    try {
        removeWorkFiles(workPath);
    } catch (const QSqlError& error) {
        qCritical() << error.text();
    }
}

void V8ToV9DatabaseConvertor::closeConnections()
{
    // Both members are handled the same way, version 8 first.
    for (QSqlDatabase* database : { &m_v8Database, &m_v9Database }) {
        const QString name = database->connectionName();
        // A default handle has no name: that connection was never opened, or was already closed,
        // so calling this again, as the destructor does after abandonConversion, changes nothing.
        if (name.isEmpty()) {
            continue;
        }
        database->close();
        // The registry keeps the connection while a handle to it lives.
        *database = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
}

UserProperties V8ToV9DatabaseConvertor::userPropsFromSerializedProfileFields(const QByteArray& bytes)
{
    // The blob is an ArgList whose items are byte arrays. Each of them holds a nested ArgList of
    // [Int16 key, value].
    ArgList fields;
    if (!ArgList::fromByteArray(bytes, &fields)) {
        qWarning() << "Invalid serialized profile fields data";
        // An outer blob that cannot be read gives default properties and a single warning.
        return UserProperties();
    }
    UserProperties properties;
    QStringList emailAddresses;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        QByteArray fieldBytes;
        // Each bad field is warned about and skipped, and the fields after it are still read.
        if (!fields.get(i, &fieldBytes)) {
            qWarning() << "Serialized profile field at" << i << "has incorrect type";
            continue;
        }
        ArgList field;
        if (!ArgList::fromByteArray(fieldBytes, &field)) {
            qWarning() << "Failed to deserialize profile field at" << i;
            continue;
        }
        qint16 key = 0;
        // Keys outside 1 to 13 are skipped.
        if (!field.get(0, &key) || key < TitleField || key > PostalAddressesField) {
            qWarning() << "Invalid type of profile field at" << i;
            continue;
        }
        bool valueRead = false;
        if (key == DateOfBirthField) {
            qint64 julianDay = 0;
            // The date of birth is an Int64 day number, with -1 meaning no date.
            valueRead = field.get(1, &julianDay);
            if (valueRead) {
                properties.setDateOfBirth(dateFromJulianDay(julianDay));
            }
        } else if (key >= PhoneNumbersField) {
            // Keys 10 to 13 hold string lists.
            QStringList list;
            valueRead = field.get(1, &list);
            if (valueRead) {
                switch (key) {
                case PhoneNumbersField:
                    properties.setPhoneNumbers(list);
                    break;
                case EmailAddressesField:
                    // Only collected here. A later email field replaces an earlier one, and only
                    // the first address survives, as set below.
                    emailAddresses = list;
                    break;
                case SocialProfileUrlsField:
                    properties.setSocialProfileUrls(list);
                    break;
                default:
                    // PostalAddressesField is the only list key left.
                    properties.setPostalAddresses(list);
                    break;
                }
            }
        } else {
            QString text;
            // The remaining keys (1 to 5 and 7 to 9) hold one string each.
            valueRead = field.get(1, &text);
            if (valueRead) {
                switch (key) {
                case TitleField:
                    properties.setTitle(text);
                    break;
                case FirstNameField:
                    properties.setFirstName(text);
                    break;
                case MiddleNameField:
                    properties.setMiddleName(text);
                    break;
                case LastNameField:
                    properties.setLastName(text);
                    break;
                case NicknameField:
                    properties.setNickname(text);
                    break;
                case JobTitleField:
                    properties.setJobTitle(text);
                    break;
                case JobDepartmentField:
                    properties.setJobDepartment(text);
                    break;
                default:
                    // JobDescriptionField is the only text key left. A field that comes again
                    // overwrites the earlier value.
                    properties.setJobDescription(text);
                    break;
                }
            }
        }
        if (!valueRead) {
            // A known key whose value has the wrong type is warned about and leaves that property
            // unset.
            qWarning() << "Invalid value of profile field at" << i;
        }
    }
    // Version 9 keeps one address per user.
    properties.setEmailAddress(emailAddresses.isEmpty() ? QString() : emailAddresses.first());
    return properties;
}

void V8ToV9DatabaseConvertor::processSerializedTextMessageMetadata(
    const QByteArray& bytes, TextMessageType* type, TextMessageProperties* properties)
{
    // The metadata is a flat ArgList of alternating key and value items.
    ArgList items;
    if (!ArgList::fromByteArray(bytes, &items)) {
        qWarning() << "Incorrect serialized message metadata data";
        return;
    }
    // The step is 2, so a bad key also skips the value behind it. With an odd item count, the last
    // key finds no value and logs the value warning.
    for (qsizetype k = 0; k < items.size(); k += 2) {
        qint8 key = 0;
        if (!items.get(k, &key) || key < TypeMetadata || key > PropertiesMetadata) {
            qWarning() << "Incorrect metadata type at" << k;
            continue;
        }
        bool valueRead = false;
        switch (key) {
        case TypeMetadata: {
            qint16 number = 0;
            // The message type is an Int16 item.
            valueRead = items.get(k + 1, &number);
            if (valueRead) {
                *type = TextMessageType::fromInt(number);
            }
            break;
        }
        case DateTimeDurationMetadata: {
            QByteArray durationBytes;
            valueRead = items.get(k + 1, &durationBytes);
            if (valueRead) {
                // A duration that decodes as null is dropped, leaving the property unset.
                const DateTimeDuration duration = DateTimeDuration::fromByteArray(durationBytes);
                if (!duration.isNull()) {
                    properties->setDateTimeDuration(duration);
                }
            }
            break;
        }
        case IssueStatusMetadata:
        case IssueTypeMetadata: {
            qint8 number = 0;
            // Issue status and issue type share one Int8 read; the key picks the setter.
            valueRead = items.get(k + 1, &number);
            if (valueRead && key == IssueStatusMetadata) {
                properties->setIssueStatus(IssueStatus::fromInt(number));
            } else if (valueRead) {
                properties->setIssueType(IssueType::fromInt(number));
            }
            break;
        }
        case IssueAssigneeMetadata: {
            qint64 userId = 0;
            valueRead = items.get(k + 1, &userId);
            if (valueRead) {
                // The single old assignee becomes a list of one.
                properties->setIssueAssignees({ userId });
            }
            break;
        }
        default: {
            // PropertiesMetadata is the only key left; its value is a nested blob of its own.
            QByteArray propertiesBytes;
            valueRead = items.get(k + 1, &propertiesBytes);
            if (valueRead) {
                processSerializedTextMessageMetadataProperties(propertiesBytes, properties);
            }
            break;
        }
        }
        if (!valueRead) {
            // The index given is that of the value item, not of its key.
            qWarning() << "Incorrect metadata value type at" << k + 1;
        }
    }
}

void V8ToV9DatabaseConvertor::processSerializedTextMessageMetadataProperties(
    const QByteArray& bytes, TextMessageProperties* properties)
{
    // The nested blob is also an ArgList, of alternating Int16 key and byte-array data items.
    ArgList items;
    if (!ArgList::fromByteArray(bytes, &items)) {
        qWarning() << "Incorrect metadata properties data";
        return;
    }
    for (qsizetype k = 0; k < items.size(); k += 2) {
        qint16 key = 0;
        // IgnoredProperty passes this range check and has its data read, but neither branch below
        // uses it, so it is dropped without a warning.
        if (!items.get(k, &key) || key < LastEditedProperty || key > IgnoredProperty) {
            qWarning() << "Incorrect property key type at" << k;
            continue;
        }
        QByteArray data;
        if (!items.get(k + 1, &data)) {
            qWarning() << "Incorrect property data type at" << k;
            continue;
        }
        if (key == LastEditedProperty) {
            // Data shorter than 8 bytes is skipped; bytes beyond the first 8 are ignored.
            if (data.size() < qsizetype(sizeof(qint64))) {
                qWarning() << "Failed to read last edited timestamp";
                continue;
            }
            // The timestamp is the first 8 bytes, read as a little-endian signed 64-bit number.
            properties->setLastEditedUtcMillis(qFromLittleEndian<qint64>(data.constData()));
        } else if (key == ReadTimestampsProperty) {
            const TextMessageReadTimestamps timestamps = TextMessageReadTimestamps::fromByteArray(data);
            // Read timestamps that decode as empty leave the property unset.
            if (!timestamps.isEmpty()) {
                properties->setTextMessageReadTimestamps(timestamps);
            }
        }
    }
}
