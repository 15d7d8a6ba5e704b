#pragma once

#include <QMetaType>
#include <QString>

// One disk-use sample of a watched path: the size and the free bytes of the
// volume holding it, and the size of the path itself (a file's size, or the
// summed size of the regular files below a directory). Null by default and
// when the path is neither a file nor a directory.
class DiskUseInfo
{
public:
    DiskUseInfo() = default;
    DiskUseInfo(const QString& path, qint64 bytesTotal, qint64 bytesFree, qint64 pathSize);

    bool isNull() const { return m_isNull; }
    QString path() const { return m_path; }
    qint64 bytesTotal() const { return m_bytesTotal; }
    qint64 bytesFree() const { return m_bytesFree; }
    qint64 pathSize() const { return m_pathSize; }

    QString toString() const;

private:
    bool m_isNull = true;
    QString m_path;
    qint64 m_bytesTotal = 0;
    qint64 m_bytesFree = 0;
    qint64 m_pathSize = 0;
};

Q_DECLARE_METATYPE(DiskUseInfo)
