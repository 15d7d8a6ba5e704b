#include "LogCapture.h"

#include <QStringList>

namespace {
LogCapture* g_current = nullptr;
}

LogCapture::LogCapture()
{
    g_current = this;
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    g_current = nullptr;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    LogCapture* self = g_current;
    if (!self) {
        return;
    }
    QMutexLocker lock(&self->m_mutex);
    self->m_entries.append({type, text});
}

QList<LogCapture::Entry> LogCapture::entries() const
{
    QMutexLocker lock(&m_mutex);
    return m_entries;
}

QStringList LogCapture::texts() const
{
    QStringList result;
    for (const Entry& e : entries()) {
        result.append(e.text);
    }
    return result;
}

QStringList LogCapture::texts(QtMsgType type) const
{
    QStringList result;
    for (const Entry& e : entries()) {
        if (e.type == type) {
            result.append(e.text);
        }
    }
    return result;
}

void LogCapture::clear()
{
    QMutexLocker lock(&m_mutex);
    m_entries.clear();
}
