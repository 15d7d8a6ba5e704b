/*
 * Forwards arming and disarming to the calling thread's scheduler, which files the timer and later
 * calls onTimeout.
 */
#include "green_timer/GreenTimer.h"

#include "green_timer/GreenTimerContext.h"

GreenTimer::GreenTimer(QObject* parent)
    : QObject(parent)
{
}

GreenTimer::~GreenTimer()
{
    // Takes the timer out of its scheduler so a later tick cannot reach it.
    if (m_context)
        m_context->remove(this);
}

void GreenTimer::start()
{
    GreenTimerContext::current()->start(this, m_interval);
}

void GreenTimer::start(qint64 ms)
{
    m_interval = ms;
    start();
}

void GreenTimer::stop()
{
    // existing() creates no scheduler, so stopping on a thread that has none does nothing.
    if (GreenTimerContext* context = GreenTimerContext::existing())
        context->stop(this);
}

bool GreenTimer::isActive() const
{
    return m_context && m_context == GreenTimerContext::existing();
}

void GreenTimer::onTimeout()
{
    // Re-armed before the signal, so a handler that calls stop() ends the repetition.
    if (!m_singleShot)
        GreenTimerContext::current()->start(this, m_interval);
    emit timeout();
}
