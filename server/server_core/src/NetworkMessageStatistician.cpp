/*
 * Times message processing with a single stopwatch restarted for each message, and accumulates a
 * count and a total time per message type in a hash keyed by the type's value. A repeating timer
 * logs that table every ReportIntervalMillis and then clears it. Calls must pair startProcessing
 * with finishProcessing for the same message.
 */
#include "NetworkMessageStatistician.h"

#include <QDebug>
#include <QTimer>

#include <algorithm>

using client_server_protocol::NetworkMessageType;

NetworkMessageStatistician::NetworkMessageStatistician(QObject* parent)
    : QObject(parent)
    , m_reportTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("NetworkMessageStatistician"));
    connect(m_reportTimer, &QTimer::timeout, this, &NetworkMessageStatistician::logStatistics);
    // Started here, so reports come every minute from construction even when no message arrived;
    // an empty table logs just the name and empty brackets.
    m_reportTimer->start(ReportIntervalMillis);
}

void NetworkMessageStatistician::startProcessing()
{
    m_stopwatch.start();
}

void NetworkMessageStatistician::finishProcessing(NetworkMessageType type)
{
    // Before any startProcessing the stopwatch is invalid: the message is still counted, with 0
    // ns.
    addSample(type, m_stopwatch.isValid() ? m_stopwatch.nsecsElapsed() : 0);
}

void NetworkMessageStatistician::addSample(NetworkMessageType type, qint64 nanos)
{
    // For example, 51 000 000 ns exceeds 50 999 999 and is warned about, showing 51 after integer
    // division.
    if (nanos > SlowMessageNanos) {
        // Lines of their own, with no source location.
        QMessageLogger().warning() << nanos / 1000000 << "milliseconds by processing:" << type.name();
    }
    // operator[] creates a zeroed entry the first time a type is seen, and typeId is written so
    // that the entry carries its own key.
    Entry& entry = m_entries[qint32(type.value())];
    entry.typeId = qint32(type.value());
    entry.count += 1;
    entry.totalNanos += nanos;
}

QList<NetworkMessageStatistician::Entry> NetworkMessageStatistician::entriesByTotalTime() const
{
    QList<Entry> entries = m_entries.values();
    // Ties in total time fall back to ascending type id, so the order does not depend on the
    // hash's order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.totalNanos != b.totalNanos)
            return a.totalNanos > b.totalNanos;
        return a.typeId < b.typeId;
    });
    return entries;
}

void NetworkMessageStatistician::logStatistics()
{
    QStringList parts;
    for (const Entry& entry : entriesByTotalTime()) {
        // Each part reads name:count:milliseconds; three messages taking 2 500 000 ns in all give
        // "Name:3:2".
        parts.append(NetworkMessageType(qint16(entry.typeId)).name() + QLatin1Char(':')
            + QString::number(entry.count) + QLatin1Char(':') + QString::number(entry.totalNanos / 1000000));
    }
    QMessageLogger().debug() << (objectName() + QLatin1Char('[') + parts.join(QStringLiteral(", "))
        + QLatin1Char(']'));
    m_entries.clear();
}
