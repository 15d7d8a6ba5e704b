#include "text_message/TextMessageReadTimestamps.h"

#include "prime/ByteArrayUtil.h"
#include "serialization/ByteArrayReader.h"

#include <QStringList>

QByteArray TextMessageReadTimestamps::toByteArray() const
{
    QByteArray bytes;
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
    while (reader.bytesAvailable() >= 16) {
        const qint64 userId = reader.readInt64();
        const qint64 readUtcMillis = reader.readInt64();
        timestamps.insert(userId, readUtcMillis);
    }
    return timestamps;
}

QString TextMessageReadTimestamps::toString() const
{
    QStringList entries;
    for (auto it = m_readUtcMillisByUserId.cbegin(); it != m_readUtcMillisByUserId.cend(); ++it) {
        entries.append(QString::number(it.key()) + QLatin1Char(':') + QString::number(it.value()));
    }
    return QStringLiteral("TextMessageReadTimestamps[") + entries.join(QStringLiteral(", "))
        + QLatin1Char(']');
}
