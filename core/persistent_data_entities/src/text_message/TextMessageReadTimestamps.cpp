/*
 * Encodes read timestamps as a flat run of 16-byte pairs, user id then read time, in the map's
 * iteration order, and decodes them back. A third reader takes only the user ids straight from the
 * bytes without building a map. toString lists user:time pairs.
 */
#include "text_message/TextMessageReadTimestamps.h"

#include "prime/ByteArrayUtil.h"
#include "serialization/ByteArrayReader.h"

#include <QStringList>
#include <QtEndian>

#include <algorithm>

QByteArray TextMessageReadTimestamps::toByteArray() const
{
    QByteArray bytes;
    // 16 bytes per entry: two 8-byte integers.
    bytes.reserve(m_readUtcMillisByUserId.size() * 16);
    for (auto it = m_readUtcMillisByUserId.cbegin(); it != m_readUtcMillisByUserId.cend(); ++it) {
        ByteArrayUtil::appendInt64(bytes, it.key());
        ByteArrayUtil::appendInt64(bytes, it.value());
    }
    return bytes;
}

TextMessageReadTimestamps TextMessageReadTimestamps::fromByteArray(const QByteArray& bytes)
{
    TextMessageReadTimestamps timestamps;
    ByteArrayReader reader(&bytes);
    // A tail shorter than 16 bytes is ignored: 40 bytes give 2 pairs, and the last 8 bytes are
    // dropped.
    while (reader.bytesAvailable() >= 16) {
        const qint64 userId = reader.readInt64();
        const qint64 readUtcMillis = reader.readInt64();
        timestamps.insert(userId, readUtcMillis);
    }
    return timestamps;
}

void TextMessageReadTimestamps::userIdsFromByteArray(const QByteArray& bytes, std::vector<qint64>* userIds)
{
    userIds->clear();
    // Integer division drops a partial tail in the same way as fromByteArray.
    const qsizetype pairs = bytes.size() / 16;
    userIds->reserve(size_t(pairs));
    bool ascending = true;
    for (qsizetype i = 0; i < pairs; ++i) {
        // Reads the user id at offset i*16 in the little-endian layout appendInt64 writes, and
        // skips the timestamp half.
        const qint64 userId = qFromLittleEndian<qint64>(bytes.constData() + i * 16);
        // Stays true only while every id is strictly greater than the one before; ids 3, 7, 5 or
        // 3, 3 clear it.
        ascending = ascending && (userIds->empty() || userIds->back() < userId);
        userIds->push_back(userId);
    }
    // Written in ascending order; anything else is sorted here.
    if (!ascending) {
        // Sorting then unique turns 3, 7, 5 into 3, 5, 7 and 3, 3 into 3.
        std::sort(userIds->begin(), userIds->end());
        userIds->erase(std::unique(userIds->begin(), userIds->end()), userIds->end());
    }
}

QString TextMessageReadTimestamps::toString() const
{
    QStringList entries;
    for (auto it = m_readUtcMillisByUserId.cbegin(); it != m_readUtcMillisByUserId.cend(); ++it) {
        // Each entry reads like 7:1000, the user id then the read time in milliseconds.
        entries.append(QString::number(it.key()) + QLatin1Char(':') + QString::number(it.value()));
    }
    return QStringLiteral("TextMessageReadTimestamps[") + entries.join(QStringLiteral(", "))
        + QLatin1Char(']');
}
