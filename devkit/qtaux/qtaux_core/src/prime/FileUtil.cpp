/*
 * Holds whole-file helpers. Reading loops over fixed chunks until end of file. Writing goes
 * through QSaveFile, and nothing replaces the target until commit succeeds.
 */
#include "prime/FileUtil.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

bool FileUtil::readAll(const QString& path, QByteArray* out)
{
    // Checked first so that a missing file gets its own message rather than the open failure.
    if (!QFileInfo::exists(path)) {
        qCritical() << "File does not exist:" << path << ".";
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical() << "Cannot open file:" << path << ".";
        return false;
    }
    // Read until end of file rather than trusting size(): files under /proc
    // and pipes report no size.
    QByteArray content;
    char chunk[16384];
    // read returns 0 at end of file and -1 on error. *out is set only after the loop ends cleanly.
    for (;;) {
        const qint64 n = file.read(chunk, sizeof(chunk));
        if (n < 0) {
            qCritical() << "file.read(..) failed;";
            return false;
        }
        if (n == 0) {
            break;
        }
        content.append(chunk, n);
    }
    *out = content;
    return true;
}

bool FileUtil::writeAll(const QString& path, const QByteArray& data)
{
    // A directory is refused before QSaveFile could try to replace it.
    if (QFileInfo(path).isDir()) {
        qCritical() << "Cannot remove file:" << path << ".";
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCritical() << "Cannot write file:" << path << ".";
        return false;
    }
    const char* remaining = data.constData();
    qint64 left = data.size();
    // write may take fewer bytes than asked, so the loop advances by the count it returns until
    // nothing is left.
    while (left > 0) {
        const qint64 n = file.write(remaining, left);
        if (n < 0) {
            // QSaveFile discards the temporary file when it goes out of scope.
            qCritical() << "Cannot write file:" << path << ".";
            return false;
        }
        remaining += n;
        left -= n;
    }
    // commit renames the finished temporary file over the target. A failure here leaves the old
    // content.
    if (!file.commit()) {
        qCritical() << "Cannot write file:" << path << ".";
        return false;
    }
    return true;
}
