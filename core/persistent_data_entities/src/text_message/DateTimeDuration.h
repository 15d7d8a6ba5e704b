#pragma once

#include <QByteArray>
#include <QString>

// The start and length of a meeting. A plain value; the default is null.
class DateTimeDuration
{
public:
    // The null value, both numbers 0.
    DateTimeDuration() = default;
    DateTimeDuration(qint64 dateTimeUtcMillis, qint64 durationMillis)
        : m_isNull(false)
        , m_dateTimeUtcMillis(dateTimeUtcMillis)
        , m_durationMillis(durationMillis)
    {
    }

    bool isNull() const { return m_isNull; }
    qint64 dateTimeUtcMillis() const { return m_dateTimeUtcMillis; }
    qint64 durationMillis() const { return m_durationMillis; }

    bool operator==(const DateTimeDuration& other) const = default;

    // Empty for the null value; otherwise the start then the length, 8 bytes
    // each, signed little-endian.
    QByteArray toByteArray() const;
    // Empty bytes give the null value; exactly 16 bytes a value; any other
    // length logs a critical line and gives the null value.
    static DateTimeDuration fromByteArray(const QByteArray& bytes);
    // Shows the start also as local date and time, for people reading logs.
    QString toDebugString() const;

private:
    bool m_isNull = true;
    qint64 m_dateTimeUtcMillis = 0;
    qint64 m_durationMillis = 0;
};
