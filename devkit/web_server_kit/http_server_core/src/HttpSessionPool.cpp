#include "HttpSessionPool.h"

#include "HttpSession.h"

#include <QDateTime>
#include <QTimer>

HttpSessionPool::HttpSessionPool(QObject* parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(SweepIntervalMillis);
    connect(m_timer, &QTimer::timeout, this, &HttpSessionPool::service);
    m_timer->start();
}

void HttpSessionPool::addHttpSession(HttpSession* session)
{
    if (!session) {
        return;
    }
    m_sessions.insert(session->id(), session);
    connect(session, &HttpSession::isAboutToBeDestroyed, this,
        &HttpSessionPool::onHttpSessionIsAboutToBeDestroyed, Qt::UniqueConnection);
}

HttpSession* HttpSessionPool::httpSession(const QString& id) const
{
    return m_sessions.value(id, nullptr);
}

void HttpSessionPool::onHttpSessionIsAboutToBeDestroyed(HttpSession* session)
{
    if (m_sessions.isEmpty()) {
        return;
    }
    const auto it = m_sessions.constFind(session->id());
    // Only the pool's own entry: another session of the same id stays.
    if (it != m_sessions.constEnd() && it.value() == session) {
        m_sessions.erase(it);
    }
}

void HttpSessionPool::service()
{
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        HttpSession* session = it.value();
        if (session->lastAccessUtcMillis() + IdleLimitMillis < currentUtcMillis()) {
            it = m_sessions.erase(it);
            delete session;
        } else {
            ++it;
        }
    }
}

qint64 HttpSessionPool::currentUtcMillis() const
{
    return QDateTime::currentMSecsSinceEpoch();
}
