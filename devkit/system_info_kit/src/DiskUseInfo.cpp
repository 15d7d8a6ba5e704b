/*
 * Builds DiskUseInfo samples and prints them for logs; the four-argument constructor clears the
 * null flag, and toString prints the byte counts unformatted.
 */
#include "DiskUseInfo.h"

#include "prime/ToStringBuilder.h"

DiskUseInfo::DiskUseInfo(const QString& path, qint64 bytesTotal, qint64 bytesFree, qint64 pathSize)
    : m_isNull(false)
    , m_path(path)
    , m_bytesTotal(bytesTotal)
    , m_bytesFree(bytesFree)
    , m_pathSize(pathSize)
{
}

QString DiskUseInfo::toString() const
{
    ToStringBuilder builder("DiskUseInfo");
    builder.add("m_isNull", m_isNull);
    builder.add("m_path", m_path);
    builder.add("m_bytesTotal", m_bytesTotal);
    builder.add("m_bytesFree", m_bytesFree);
    builder.add("m_pathSize", m_pathSize);
    return builder.toString();
}
