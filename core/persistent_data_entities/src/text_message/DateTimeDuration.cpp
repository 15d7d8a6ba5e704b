/*
 * Turns a meeting's start and length into two 8-byte integers and back, checking the length, and
 * formats both for logs.
 */
#include "text_message/DateTimeDuration.h"

#include "prime/ByteArrayUtil.h"
#include "serialization/ByteArrayReader.h"

#include <QDateTime>
#include <QDebug>

namespace {
// Two 64-bit fields of 8 bytes each.
constexpr qsizetype SerializedLength = 16;
}

QByteArray DateTimeDuration::toByteArray() const
{
    QByteArray bytes;
    // Nothing is written for null, so the empty result reads back as null; a non-null (0, 0) still
    // writes 16 bytes and stays non-null after a round trip.
    if (m_isNull) {
        return bytes;
    }
    bytes.reserve(SerializedLength);
    ByteArrayUtil::appendInt64(bytes, m_dateTimeUtcMillis);
    ByteArrayUtil::appendInt64(bytes, m_durationMillis);
    return bytes;
}

DateTimeDuration DateTimeDuration::fromByteArray(const QByteArray& bytes)
{
    if (bytes.isEmpty()) {
        return DateTimeDuration();
    }
    // Any length other than 0 or 16, e.g. an 8-byte blob, is rejected before reading.
    if (bytes.size() != SerializedLength) {
        qCritical() << "Wrong serializedForm.length()" << bytes.size();
        return DateTimeDuration();
    }
    // Read in the order written: the start first, then the length.
    ByteArrayReader reader(&bytes);
    const qint64 dateTimeUtcMillis = reader.readInt64();
    const qint64 durationMillis = reader.readInt64();
    return DateTimeDuration(dateTimeUtcMillis, durationMillis);
}

QString DateTimeDuration::toDebugString() const
{
    if (m_isNull) {
        return QStringLiteral("DateTimeDuration[Null]");
    }
    // The start is read as milliseconds since the epoch and shown in local time.
    const QString local = QDateTime::fromMSecsSinceEpoch(m_dateTimeUtcMillis).toString(Qt::TextDate);
    return QStringLiteral("DateTimeDuration[m_dateTimeUtcMillis=%1 (%2), m_durationMillis=%3]")
        .arg(m_dateTimeUtcMillis)
        .arg(local)
        .arg(m_durationMillis);
}
