#pragma once

#include "LogLevel.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

// One log message as the application logger handles it: the message context,
// the text with the debug stream's escapes turned back, and the time it was
// made. The function column and the formatted line are computed on first use
// and cached, so a shared copy must have them filled before it crosses
// threads (the logger does that before it emits an event).
class LogEvent
{
public:
    // The null event: level Fatal, empty texts, zero numbers.
    LogEvent() = default;
    // Stamped with the current time.
    LogEvent(QtMsgType type, const QMessageLogContext& context, const QString& message);
    LogEvent(QtMsgType type, const QMessageLogContext& context, const QString& message, qint64 timeUtcMillis);

    bool isNull() const { return m_isNull; }
    LogLevel level() const { return m_level; }
    const QString& category() const { return m_category; }
    const QString& file() const { return m_file; }
    const QString& function() const { return m_function; }
    qint32 line() const { return m_line; }
    qint32 contextVersion() const { return m_contextVersion; }
    const QString& message() const { return m_message; }
    qint64 timeUtcMillis() const { return m_timeUtcMillis; }

    // The emitting function's signature cut to its name: the text before the
    // last "(", without " __thiscall" and a leading "void ", then its last two
    // "::" parts.
    QString shortFunctionName() const;

    // The line as UTF-8, without its line end: local time "hh:mm:ss:zzz", the
    // level in capitals, the function column with ":" and the source line,
    // " - " and the message; "[pre]" and "[/pre]" are removed.
    QByteArray lineBytes() const;

    // Turns the escapes the debug stream writes inside quoted text back into
    // line breaks, tabs and quotes. Other escapes stay as they are.
    static QString unescape(const QString& text);

private:
    bool m_isNull = true;
    LogLevel m_level = LogLevel::Fatal;
    QString m_category;
    QString m_file;
    QString m_function;
    qint32 m_line = 0;
    qint32 m_contextVersion = 0;
    QString m_message;
    qint64 m_timeUtcMillis = 0;
    mutable QString m_shortFunctionName;
    mutable QByteArray m_lineBytes;
};

Q_DECLARE_METATYPE(LogEvent)
