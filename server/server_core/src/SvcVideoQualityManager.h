#pragma once

#include "MillisClock.h"

#include <QByteArray>
#include <QList>
#include <QObject>

class GreenTimer;
class SvcVideoFrame;
class UserSession;

namespace client_server_protocol {
class SvcVideoFrameEvent;
class SvcVideoFrameEventConfirmationCommand;
} // namespace client_server_protocol

// One scalable-video frame forwarded to the receiver; once confirmed, also a
// sample of its sender's stream.
struct SvcVideoFrameDelivery
{
    QByteArray senderUserSessionId;
    qint64 eventId = 0;
    // UTC milliseconds when the event was prepared.
    qint64 sentTimeMillis = 0;
    // 0 until confirmed; then the client's UTC milliseconds.
    qint64 clientTimeMillis = 0;
    // Bytes of encoded data in the forwarded layers.
    qint32 size = 0;
    // The manager's monotonic milliseconds when prepared: what ages it.
    qint64 preparedMonotonicMillis = 0;
};

// One sender's frames towards the receiver.
struct SvcVideoStream
{
    QByteArray senderUserSessionId;
    // Monotonic milliseconds of the last frame prepared from this sender.
    qint64 lastActivityMillis = 0;
    // Confirmed deliveries, oldest first, at most kSampleCount.
    QList<SvcVideoFrameDelivery> samples;
    // Relative growth of the confirmation delay; 0 until the samples fill.
    double delayTrend = 0;
    int layerCount = 3;
};

// Decides, for one receiving session, how many layers (1 to 3) of each
// sender's scalable video it gets, from how quickly it confirms the frames:
// a confirmation delay that grows faster than frames are sent counts as
// congestion and takes a layer off (at most every 2500 ms); 20000 ms without
// congestion or increase gives one back. At most 40 frames are in flight to
// the receiver; a frame beyond that is not forwarded and counts as
// congestion. Frames unconfirmed for 10000 ms are given up (a full buffer, a
// dropped connection), so lost confirmations never stop the video for good.
// A child of its session. Main thread only.
class SvcVideoQualityManager : public QObject
{
public:
    static constexpr int kMaxDeliveriesInFlight = 40;
    static constexpr int kSampleCount = 32;
    static constexpr qint64 kStreamActiveMillis = 10000;
    static constexpr qint64 kDeliveryLifetimeMillis = 10000;
    static constexpr qint64 kSweepIntervalMillis = 30000;
    static constexpr qint64 kDecreaseGapMillis = 2500;
    static constexpr qint64 kIncreaseGapMillis = 20000;
    static constexpr double kCongestionTrend = 0.08;

    explicit SvcVideoQualityManager(QObject* parent);
    ~SvcVideoQualityManager() override;

    // Fills the event (passed in null) with the next event id, the sender's
    // user id and the frame cut to the sender's current layer count, and
    // records it as in flight; leaves it null when 40 frames are in flight.
    void prepareSvcVideoFrameEvent(const UserSession* sender, const SvcVideoFrame& frame,
        client_server_protocol::SvcVideoFrameEvent* event);
    // Takes the confirmed frame out of flight and into its stream's samples,
    // then lowers or raises a stream's layers as the trends say. An unknown
    // event id changes nothing.
    void onSvcVideoFrameEventConfirmation(
        const client_server_protocol::SvcVideoFrameEventConfirmationCommand& command);

    // Removes the streams silent for more than 10000 ms and the deliveries
    // older than 10000 ms; stops the timer when no stream is left. The timer
    // calls it every 30000 ms while it runs.
    void sweep();

    // The clocks the manager reads: monotonic milliseconds for its counters
    // and UTC milliseconds for sent times; the system's unless a test sets
    // others. Restarts the counters, as construction does.
    void setClock(MillisClock::Source monotonicSource, MillisClock::Source utcSource);

    const QList<SvcVideoFrameDelivery>& deliveriesInFlight() const { return m_deliveriesInFlight; }
    const QList<SvcVideoStream>& streams() const { return m_streams; }
    bool isSweepTimerActive() const;

private:
    qint64 monotonicNow() const;
    qint64 utcNow() const;
    bool isActive(const SvcVideoStream& stream) const;
    SvcVideoStream* activeStream(const QByteArray& senderUserSessionId);
    SvcVideoStream& streamOf(const QByteArray& senderUserSessionId);
    void dropStaleDeliveries();
    void applyCongestionRule();
    static void addSample(SvcVideoStream& stream, const SvcVideoFrameDelivery& delivery);
    static int boundedLayerCount(qsizetype layerCount);

    qint64 m_nextEventId = 1;
    QList<SvcVideoFrameDelivery> m_deliveriesInFlight;
    QList<SvcVideoStream> m_streams;
    qint64 m_lastDecreaseMillis = 0;
    qint64 m_lastIncreaseMillis = 0;
    qint64 m_lastCongestionMillis = 0;
    GreenTimer* m_sweepTimer = nullptr;
    MillisClock m_monotonicClock { MillisClock::Monotonic };
    MillisClock m_utcClock { MillisClock::Utc };
};
