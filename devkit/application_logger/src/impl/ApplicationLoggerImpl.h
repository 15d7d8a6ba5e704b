#pragma once

#include "ApplicationLogger.h"
#include "impl/LogFiles.h"
#include "impl/LogFilter.h"
#include "impl/RecentLogLines.h"

#include <QRecursiveMutex>

namespace application_logger_impl {

class ApplicationLoggerImpl : public ApplicationLogger
{
    Q_OBJECT

public:
    // Applies the default settings without announcing them (the process
    // replaces them as soon as its command line is read, and their lines
    // would describe a state that never held), then installs messageHandler
    // as Qt's message handler until the application object is destroyed.
    ApplicationLoggerImpl();
    ~ApplicationLoggerImpl() override;

    ApplicationLoggerSettings settings() const override;
    void setSettings(const ApplicationLoggerSettings& settings) override;
    QString newCrashReportFileName() const override;
    void deleteCrashReports() override;
    QString recentLogText(int maxLength) const override;
    QFileInfoList logFiles() const override;
    QFileInfoList crashReportFiles() const override;
    QDir logsDir() const override;
    QDir crashReportsDir() const override;

    // Qt's message handler; runs on whichever thread logs.
    static void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

private:
    // Filters one message by level and patterns and sends its line to the
    // outputs and the listeners.
    void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);
    static void writeToConsole(const QByteArray& line, LogLevel level);

    // Recursive: setSettings logs while holding it, and those lines pass
    // through the handler on the same thread.
    mutable QRecursiveMutex m_mutex;
    ApplicationLoggerSettings m_settings;
    LogFilter m_filter;
    RecentLogLines m_recentLines;
    LogFileWriter m_logFile;
    // Whether setSettings has logged the settings in force: the first call
    // always does, even with the defaults the constructor applied.
    bool m_announced = false;
};

} // namespace application_logger_impl
