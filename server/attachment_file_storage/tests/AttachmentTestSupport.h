#pragma once

// Helpers of the attachment tests: the main thread's GreenTimer clock under
// the test's hand, and the attachment files the process holds open.
#include "green_timer/GreenTimerContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace attachment_test {

// Replaces the main thread's GreenTimer clock for its lifetime. It starts at
// the real clock's reading, so timers armed before it keep their due times.
class ManualGreenClock
{
public:
    ManualGreenClock()
        : m_context(GreenTimerContext::current())
        , m_now(m_context->now())
    {
        m_context->setClock([this] { return m_now; });
    }
    ~ManualGreenClock() { m_context->setClock({}); }
    ManualGreenClock(const ManualGreenClock&) = delete;
    ManualGreenClock& operator=(const ManualGreenClock&) = delete;

    qint64 now() const { return m_now; }
    // Moves the clock on and runs one scheduler tick, firing what is due.
    void advance(qint64 millis)
    {
        m_now += millis;
        m_context->onService();
    }

private:
    GreenTimerContext* m_context;
    qint64 m_now;
};

// The regular files below dirPath that this process has open, from
// /proc/self/fd (the server's disk-use worker opens its folders now and
// then).
inline QStringList openFilesBelow(const QString& dirPath)
{
    const QString prefix = QFileInfo(dirPath).absoluteFilePath() + QLatin1Char('/');
    QStringList paths;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (target.startsWith(prefix) && QFileInfo(target).isFile())
            paths.append(target);
    }
    return paths;
}

inline int openFileDescriptorCount()
{
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

} // namespace attachment_test
