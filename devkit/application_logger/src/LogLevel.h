#pragma once

#include <QString>
#include <QtGlobal>

// Severity of a log message; a lower value is more severe. Settings keep the
// most verbose level that is still written.
class LogLevel
{
public:
    enum Value : qint32
    {
        Fatal = 0,
        Critical = 1,
        Warning = 2,
        Info = 3,
        Debug = 4,
    };

    constexpr LogLevel() = default;
    constexpr LogLevel(qint32 value)
        : m_value(value)
    {
    }

    constexpr qint32 value() const { return m_value; }

    // The level's name ("Fatal" .. "Debug"). A value outside the table logs a
    // critical line and is named by its number.
    QString name() const;

    // Debug for every message type the table does not name.
    static LogLevel fromMessageType(QtMsgType type);

    friend constexpr bool operator==(LogLevel a, LogLevel b) { return a.m_value == b.m_value; }
    friend constexpr bool operator!=(LogLevel a, LogLevel b) { return a.m_value != b.m_value; }

private:
    qint32 m_value = Fatal;
};
