#include "LogCapture.h"

#include <QStringList>

// One lock guards both the pointer to the current capture and everything a
// capture holds. The handler appends under it and the destructor unhooks the
// capture under it, so a thread that is logging while a capture is destroyed
// either finishes its append first or finds no capture at all; it can never
// reach a capture that is going away.
namespace {
QMutex g_mutex;
LogCapture* g_current = nullptr;
} // namespace

LogCapture::LogCapture()
{
    QMutexLocker lock(&g_mutex);
    g_current = this;
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    QMutexLocker lock(&g_mutex);
    qInstallMessageHandler(m_previous);
    g_current = nullptr;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    QMutexLocker lock(&g_mutex);
    if (g_current)
        g_current->m_entries.append({ type, text });
}

QList<LogCapture::Entry> LogCapture::entries() const
{
    QMutexLocker lock(&g_mutex);
    return m_entries;
}

QStringList LogCapture::texts() const
{
    QStringList result;
    for (const Entry& e : entries())
        result.append(e.text);
    return result;
}

QStringList LogCapture::texts(QtMsgType type) const
{
    QStringList result;
    for (const Entry& e : entries()) {
        if (e.type == type)
            result.append(e.text);
    }
    return result;
}

void LogCapture::clear()
{
    QMutexLocker lock(&g_mutex);
    m_entries.clear();
}
