#pragma once

#include <QMetaType>
#include <QString>

// A span of time between two instants in UTC milliseconds since the epoch.
// Where it selects records the start is included and the end excluded. The
// default value is null (both ends 0); a range built from two times is never
// null, whatever they are.
class TimeRange
{
public:
    TimeRange() = default;
    TimeRange(qint64 startUtcMillis, qint64 endUtcMillis);

    bool isNull() const { return m_isNull; }
    qint64 start() const { return m_start; }
    qint64 end() const { return m_end; }

    // "Jan 5, 2024 13:04:05 - Jan 6, 2024 00:00:00": both ends in UTC with
    // English month names, whatever the process locale and time zone. The
    // null flag is not consulted (a null range prints the epoch twice).
    QString toString() const;

    bool operator==(const TimeRange& other) const = default;

private:
    bool m_isNull = true;
    qint64 m_start = 0;
    qint64 m_end = 0;
};

Q_DECLARE_METATYPE(TimeRange)
