#include "ApplicationLoggerImpl.h"

#include <QCoreApplication>
#include <QMutexLocker>

#include <cstdio>
#include <cstring>

namespace application_logger_impl {

namespace {

thread_local ThreadLogGate* t_threadLogGate = nullptr;

void restoreDefaultHandler()
{
    const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    if (previous != &ApplicationLoggerImpl::messageHandler) {
        // Someone replaced ours meanwhile; leave theirs in place.
        qInstallMessageHandler(previous);
    }
}

} // namespace

ApplicationLoggerImpl::ApplicationLoggerImpl()
{
    qRegisterMetaType<LogEvent>("LogEvent");
    m_settings = ApplicationLoggerSettings::defaultSettings();
    m_filter = LogFilter(m_settings.m_filter);
    qInstallMessageHandler(&ApplicationLoggerImpl::messageHandler);
    qAddPostRoutine(&restoreDefaultHandler);
}

ApplicationLoggerImpl::~ApplicationLoggerImpl()
{
    // Messages logged after the logger is gone (other static destructors)
    // must not reach it.
    restoreDefaultHandler();
}

ApplicationLoggerSettings ApplicationLoggerImpl::settings() const
{
    QMutexLocker lock(&m_mutex);
    return m_settings;
}

void ApplicationLoggerImpl::setSettings(const ApplicationLoggerSettings& settings)
{
    QMutexLocker lock(&m_mutex);
    if (m_announced && settings == m_settings) {
        return;
    }
    m_announced = true;
    m_settings = settings;
    m_filter = LogFilter(settings.m_filter);

    // The logger's own lines carry no function and line 0.
    QMessageLogger logger(nullptr, 0, nullptr);
    logger.info() << "Logs write to a log files are: " << (m_settings.m_fileOutput ? "ENABLED" : "DISABLED");
    if (m_settings.m_fileOutput) {
        logger.info() << "Current Logs directory: " << logsDir().absolutePath();
    }
    logger.info() << "Current Crash Reports directory: " << crashReportsDir().absolutePath();
}

QString ApplicationLoggerImpl::newCrashReportFileName() const
{
    return LogFiles::crashReportFileName(QDateTime::currentDateTime());
}

void ApplicationLoggerImpl::deleteCrashReports()
{
    LogFiles::deleteCrashReports();
}

QString ApplicationLoggerImpl::recentLogText(int maxLength) const
{
    QMutexLocker lock(&m_mutex);
    return m_recentLines.text(maxLength);
}

QFileInfoList ApplicationLoggerImpl::logFiles() const
{
    QMutexLocker lock(&m_mutex);
    return LogFiles::listLogFiles(LogFiles::logsDir(m_settings));
}

QFileInfoList ApplicationLoggerImpl::crashReportFiles() const
{
    QMutexLocker lock(&m_mutex);
    return LogFiles::listLogFiles(LogFiles::crashReportsDir());
}

QDir ApplicationLoggerImpl::logsDir() const
{
    QMutexLocker lock(&m_mutex);
    return LogFiles::logsDir(m_settings);
}

QDir ApplicationLoggerImpl::crashReportsDir() const
{
    return LogFiles::crashReportsDir();
}

void ApplicationLoggerImpl::messageHandler(
    QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // First and outside the lock: a crash report must reach its file whatever
    // the settings, and even if another thread holds the lock.
    if (type == QtCriticalMsg && context.category && std::strcmp(context.category, "crash") == 0) {
        LogFiles::writeCrashReport(message);
    }
    auto* logger = static_cast<ApplicationLoggerImpl*>(ApplicationLogger::instance());
    if (ThreadLogGate* gate = t_threadLogGate) {
        QList<ThreadLogGate::Line> linesBefore;
        const bool admitted = gate->admit(type, context, message, &linesBefore);
        for (const ThreadLogGate::Line& line : std::as_const(linesBefore)) {
            const QMessageLogContext lineContext(line.file, line.line, line.function, context.category);
            logger->handle(line.type, lineContext, line.text);
        }
        if (!admitted) {
            return;
        }
    }
    logger->handle(type, context, message);
}

void ApplicationLoggerImpl::handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QMutexLocker lock(&m_mutex);
    // Decided before the event is built, so a message below the level costs
    // no text conversion.
    if (LogLevel::fromMessageType(type).value() > m_settings.m_level.value()) {
        return;
    }
    const LogEvent event(type, context, message);
    if (m_settings.m_filterEnabled && !m_filter.accepts(event.shortFunctionName())) {
        return;
    }
    // Also fills the event's caches before copies of it leave this thread.
    const QByteArray line = event.lineBytes() + "\r\n";
    if (m_settings.m_consoleOutput) {
        writeToConsole(line, event.level());
    }
    if (m_settings.m_fileOutput) {
        m_logFile.write(line, m_settings);
    }
    m_recentLines.append(line);
    emit logEvent(event);
}

void ApplicationLoggerImpl::writeToConsole(const QByteArray& line, LogLevel level)
{
    if (level.value() <= LogLevel::Warning) {
        std::fputs(line.constData(), stderr);
    } else {
        std::fputs(line.constData(), stdout);
        std::fflush(stdout);
    }
}

} // namespace application_logger_impl

ThreadLogGate* ApplicationLogger::setThreadLogGate(ThreadLogGate* gate)
{
    ThreadLogGate* previous = application_logger_impl::t_threadLogGate;
    application_logger_impl::t_threadLogGate = gate;
    return previous;
}
