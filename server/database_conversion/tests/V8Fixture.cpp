/*
 * Helpers that build and inspect version-8 database files for the conversion tests. SQL is piped
 * into an external sqlite3 process, and blobs become hex SQL literals. Files and folders are read
 * back as bytes and name lists for before-and-after comparisons. Profile field lists and
 * little-endian numbers are produced in the byte layout the old rows carry.
 */
#include "V8Fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtEndian>

#include <gtest/gtest.h>

namespace v8_fixture {

QString runSqlite3(const QString& databasePath, const QString& sql)
{
    QProcess process;
    // -bail stops the script at its first failing statement, and -batch keeps the tool out of
    // interactive mode.
    process.start(
        QStringLiteral("sqlite3"), { QStringLiteral("-bail"), QStringLiteral("-batch"), databasePath });
    if (!process.waitForStarted()) {
        ADD_FAILURE() << "cannot start sqlite3: " << process.errorString().toStdString();
        return QString();
    }
    process.write(sql.toUtf8());
    process.closeWriteChannel();
    // A timeout, crash or nonzero exit only records a failure, so the output read so far is still
    // returned to the caller.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        ADD_FAILURE() << "sqlite3 failed on " << databasePath.toStdString() << ": "
                      << process.readAllStandardError().toStdString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString blobLiteral(const QByteArray& bytes)
{
    // toHex gives lowercase pairs: the bytes 0x0a 0x1b become X'0a1b'.
    return QStringLiteral("X'") + QString::fromLatin1(bytes.toHex()) + QLatin1Char('\'');
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList folderEntries(const QString& path)
{
    return QDir(path).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray profileFields(std::initializer_list<QByteArray> fields)
{
    ArgList list;
    for (const QByteArray& field : fields) {
        list.append(field);
    }
    return list.toByteArray();
}

QByteArray int64Bytes(qint64 value)
{
    QByteArray bytes(8, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

} // namespace v8_fixture
