#include "impl/BackgroundIndexesScan.h"

#include "prime/DataLayerException.h"

#include <QMetaObject>
#include <QThread>

namespace storage_cache_impl {

BackgroundIndexesScan::BackgroundIndexesScan(const QString& databaseFilePathName, int rowsPerChunk,
    std::function<void()> afterChunk, QObject* receiver, OutcomeHandler onOutcome)
    : m_databaseFilePathName(databaseFilePathName)
    , m_rowsPerChunk(rowsPerChunk)
    , m_afterChunk(std::move(afterChunk))
    , m_receiver(receiver)
    , m_onOutcome(std::move(onOutcome))
{
    m_thread.reset(QThread::create([this] { run(); }));
    m_thread->setObjectName(QStringLiteral("IndexesScan"));
    // Below the threads that serve clients: the scan is a start-up chore.
    m_thread->start(QThread::LowPriority);
}

BackgroundIndexesScan::~BackgroundIndexesScan()
{
    m_stop = true;
    m_thread->wait();
}

void BackgroundIndexesScan::run()
{
    Outcome outcome;
    // Nothing may leave a thread body; every failure is an outcome.
    try {
        // Opened here, so not even the open costs the receiver's thread.
        storage_impl::TextMessageIndexesScan scan(m_databaseFilePathName, &m_stop);
        scan.setRowsPerChunk(m_rowsPerChunk);
        scan.setAfterChunk(m_afterChunk);
        outcome.result = scan.run();
        outcome.isOk = true;
    } catch (const DataLayerException& e) {
        outcome.errorText = e.toString();
    } catch (const std::exception& e) {
        outcome.errorText = QString::fromLocal8Bit(e.what());
    } catch (...) {
        outcome.errorText = QStringLiteral("unknown exception");
    }
    if (!m_stop) {
        handOver(std::move(outcome));
    }
}

void BackgroundIndexesScan::handOver(Outcome&& outcome)
{
    // Shared: a queued call copies its functor.
    auto handedOver = std::make_shared<Outcome>(std::move(outcome));
    OutcomeHandler onOutcome = m_onOutcome;
    QMetaObject::invokeMethod(
        m_receiver, [onOutcome, handedOver] { onOutcome(std::move(*handedOver)); }, Qt::QueuedConnection);
}

} // namespace storage_cache_impl
