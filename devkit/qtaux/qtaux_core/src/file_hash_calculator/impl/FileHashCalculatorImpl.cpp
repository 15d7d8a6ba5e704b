#include "file_hash_calculator/impl/FileHashCalculatorImpl.h"

#include "file_hash_calculator/impl/FileHashCalculatorTask.h"
#include "file_hash_calculator/impl/TaskManager.h"

#include <QDebug>

namespace qtaux_core_file_hash_calculator_impl {

FileHashCalculatorImpl::FileHashCalculatorImpl(
    int algorithm, const QString& filePath, qint64 startPos, qint64 endPos, QObject* parent)
    : QObject(parent)
    , m_algorithm(algorithm)
    , m_filePath(filePath)
    , m_startPos(startPos)
    , m_endPos(endPos)
{
}

FileHashCalculatorImpl::~FileHashCalculatorImpl()
{
    if (m_taskInterrupted)
        m_taskInterrupted->store(true);
}

void FileHashCalculatorImpl::start()
{
    if (m_taskInterrupted) {
        qCritical() << "Already started;";
        return;
    }
    m_error = FileHashCalculatorError::NoError;
    m_result.clear();

    m_taskInterrupted = std::make_shared<std::atomic_bool>(false);
    auto* task = new FileHashCalculatorTask(m_algorithm, m_filePath, m_startPos, m_endPos, m_taskInterrupted);
    // The task emits on the worker thread; both arrive here through this
    // thread's event loop, and not at all once this object is gone.
    connect(task, &FileHashCalculatorTask::progress, this, &FileHashCalculatorImpl::onProgress,
        Qt::QueuedConnection);
    connect(task, &FileHashCalculatorTask::finished, this, &FileHashCalculatorImpl::onFinished,
        Qt::QueuedConnection);
    TaskManager::instance()->add(task);
}

void FileHashCalculatorImpl::onProgress(qint64 bytesProcessed, qint64 bytesTotal)
{
    emit progress(bytesProcessed, bytesTotal);
}

void FileHashCalculatorImpl::onFinished(int fileHashCalculatorError, const QByteArray& result)
{
    m_taskInterrupted.reset();
    m_error = FileHashCalculatorError::fromInt(fileHashCalculatorError);
    m_result = result;
    emit finished();
}

} // namespace qtaux_core_file_hash_calculator_impl
