#pragma once

#include <QAbstractEventDispatcher>

#include <vector>

namespace qtaux_core_event_loop_impl {

// The framework's timers on a worker loop: registered by id for an object,
// each due on the monotonic clock; the loop waits no longer than until the
// earliest one and then fires what is due. Loop thread only.
class TimerTable
{
public:
    void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject* object);
    bool unregisterTimer(int timerId);
    bool unregisterTimers(QObject* object);
    QList<QAbstractEventDispatcher::TimerInfo> registeredTimers(QObject* object) const;
    // Milliseconds until the timer is due (0 when it is), -1 for an unknown
    // id.
    int remainingTime(int timerId) const;

    // How long the loop may wait: until the earliest timer that is not
    // firing just now; -1 (without limit) when there is none.
    int waitMillis() const;
    // Sends every due timer its timer event, in due order; a repeating one
    // is due again one interval on (from now when the loop fell behind).
    // Returns whether any fired.
    bool fireDue();

private:
    struct Timer
    {
        int id;
        qint64 interval;
        Qt::TimerType type;
        QObject* object;
        qint64 dueMillis;
        bool activating;
    };

    std::vector<Timer> m_timers;
};

} // namespace qtaux_core_event_loop_impl
