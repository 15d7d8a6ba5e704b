/*
 * Runs a single-shot timer while the connection pool is empty and quits the application when it
 * fires. The creation or destruction of any connection triggers checkConnections, which starts or
 * stops the timer by the pool's count. The constructor's own check starts the count at once when
 * the server begins with no connections.
 */
#include "HalvetServerIdleDetector.h"

#include "TcpConnectionPool.h"
#include "green_timer/GreenTimer.h"

#include <QCoreApplication>
#include <QDebug>

HalvetServerIdleDetector::HalvetServerIdleDetector(
    int idleTimeoutInSec, TcpConnectionPool* pool, QObject* parent)
    : QObject(parent)
    , m_pool(pool)
    , m_idleTimer(new GreenTimer(this))
{
    m_idleTimer->setSingleShot(true);
    // Widened to 64 bits before multiplying, so a large number of seconds does not overflow int.
    m_idleTimer->setInterval(qint64(idleTimeoutInSec) * 1000);
    connect(m_pool, &TcpConnectionPool::connectionCreated, this, &HalvetServerIdleDetector::checkConnections);
    connect(
        m_pool, &TcpConnectionPool::connectionDestroyed, this, &HalvetServerIdleDetector::checkConnections);
    connect(m_idleTimer, &GreenTimer::timeout, this, &HalvetServerIdleDetector::onIdleTimeout);
    checkConnections();
}

bool HalvetServerIdleDetector::isCounting() const
{
    return m_idleTimer->isActive();
}

void HalvetServerIdleDetector::checkConnections()
{
    if (m_pool->tcpConnectionCount() > 0) {
        if (m_idleTimer->isActive()) {
            m_idleTimer->stop();
            qDebug() << "Idle timeout canceled by incoming connection.";
        }
        return;
    }
    // A count already running is left alone, so repeated checks with an empty pool do not push the
    // deadline back.
    if (!m_idleTimer->isActive()) {
        m_idleTimer->start();
        qDebug() << "Idle timeout is set to" << m_idleTimer->interval() / 1000 << "seconds.";
    }
}

void HalvetServerIdleDetector::onIdleTimeout()
{
    qInfo() << "Quit by idle timeout";
    QCoreApplication::quit();
}
