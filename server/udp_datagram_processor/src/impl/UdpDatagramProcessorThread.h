#pragma once

#include "intercom/UserIntercomSummary.h"

#include <QByteArray>
#include <QThread>

namespace udp_datagram_processor_impl {

class UdpDatagramProcessorImpl;

// The relay's thread: a plain event loop that runs UdpDatagramProcessorImpl.
// The object itself lives on the thread that made it, which reaches the
// relay through the calls below: each copies its arguments and queues a call
// on the relay, where the calls run in the order they were made.
class UdpDatagramProcessorThread : public QThread
{
    Q_OBJECT

public:
    // Names the thread after this class, builds the relay, moves it to the
    // thread and starts the thread with the creating thread's priority.
    explicit UdpDatagramProcessorThread(QObject* parent = nullptr);
    // Ends the thread's loop and waits for the thread without a time limit;
    // the relay is deleted on its own thread as the loop ends.
    ~UdpDatagramProcessorThread() override;

    // Not to be called on from this thread: only through the queued calls.
    UdpDatagramProcessorImpl* udpDatagramProcessorImpl() const { return m_impl; }

    void createUdpConnection(
        qint64 userId, const QByteArray& userSessionId, const QByteArray& userSessionIdHash);
    void deleteUdpConnectionByUserSessionId(const QByteArray& userSessionId);
    void setVoiceEchoEnabled(const QByteArray& userSessionId, bool enabled);
    void setUdpCryptKey(const QByteArray& userSessionId, const QByteArray& key);
    void setUserIntercomSummary(const QByteArray& userSessionId, const UserIntercomSummary& summary);

protected:
    void run() override;

private:
    UdpDatagramProcessorImpl* m_impl;
};

} // namespace udp_datagram_processor_impl
