#include "SvcVideoQualityManager.h"

#include "SvcVideoFrameEvent.h"
#include "SvcVideoFrameEventConfirmationCommand.h"
#include "UserSession.h"
#include "green_timer/GreenTimer.h"
#include "video/SvcVideoFrame.h"

SvcVideoQualityManager::SvcVideoQualityManager(QObject* parent)
    : QObject(parent)
{
    m_lastDecreaseMillis = m_lastIncreaseMillis = m_lastCongestionMillis = monotonicNow();
    m_sweepTimer = new GreenTimer(this);
    m_sweepTimer->setInterval(kSweepIntervalMillis);
    connect(m_sweepTimer, &GreenTimer::timeout, this, &SvcVideoQualityManager::sweep);
}

SvcVideoQualityManager::~SvcVideoQualityManager() = default;

void SvcVideoQualityManager::setClock(MillisClock::Source monotonicSource, MillisClock::Source utcSource)
{
    m_monotonicClock.setSource(std::move(monotonicSource));
    m_utcClock.setSource(std::move(utcSource));
    m_lastDecreaseMillis = m_lastIncreaseMillis = m_lastCongestionMillis = monotonicNow();
}

qint64 SvcVideoQualityManager::monotonicNow() const
{
    return m_monotonicClock.nowMillis();
}

qint64 SvcVideoQualityManager::utcNow() const
{
    return m_utcClock.nowMillis();
}

bool SvcVideoQualityManager::isSweepTimerActive() const
{
    return m_sweepTimer->isActive();
}

bool SvcVideoQualityManager::isActive(const SvcVideoStream& stream) const
{
    return monotonicNow() - stream.lastActivityMillis <= kStreamActiveMillis;
}

SvcVideoStream* SvcVideoQualityManager::activeStream(const QByteArray& senderUserSessionId)
{
    for (SvcVideoStream& stream : m_streams) {
        if (stream.senderUserSessionId == senderUserSessionId && isActive(stream))
            return &stream;
    }
    return nullptr;
}

SvcVideoStream& SvcVideoQualityManager::streamOf(const QByteArray& senderUserSessionId)
{
    SvcVideoStream* stream = activeStream(senderUserSessionId);
    if (!stream) {
        // A stale stream of the same sender stays until the sweep.
        SvcVideoStream fresh;
        fresh.senderUserSessionId = senderUserSessionId;
        m_streams.append(fresh);
        stream = &m_streams.last();
    }
    stream->lastActivityMillis = monotonicNow();
    if (!m_sweepTimer->isActive())
        m_sweepTimer->start();
    return *stream;
}

int SvcVideoQualityManager::boundedLayerCount(qsizetype layerCount)
{
    return layerCount >= 3 ? 3 : layerCount < 2 ? 1 : 2;
}

void SvcVideoQualityManager::dropStaleDeliveries()
{
    const qint64 now = monotonicNow();
    m_deliveriesInFlight.removeIf([now](const SvcVideoFrameDelivery& delivery) {
        return now - delivery.preparedMonotonicMillis > kDeliveryLifetimeMillis;
    });
}

void SvcVideoQualityManager::prepareSvcVideoFrameEvent(
    const UserSession* sender, const SvcVideoFrame& frame, client_server_protocol::SvcVideoFrameEvent* event)
{
    SvcVideoStream& stream = streamOf(sender->userSessionId());
    // Confirmations lost with a full buffer or a dropped connection never
    // come; without this the receiver would stay at the gate for good.
    dropStaleDeliveries();
    if (m_deliveriesInFlight.size() >= kMaxDeliveriesInFlight) {
        applyCongestionRule();
        return;
    }
    if (frame.layers().size() < stream.layerCount)
        stream.layerCount = boundedLayerCount(frame.layers().size());

    SvcVideoFrame forwarded = frame;
    forwarded.truncateLayers(stream.layerCount);
    qint32 size = 0;
    for (const SvcVideoFrameLayer& layer : forwarded.layers())
        size += qint32(layer.encodedData().size());

    SvcVideoFrameDelivery delivery;
    delivery.senderUserSessionId = sender->userSessionId();
    delivery.eventId = m_nextEventId++;
    delivery.sentTimeMillis = utcNow();
    delivery.size = size;
    delivery.preparedMonotonicMillis = monotonicNow();
    m_deliveriesInFlight.append(delivery);

    *event = client_server_protocol::SvcVideoFrameEvent(delivery.eventId, sender->userId(), forwarded);
}

void SvcVideoQualityManager::onSvcVideoFrameEventConfirmation(
    const client_server_protocol::SvcVideoFrameEventConfirmationCommand& command)
{
    qsizetype index = -1;
    for (qsizetype i = 0; i < m_deliveriesInFlight.size(); ++i) {
        if (m_deliveriesInFlight.at(i).eventId == command.svcVideoFrameEventId()) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return;
    SvcVideoFrameDelivery delivery = m_deliveriesInFlight.takeAt(index);
    delivery.clientTimeMillis = command.clientUtcTimestampInMillis();

    SvcVideoStream* stream = activeStream(delivery.senderUserSessionId);
    if (!stream)
        return;
    addSample(*stream, delivery);

    for (const SvcVideoStream& s : m_streams) {
        if (isActive(s) && s.delayTrend > kCongestionTrend) {
            applyCongestionRule();
            return;
        }
    }
    const qint64 now = monotonicNow();
    if (now - m_lastIncreaseMillis < kIncreaseGapMillis || now - m_lastCongestionMillis < kIncreaseGapMillis)
        return;
    SvcVideoStream* lowest = nullptr;
    for (SvcVideoStream& s : m_streams) {
        if (isActive(s) && s.layerCount < 3 && (!lowest || s.layerCount < lowest->layerCount))
            lowest = &s;
    }
    if (lowest) {
        lowest->layerCount = boundedLayerCount(lowest->layerCount + 1);
        m_lastIncreaseMillis = now;
    }
}

void SvcVideoQualityManager::applyCongestionRule()
{
    const qint64 now = monotonicNow();
    m_lastCongestionMillis = now;
    if (now - m_lastDecreaseMillis < kDecreaseGapMillis)
        return;
    SvcVideoStream* highest = nullptr;
    for (SvcVideoStream& s : m_streams) {
        if (isActive(s) && s.layerCount > 1 && (!highest || s.layerCount > highest->layerCount))
            highest = &s;
    }
    if (highest) {
        highest->layerCount = boundedLayerCount(highest->layerCount - 1);
        m_lastDecreaseMillis = now;
    }
}

void SvcVideoQualityManager::addSample(SvcVideoStream& stream, const SvcVideoFrameDelivery& delivery)
{
    stream.samples.append(delivery);
    const qsizetype n = stream.samples.size();
    if (n == kSampleCount) {
        const SvcVideoFrameDelivery& first = stream.samples.first();
        const SvcVideoFrameDelivery& last = stream.samples.last();
        const qint64 sentSpan = last.sentTimeMillis - first.sentTimeMillis;
        // Equal sent times leave no pace to compare with: an infinite or
        // undefined trend would pin the sender's layers for good.
        if (sentSpan != 0)
            stream.delayTrend
                = double((last.clientTimeMillis - first.clientTimeMillis) - sentSpan) / double(sentSpan);
    } else if (n > kSampleCount) {
        const SvcVideoFrameDelivery& previous = stream.samples.at(n - 2);
        const SvcVideoFrameDelivery& newest = stream.samples.at(n - 1);
        const qint64 sentGap = newest.sentTimeMillis - previous.sentTimeMillis;
        if (sentGap != 0)
            stream.delayTrend = 0.95 * stream.delayTrend
                + 0.05 * double((newest.clientTimeMillis - previous.clientTimeMillis) - sentGap)
                    / double(sentGap);
        stream.samples.removeFirst();
    }
}

void SvcVideoQualityManager::sweep()
{
    m_streams.removeIf([this](const SvcVideoStream& stream) { return !isActive(stream); });
    dropStaleDeliveries();
    if (m_streams.isEmpty())
        m_sweepTimer->stop();
}
