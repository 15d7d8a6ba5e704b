#pragma once

#include <QByteArray>
#include <QString>

// Whole-file reading and writing. Failures return false and log one critical
// line naming the path; the caller's data is never half-updated.
class FileUtil
{
public:
    // Reads the whole file at path into *out (written only on success).
    // Logs "File does not exist:", "Cannot open file:" (a directory, for
    // instance) or "file.read(..) failed;".
    static bool readAll(const QString& path, QByteArray* out);

    // Replaces the file at path with exactly data (empty data leaves an empty
    // file). The bytes go to a temporary file in the same folder that is
    // renamed over the old file only once it is complete, so a failed open, a
    // full disk or a crash leaves the previous content in place. Logs
    // "Cannot remove file:" when a directory stands at the path and
    // "Cannot write file:" for any failure to create, write or commit.
    static bool writeAll(const QString& path, const QByteArray& data);
};
