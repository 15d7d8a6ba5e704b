#pragma once

#include "file_hash_calculator/FileHashCalculatorError.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

namespace qtaux_core_file_hash_calculator_impl {

// The calculator's state on its own thread. The running task lives on the
// shared worker and may be deleted there at any moment after it has finished,
// so the calculator never holds a pointer to it: it shares only the task's
// interrupt flag, and results come back by queued signals.
class FileHashCalculatorImpl : public QObject
{
    Q_OBJECT

public:
    FileHashCalculatorImpl(
        int algorithm, const QString& filePath, qint64 startPos, qint64 endPos, QObject* parent);
    // Interrupts a running task; it ends at its next step.
    ~FileHashCalculatorImpl() override;

    void start();
    FileHashCalculatorError error() const { return m_error; }
    QByteArray result() const { return m_result; }

signals:
    void progress(qint64 bytesProcessed, qint64 bytesTotal);
    void finished();

public slots:
    void onProgress(qint64 bytesProcessed, qint64 bytesTotal);
    void onFinished(int fileHashCalculatorError, const QByteArray& result);

private:
    int m_algorithm;
    QString m_filePath;
    qint64 m_startPos;
    qint64 m_endPos;
    // The running task's interrupt flag, shared with it; null when idle.
    std::shared_ptr<std::atomic_bool> m_taskInterrupted;
    FileHashCalculatorError m_error = FileHashCalculatorError::NoError;
    QByteArray m_result;
};

} // namespace qtaux_core_file_hash_calculator_impl
