#pragma once

#include "impl/TextMessageIndexesScan.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

namespace storage_cache_impl {

// Runs one TextMessageIndexesScan on a thread of its own and hands the outcome
// to the receiver's thread (queued): the indexes, or the text of the error
// that ended the scan. Destroying it stops the scan (between two chunks, or
// while it waits for a lock) and waits for the thread; nothing is handed over
// after a stop. An outcome already queued is delivered anyway, so the
// receiver tells current scans from earlier ones.
class BackgroundIndexesScan
{
public:
    struct Outcome
    {
        bool isOk = false;
        storage_impl::TextMessageIndexesScan::Result result;
        QString errorText;
    };
    using OutcomeHandler = std::function<void(Outcome&&)>;

    // Starts at once. `rowsPerChunk` and `afterChunk` go to the scan (the
    // latter runs on the scan's thread); `onOutcome` runs on the receiver's
    // thread. The receiver must outlive this object; an outcome still queued
    // when it is deleted is dropped with it.
    BackgroundIndexesScan(const QString& databaseFilePathName, int rowsPerChunk,
        std::function<void()> afterChunk, QObject* receiver, OutcomeHandler onOutcome);
    ~BackgroundIndexesScan();

    BackgroundIndexesScan(const BackgroundIndexesScan&) = delete;
    BackgroundIndexesScan& operator=(const BackgroundIndexesScan&) = delete;

private:
    void run();
    void handOver(Outcome&& outcome);

    const QString m_databaseFilePathName;
    const int m_rowsPerChunk;
    const std::function<void()> m_afterChunk;
    QObject* const m_receiver;
    const OutcomeHandler m_onOutcome;
    std::atomic_bool m_stop { false };
    std::unique_ptr<QThread> m_thread;
};

} // namespace storage_cache_impl
