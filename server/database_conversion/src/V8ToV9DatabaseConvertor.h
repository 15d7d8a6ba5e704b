#pragma once

#include "enums/TextMessageType.h"
#include "text_message/TextMessageProperties.h"
#include "user/UserProperties.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

// Converts a version-8 database file of the previous server into the
// version-9 file the storage layer opens. Works through Qt's SQL module with
// its SQLite driver, on two named connections that exist only during a
// conversion. Made on the stack for one call, on the main thread, before
// anything else opens the database.
class V8ToV9DatabaseConvertor
{
public:
    static constexpr const char* V8FileName = "halvet_server_database_v8.db";
    static constexpr const char* V9FileName = "halvet_server_database_v9.db";
    // The conversion writes this file beside the version-9 name and renames it
    // only after the commit, so a failed or interrupted run never leaves a
    // file the storage layer would take for the converted database.
    static constexpr const char* V9WorkFileName = "halvet_server_database_v9.db.converting";

    V8ToV9DatabaseConvertor() = default;
    // Closes and unregisters a connection a conversion left open.
    ~V8ToV9DatabaseConvertor();
    V8ToV9DatabaseConvertor(const V8ToV9DatabaseConvertor&) = delete;
    V8ToV9DatabaseConvertor& operator=(const V8ToV9DatabaseConvertor&) = delete;

    // Converts when `storageDirPath` holds the version-8 file and no
    // version-9 file: every table is copied, rows rewritten where their form
    // changed, in one transaction, and the version-9 file appears only when
    // all of it was committed. Returns true when there was nothing to do
    // (missing folder, no version-8 file, or a version-9 file already there;
    // then nothing is logged or created) or the conversion succeeded. Returns
    // false after a critical "Database conversion failed:" line; the
    // version-8 file is never written, and no version-9 file is left, so the
    // next start tries again.
    bool tryToConvertIfNotExists(const QString& storageDirPath);

    // The version-9 user properties from a version-8 PROFILE_FIELDS blob.
    // Unreadable items log a warning each and are skipped; a blob that is no
    // ArgList gives the default properties. Otherwise the e-mail list holds
    // exactly one address (the first one, or an empty text).
    static UserProperties userPropsFromSerializedProfileFields(const QByteArray& bytes);
    // Applies a version-8 TEXT_MESSAGE.METADATA blob: the message type to
    // *type, the issue, meeting and edit data to *properties. Unreadable
    // pairs log a warning each and change nothing.
    static void processSerializedTextMessageMetadata(
        const QByteArray& bytes, TextMessageType* type, TextMessageProperties* properties);
    // Applies the properties blob that METADATA carries under key 6 (last
    // edit time, read timestamps) to *properties, with the same rules.
    static void processSerializedTextMessageMetadataProperties(
        const QByteArray& bytes, TextMessageProperties* properties);

private:
    // The two phases on the open connections, inside the transaction; each
    // throws the failing statement's QSqlError.
    void createTables();
    void convertTables();

    // Adds the connection named by `filePath` into *target and opens it;
    // throws its QSqlError.
    static void openConnection(QSqlDatabase* target, const QString& filePath, bool readOnly);
    // Runs one statement on the version-9 connection; throws its QSqlError.
    void execOnV9(const QString& sql);
    // Closes both connections and removes them from the registry.
    void closeConnections();
    // After a failure: closes the connections and removes the work file with
    // its journals (a file that stays is logged).
    void abandonConversion(const QString& workPath);

    QSqlDatabase m_v8Database;
    QSqlDatabase m_v9Database;
};
