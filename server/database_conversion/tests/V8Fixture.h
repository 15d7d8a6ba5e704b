#pragma once

// Version-8 database files for the conversion tests, made the way an
// administrator would look at them: SQL through the sqlite3 tool, with the
// old blobs written by our own ArgList writer.
#include "V8Schema.h"
#include "serialization/ArgList.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <initializer_list>

namespace v8_fixture {

// Runs the SQL through "sqlite3 -bail -batch" on the file (created when
// missing) and returns its standard output; a failure fails the test.
QString runSqlite3(const QString& databasePath, const QString& sql);

// The SQL literal of a blob: X'0a1b...'.
QString blobLiteral(const QByteArray& bytes);

// The whole content of a file; empty when it cannot be read.
QByteArray fileBytes(const QString& path);

// The names in a folder, sorted, hidden ones included; empty for no folder.
QStringList folderEntries(const QString& path);

// PROFILE_FIELDS: a list of byte arrays, each an ArgList of a 16-bit key and
// its value.
template <typename T> QByteArray profileField(qint16 key, const T& value)
{
    ArgList field;
    field.append(key);
    field.append(value);
    return field.toByteArray();
}
QByteArray profileFields(std::initializer_list<QByteArray> fields);

// A little-endian 64-bit number, as the old edit time is stored.
QByteArray int64Bytes(qint64 value);

} // namespace v8_fixture
