#pragma once

#include "NetworkMessageType.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>

class QTimer;

// Measures how long each received message takes to process: warns about one
// that takes 51 ms or more, and once a minute logs, per message type, how
// many were processed and their total time, then starts counting anew. Its
// owner names it (the name prefixes every report) and calls startProcessing
// and finishProcessing around each message, one message at a time, on the
// one thread it runs on.
class NetworkMessageStatistician : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 ReportIntervalMillis = 60000;
    // Times above this many nanoseconds (51 ms or more) are warned about.
    static constexpr qint64 SlowMessageNanos = 50999999;

    explicit NetworkMessageStatistician(QObject* parent = nullptr);

    void startProcessing();
    // Records the time since the latest startProcessing (0 when there was
    // none) for the type.
    void finishProcessing(client_server_protocol::NetworkMessageType type);
    // Records a measured time; what finishProcessing does once it has one.
    void addSample(client_server_protocol::NetworkMessageType type, qint64 nanos);

    // Logs the report and empties the table; run every minute.
    void logStatistics();

    struct Entry
    {
        qint32 typeId = 0;
        qint64 count = 0;
        qint64 totalNanos = 0;
    };
    // The entries since the last report, largest total time first.
    QList<Entry> entriesByTotalTime() const;

private:
    QHash<qint32, Entry> m_entries;
    QTimer* m_reportTimer;
    QElapsedTimer m_stopwatch;
};
