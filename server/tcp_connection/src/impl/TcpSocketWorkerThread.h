#pragma once

#include "MonitoredThread.h"
#include "impl/TransportBatch.h"

#include <QAtomicInt>

#include <atomic>
#include <vector>

class GreenTimer;
class WorkerEventDispatcher;

namespace tcp_connection_impl {

class TcpSocketWorker;

// One of the threads that serve client sockets. Their set is process-wide:
// one thread per processor, built on first use and stopped at process exit.
// Each runs its event loop (a WorkerEventDispatcher: it visits only the
// sockets that fired, and sleeps until a socket fires, the main thread
// posts, or its earliest timer is due) under the execution monitor.
//
// A turn of its loop takes the main thread's batch for it (one posted event
// per main-thread turn), lets the sockets that fired read, and before it
// waits again writes each connection that has output once and hands the
// main thread everything the turn received in one batch.
class TcpSocketWorkerThread : public MonitoredThread
{
    Q_OBJECT

public:
    // How long the round-trip times of the pings the workers answered wait
    // to go to the main thread together (unless their connection hands
    // something over first).
    static constexpr qint64 RoundTripTimesHandOverMillis = 5000;

    explicit TcpSocketWorkerThread(int index);
    // Asks the event loop to quit and waits for it; the workers still on
    // the thread are deleted there, closing their sockets.
    ~TcpSocketWorkerThread() override;

    // Moves a worker made on the main thread (with its socket) to a thread
    // of the set chosen at random and queues its start-up there, in order
    // with what the main thread sends it afterwards. Main thread only.
    static void assignWorker(TcpSocketWorker* worker);
    // The number of threads in the set (built on the first call).
    static int threadCount();
    // A thread of the set chosen at random; the set is built on first use.
    static TcpSocketWorkerThread* randomThread();
    static TcpSocketWorkerThread* threadAt(int index);
    // The thread running the caller when it is one of the set, else null.
    static TcpSocketWorkerThread* current();

    int index() const { return m_index; }
    // The connections this thread serves now (any thread may ask).
    int workerCount() const { return m_workerCount.loadRelaxed(); }

    // Main thread: hands the thread a batch or an accepted descriptor (the
    // thread takes the event over).
    void post(QEvent* event);
    // Main thread: whether connections of this thread stopped reading for
    // the total backlog (InboundBacklog) since the last call; true once per
    // wait. The caller then sends the thread a ResumeReading item.
    bool takeTotalBacklogWaiters();

    // This thread only: the parts a worker uses.
    WorkerEventDispatcher* dispatcher() const { return m_dispatcher; }
    // Queues an item for the main thread; it leaves with the turn's batch.
    void deliver(InboundItem item);
    // The same for a received message, counted into the total backlog by
    // what it holds.
    void deliverReceived(TcpSocketWorker* worker, NetworkMessagePointer message, qint64 heldBytes);
    // Whether the total backlog is full.
    bool isTotalBacklogFull() const;
    // The worker stopped reading for the total backlog.
    void waitForTotalBacklog(TcpSocketWorker* worker);
    // The worker stopped reading for a budget that all connections without
    // a signed-in peer share: what byte streams hold unread
    // (InboundBacklog), or what compressed messages inflate
    // (SharedInflationBudget). Other threads (and time) free room there
    // without telling this one: the waiting workers look again every
    // SharedBudgetRetryMillis.
    void waitForSharedBudget(TcpSocketWorker* worker);
    static constexpr int SharedBudgetRetryMillis = 20;
    // A worker answered a ping: its round-trip times leave within
    // RoundTripTimesHandOverMillis.
    void noteRoundTripTimes();
    // The worker has output; it is written before the loop waits again.
    void markDirty(TcpSocketWorker* worker);
    void addWorker(TcpSocketWorker* worker);
    void removeWorker(TcpSocketWorker* worker);

protected:
    void run() override;

private:
    class Mailbox;
    // Write before sleep: each connection with output writes once; then the
    // turn's batch goes to the main thread.
    void onBeforeSleep();
    void writeDirty();
    void resumeTotalBacklogWaiters();
    void retrySharedBudgets();
    void handOverRoundTripTimes();
    void handleOutbound(std::vector<OutboundItem>& items);

    const int m_index;
    WorkerEventDispatcher* m_dispatcher;
    Mailbox* m_mailbox;
    QAtomicInt m_workerCount;
    std::vector<InboundItem> m_inbound;
    std::vector<TcpSocketWorker*> m_dirty;
    std::vector<TcpSocketWorker*> m_workers;
    std::vector<TcpSocketWorker*> m_waitingForTotalBacklog;
    std::vector<TcpSocketWorker*> m_waitingForSharedBudgets;
    GreenTimer* m_sharedBudgetTimer = nullptr;
    // Set (after m_waitingForTotalBacklog has entries) before the thread
    // sleeps; taken by the main thread once the total is down.
    std::atomic<bool> m_waitsForTotalBacklog { false };
    GreenTimer* m_roundTripTimer = nullptr;
};

} // namespace tcp_connection_impl
