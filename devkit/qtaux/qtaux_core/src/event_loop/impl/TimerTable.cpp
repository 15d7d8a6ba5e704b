#include "event_loop/impl/TimerTable.h"

#include "misc/MonotonicClock.h"

#include <QCoreApplication>

#include <algorithm>
#include <climits>

namespace qtaux_core_event_loop_impl {

void TimerTable::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject* object)
{
    m_timers.push_back(Timer { timerId, interval, timerType, object, monotonicMillis() + interval, false });
}

bool TimerTable::unregisterTimer(int timerId)
{
    const auto it
        = std::find_if(m_timers.begin(), m_timers.end(), [&](const Timer& t) { return t.id == timerId; });
    if (it == m_timers.end())
        return false;
    m_timers.erase(it);
    return true;
}

bool TimerTable::unregisterTimers(QObject* object)
{
    const auto end = std::remove_if(
        m_timers.begin(), m_timers.end(), [&](const Timer& t) { return t.object == object; });
    const bool any = end != m_timers.end();
    m_timers.erase(end, m_timers.end());
    return any;
}

QList<QAbstractEventDispatcher::TimerInfo> TimerTable::registeredTimers(QObject* object) const
{
    QList<QAbstractEventDispatcher::TimerInfo> list;
    for (const Timer& t : m_timers) {
        if (t.object == object)
            list.append(QAbstractEventDispatcher::TimerInfo(t.id, int(t.interval), t.type));
    }
    return list;
}

int TimerTable::remainingTime(int timerId) const
{
    for (const Timer& t : m_timers) {
        if (t.id == timerId)
            return int(std::clamp<qint64>(t.dueMillis - monotonicMillis(), 0, INT_MAX));
    }
    return -1;
}

int TimerTable::waitMillis() const
{
    qint64 next = LLONG_MAX;
    for (const Timer& timer : m_timers) {
        if (!timer.activating)
            next = std::min(next, timer.dueMillis);
    }
    if (next == LLONG_MAX)
        return -1;
    return int(std::clamp<qint64>(next - monotonicMillis(), 0, INT_MAX));
}

bool TimerTable::fireDue()
{
    if (m_timers.empty())
        return false;
    const qint64 now = monotonicMillis();
    std::vector<std::pair<qint64, int>> due;
    for (const Timer& t : m_timers) {
        if (t.dueMillis <= now && !t.activating)
            due.emplace_back(t.dueMillis, t.id);
    }
    std::sort(due.begin(), due.end());
    for (const auto& entry : due) {
        const int id = entry.second;
        // A handler before this one may have stopped or restarted it.
        auto it = std::find_if(m_timers.begin(), m_timers.end(), [&](const Timer& t) { return t.id == id; });
        if (it == m_timers.end() || it->dueMillis > now || it->activating)
            continue;
        // The next period counts from the due time while the loop keeps up,
        // from now when it fell behind.
        it->dueMillis += std::max<qint64>(it->interval, 1);
        if (it->dueMillis <= now)
            it->dueMillis = now + it->interval;
        it->activating = true;
        QObject* object = it->object;
        QTimerEvent event(id);
        QCoreApplication::sendEvent(object, &event);
        it = std::find_if(m_timers.begin(), m_timers.end(), [&](const Timer& t) { return t.id == id; });
        if (it != m_timers.end())
            it->activating = false;
    }
    return !due.empty();
}

} // namespace qtaux_core_event_loop_impl
