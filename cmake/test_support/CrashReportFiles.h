#pragma once

// Test helper: where a child process with its own home folder keeps its
// crash reports, and the layout of a crash-report file.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QSysInfo>

// The per-user data folder of "Halvet Server" under home.
inline QString halvetAppDataPath(const QString& home)
{
    return home + QStringLiteral("/.local/share/Halvet/Halvet Server");
}

inline QString crashReportsPath(const QString& home)
{
    return halvetAppDataPath(home) + QStringLiteral("/crash_reports");
}

inline QStringList crashReportNames(const QString& home)
{
    return QDir(crashReportsPath(home)).entryList({ QStringLiteral("*.log") }, QDir::Files);
}

// The whole file: the header lines (application "Halvet Server", version
// 2.6.1.25102514, this platform) ended by CR LF, then a report matching
// reportPattern (a regular expression) up to the end.
inline QRegularExpression crashReportFileLayout(const QString& reportPattern)
{
    return QRegularExpression(
        QStringLiteral("^Please, send this crash report to application manufacturer\\.\r\n\r\n"
                       "Timestamp: \\w{3} \\w{3} +\\d{1,2} \\d\\d:\\d\\d:\\d\\d \\d{4}\r\n"
                       "Application: Halvet Server\r\n"
                       "Version: 2\\.6\\.1\\.25102514\r\n"
                       "Platform: ")
            + QRegularExpression::escape(QSysInfo::prettyProductName()) + QStringLiteral("\r\n\r\n")
            + reportPattern + QLatin1Char('$'),
        QRegularExpression::DotMatchesEverythingOption);
}

// The content of the only crash report under home; empty when there is not
// exactly one.
inline QString onlyCrashReport(const QString& home)
{
    const QStringList names = crashReportNames(home);
    if (names.size() != 1) {
        return QString();
    }
    QFile file(crashReportsPath(home) + QLatin1Char('/') + names.first());
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}
