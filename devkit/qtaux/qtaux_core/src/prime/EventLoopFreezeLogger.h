#pragma once

#include "MillisClock.h"

#include <QObject>

class QTimer;

// Watches the event loop of the thread it lives on: a precise 100 ms timer
// ticks, and a tick that comes more than 100 ms later than its interval logs
// a warning with the delay, so a blocked loop shows in the log with how long
// it was blocked. Runs from construction until it is deleted.
class EventLoopFreezeLogger : public QObject
{
    Q_OBJECT
public:
    explicit EventLoopFreezeLogger(QObject* parent = nullptr);
    // As above, reading the time from the given source (UTC milliseconds)
    // instead of the system clock (an empty source); lets the reported delays
    // be checked exactly.
    EventLoopFreezeLogger(MillisClock::Source utcMillisClock, QObject* parent);

public slots:
    // One tick: logs "Freeze for <d> millis in <thread name>" when the time
    // since the previous tick exceeds the interval by more than 100 ms. A clock
    // set back gives a negative delay and logs nothing.
    void onService();

private:
    MillisClock m_clock;
    qint64 m_lastTickUtcMillis = 0;
    QTimer* m_timer = nullptr;
};
