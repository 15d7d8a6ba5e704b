#include "ApplicationLoggerSettings.h"

ApplicationLoggerSettings::ApplicationLoggerSettings(bool consoleOutput, bool fileOutput, LogLevel level,
    qint64 maxLogFileSize, qint32 maxLogFiles, bool filterEnabled, const QString& filter,
    const QString& logsDir)
    : m_isNull(false)
    , m_consoleOutput(consoleOutput)
    , m_fileOutput(fileOutput)
    , m_level(level)
    , m_maxLogFileSize(qBound(MinLogFileSize, maxLogFileSize, MaxLogFileSize))
    , m_maxLogFiles(qBound(MinLogFiles, maxLogFiles, MaxLogFiles))
    , m_filterEnabled(filterEnabled)
    , m_filter(filter)
    , m_logsDir(logsDir)
{
}

ApplicationLoggerSettings ApplicationLoggerSettings::defaultSettings()
{
    return ApplicationLoggerSettings(
        true, true, LogLevel::Debug, MinLogFileSize, 10, false, QString(), QString());
}

bool ApplicationLoggerSettings::operator==(const ApplicationLoggerSettings& other) const
{
    return m_consoleOutput == other.m_consoleOutput && m_fileOutput == other.m_fileOutput
        && m_level == other.m_level && m_maxLogFileSize == other.m_maxLogFileSize
        && m_maxLogFiles == other.m_maxLogFiles && m_filterEnabled == other.m_filterEnabled
        && m_filter == other.m_filter && m_logsDir == other.m_logsDir;
}
