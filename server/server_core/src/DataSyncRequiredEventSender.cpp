/*
 * Collects the ids of users owed a sync notice and, once a single-shot timer of QuietPeriodMillis
 * fires with no enqueue in between, sends one DataSyncRequiredEvent to every connection of each
 * collected user and empties the set.
 */
#include "DataSyncRequiredEventSender.h"

#include "DataSyncRequiredEvent.h"
#include "TcpConnectionSelector.h"
#include "green_timer/GreenTimer.h"

DataSyncRequiredEventSender::DataSyncRequiredEventSender(HalvetServer* server, QObject* parent)
    : QObject(parent)
    , m_server(server)
    , m_timer(new GreenTimer(this))
{
    // Single-shot, so a quiet period fires once; nothing fires again until the next enqueue arms
    // it.
    m_timer->setSingleShot(true);
    connect(m_timer, &GreenTimer::timeout, this, &DataSyncRequiredEventSender::onService);
}

DataSyncRequiredEventSender::~DataSyncRequiredEventSender() = default;

void DataSyncRequiredEventSender::enqueue(const QList<qint64>& userIds)
{
    for (const qint64 userId : userIds)
        m_pendingUserIds.insert(userId);
    // Starting an armed timer re-arms it.
    if (!m_pendingUserIds.isEmpty())
        m_timer->start(QuietPeriodMillis);
}

void DataSyncRequiredEventSender::onService()
{
    // One event value serves every user and connection of this round.
    const client_server_protocol::DataSyncRequiredEvent event(false);
    const TcpConnectionSelector selector(m_server);
    // Taken first: sending may run code that enqueues again.
    const QSet<qint64> userIds = std::exchange(m_pendingUserIds, QSet<qint64>());
    for (const qint64 userId : userIds)
        selector.tcpConnectionsByUserId(userId).sendToAll(event);
}
