/*
 * Holds the counts of one populator and the timing of its current step. A populator calls
 * startStep, loops while isStepTimeLeft is true, calls countCreated for each item, and logs
 * toString at the end of each step.
 */
#include "impl/PopulatorProgress.h"

#include "prime/StringUtil.h"

namespace initial_data_filler_impl {

PopulatorProgress::PopulatorProgress(const QString& name, qint32 total)
    : m_name(name)
    , m_total(total)
{
}

void PopulatorProgress::startStep()
{
    m_stepTimer.start();
    m_createdInStepCount = 0;
}

bool PopulatorProgress::isStepTimeLeft() const
{
    // Before the first startStep, the timer is invalid, so a populator's loop does not run at all.
    return m_stepTimer.isValid() && m_stepTimer.elapsed() < StepBudgetMillis;
}

void PopulatorProgress::countCreated()
{
    ++m_createdCount;
    ++m_createdInStepCount;
}

QString PopulatorProgress::toString() const
{
    // An unstarted step counts as 0 ms, which leaves the rate out of the text.
    return toString(m_stepTimer.isValid() ? m_stepTimer.elapsed() : 0);
}

QString PopulatorProgress::toString(qint64 stepElapsedMillis) const
{
    QString text = QString::number(m_createdCount);
    if (m_total != 0) {
        text
            += QStringLiteral(" (") + StringUtil::percentToString(m_createdCount, m_total) + QLatin1Char(')');
    }
    text += QLatin1Char(' ') + m_name + QStringLiteral(" created;");
    if (stepElapsedMillis > 0) {
        // The rate is a 32-bit figure; the product wraps rather than
        // overflowing into undefined behaviour on an absurd step.
        const auto perSecondTimesElapsed = qint32(quint32(m_createdInStepCount) * 1000u);
        text += QLatin1Char(' ') + QString::number(qint64(perSecondTimesElapsed) / stepElapsedMillis)
            + QStringLiteral("/sec");
    }
    return text;
}

} // namespace initial_data_filler_impl
