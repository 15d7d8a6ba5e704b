#pragma once

#include "LogLevel.h"

#include <QString>

// What the application logger writes and where. A plain value; the
// default-constructed one is null and writes nothing.
struct ApplicationLoggerSettings
{
    static constexpr qint64 MinLogFileSize = 1048576; // 1 MiB
    static constexpr qint64 MaxLogFileSize = 1073741824; // 1 GiB
    static constexpr qint32 MinLogFiles = 1;
    static constexpr qint32 MaxLogFiles = 1024;

    // The null settings: both outputs off, level Critical.
    ApplicationLoggerSettings() = default;
    // Not null; the file size is clamped to 1 MiB..1 GiB and the file count to
    // 1..1024, everything else is taken as given.
    ApplicationLoggerSettings(bool consoleOutput, bool fileOutput, LogLevel level, qint64 maxLogFileSize,
        qint32 maxLogFiles, bool filterEnabled, const QString& filter, const QString& logsDir);

    // Console and files on, level Debug, 1 MiB per file, 10 files, no filter,
    // the default log directory.
    static ApplicationLoggerSettings defaultSettings();

    bool isNull() const { return m_isNull; }

    // Compares every field except the null flag.
    bool operator==(const ApplicationLoggerSettings& other) const;
    bool operator!=(const ApplicationLoggerSettings& other) const { return !(*this == other); }

    bool m_isNull = true;
    bool m_consoleOutput = false;
    bool m_fileOutput = false;
    LogLevel m_level = LogLevel::Critical;
    qint64 m_maxLogFileSize = 0;
    qint32 m_maxLogFiles = 0;
    bool m_filterEnabled = false;
    // Wildcard patterns matched against the function column, one per line;
    // blank lines and lines starting with "#" are skipped.
    QString m_filter;
    // Requested log directory; empty for the per-user default.
    QString m_logsDir;
};
