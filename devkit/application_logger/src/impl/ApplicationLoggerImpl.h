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
    // Applies the default settings, then installs messageHandler as Qt's
    // message handler until the application object is destroyed.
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
};

} // namespace application_logger_impl
