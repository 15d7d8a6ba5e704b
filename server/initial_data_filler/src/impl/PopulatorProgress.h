#pragma once

#include <QElapsedTimer>
#include <QString>

namespace initial_data_filler_impl {

// How far one populator has come, and the rate of its current step. A step
// may take up to StepBudgetMillis of the main thread before it yields.
class PopulatorProgress
{
public:
    static constexpr qint64 StepBudgetMillis = 1000;

    PopulatorProgress() = default;
    PopulatorProgress(const QString& name, qint32 total);

    void startStep();
    bool isStepTimeLeft() const;
    void countCreated();

    const QString& name() const { return m_name; }
    qint32 total() const { return m_total; }
    qint32 createdCount() const { return m_createdCount; }
    qint32 createdInStepCount() const { return m_createdInStepCount; }

    // "250 (25.00%) users created; 1234/sec": the percentage only for a
    // non-zero total, the rate only once the step has taken a millisecond.
    QString toString() const;
    // The same text for a given step time, so the text can be checked.
    QString toString(qint64 stepElapsedMillis) const;

private:
    QElapsedTimer m_stepTimer;
    QString m_name;
    qint32 m_total = 0;
    qint32 m_createdCount = 0;
    qint32 m_createdInStepCount = 0;
};

} // namespace initial_data_filler_impl
