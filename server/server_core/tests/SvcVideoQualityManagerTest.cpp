// The scalable-video quality control of one receiving session, on a clock
// the test moves: the frames-in-flight gate, the layer decrease and increase
// gates, the delay trend, and deliveries whose confirmation never comes.
#include "SvcVideoQualityManager.h"
#include "SessionTestSupport.h"
#include "SvcVideoFrameEvent.h"
#include "SvcVideoFrameEventConfirmationCommand.h"
#include "UserSession.h"
#include "video/SvcVideoFrame.h"

#include <cmath>

using namespace client_server_protocol;

namespace {

SvcVideoFrame threeLayerFrame(qint32 sequenceNumber)
{
    return SvcVideoFrame(sequenceNumber, false,
        { SvcVideoFrameLayer(QSize(2, 2), 0, "aa"), SvcVideoFrameLayer(QSize(4, 4), 0, "bbbb"),
            SvcVideoFrameLayer(QSize(8, 8), 0, "cccccccc") },
        QSize(8, 8));
}

class SvcVideoQualityManagerTest : public session_test::SessionServerFixture
{
protected:
    void SetUp() override
    {
        SessionServerFixture::SetUp();
        startServer();
        addUser(1);
        addUser(2);
        addUser(3);
        m_receiver = createSession(1, ClientType::Windows);
        m_sender = createSession(2, ClientType::Windows);
        m_otherSender = createSession(3, ClientType::Windows);
        manager()->setClock([this] { return m_now; }, [this] { return m_now + kUtcOffset; });
    }

    SvcVideoQualityManager* manager() const { return m_receiver->svcVideoQualityManager(); }

    // The event for one frame of the sender; null when it was held back.
    SvcVideoFrameEvent send(UserSession* sender, const SvcVideoFrame& frame)
    {
        SvcVideoFrameEvent event;
        manager()->prepareSvcVideoFrameEvent(sender, frame, &event);
        return event;
    }
    SvcVideoFrameEvent send() { return send(m_sender, threeLayerFrame(1)); }

    void confirm(qint64 eventId, qint64 clientTime)
    {
        manager()->onSvcVideoFrameEventConfirmation(
            SvcVideoFrameEventConfirmationCommand(eventId, clientTime));
    }

    int layersOf(const UserSession* sender) const
    {
        for (const SvcVideoStream& stream : manager()->streams()) {
            if (stream.senderUserSessionId == sender->userSessionId())
                return stream.layerCount;
        }
        return 0;
    }

    // Fills the receiver's frames in flight up to the gate.
    void fillToTheGate()
    {
        while (manager()->deliveriesInFlight().size() < SvcVideoQualityManager::kMaxDeliveriesInFlight)
            ASSERT_FALSE(send().isNull());
    }

    static constexpr qint64 kUtcOffset = 1'700'000'000'000;
    qint64 m_now = 1'000'000;
    UserSession* m_receiver = nullptr;
    UserSession* m_sender = nullptr;
    UserSession* m_otherSender = nullptr;
};

TEST_F(SvcVideoQualityManagerTest, EventsCarryNewIdsTheSenderAndTheLayersAdmitted)
{
    const SvcVideoFrameEvent first = send();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.svcVideoFrameEventId(), 1);
    EXPECT_EQ(first.senderUserId(), 2);
    EXPECT_EQ(first.svcVideoFrame(), threeLayerFrame(1));
    ASSERT_EQ(manager()->deliveriesInFlight().size(), 1);
    EXPECT_EQ(manager()->deliveriesInFlight()[0].size, 14);
    EXPECT_EQ(manager()->deliveriesInFlight()[0].sentTimeMillis, m_now + kUtcOffset);
    EXPECT_TRUE(manager()->isSweepTimerActive());

    // Two layers lower the stream to two at once; later full frames are cut.
    SvcVideoFrame twoLayers = threeLayerFrame(2);
    twoLayers.truncateLayers(2);
    EXPECT_EQ(send(m_sender, twoLayers).svcVideoFrame(), twoLayers);
    const SvcVideoFrameEvent cut = send();
    EXPECT_EQ(cut.svcVideoFrameEventId(), 3);
    SvcVideoFrame expected = threeLayerFrame(1);
    expected.truncateLayers(2);
    EXPECT_EQ(cut.svcVideoFrame(), expected);
    // A confirmation with an unknown id changes nothing.
    confirm(99, 5);
    EXPECT_EQ(manager()->deliveriesInFlight().size(), 3);
}

TEST_F(SvcVideoQualityManagerTest, FortyInFlightHoldFramesBackUntilOneIsConfirmedOrGivenUp)
{
    fillToTheGate();
    const qint64 firstId = manager()->deliveriesInFlight().first().eventId;
    EXPECT_TRUE(send().isNull());
    confirm(firstId, m_now);
    EXPECT_FALSE(send().isNull());
    EXPECT_TRUE(send().isNull());

    // Confirmations lost for good: once the frames in flight are older than
    // 10000 ms they no longer hold the receiver back.
    m_now += SvcVideoQualityManager::kDeliveryLifetimeMillis;
    EXPECT_TRUE(send().isNull());
    m_now += 1;
    EXPECT_FALSE(send().isNull());
    EXPECT_EQ(manager()->deliveriesInFlight().size(), 1);

    // The sweep gives them up too, and drops the streams gone quiet.
    m_now += SvcVideoQualityManager::kDeliveryLifetimeMillis + 1;
    manager()->sweep();
    EXPECT_TRUE(manager()->deliveriesInFlight().isEmpty());
    EXPECT_TRUE(manager()->streams().isEmpty());
    EXPECT_FALSE(manager()->isSweepTimerActive());
}

// Congestion, as frames held back at the gate, lowers at most one layer per
// 2500 ms; a layer comes back only 20000 ms after the last congestion and
// the last increase.
TEST_F(SvcVideoQualityManagerTest, LayersDropUnderCongestionAndComeBackSlowly)
{
    const struct
    {
        const char* step;
        qint64 atMillis; // since construction
        bool congestion; // a frame held back at the gate, else one confirmed
        int layers;
    } steps[] = {
        { "congestion within 2500 ms of construction", 1000, true, 3 },
        { "congestion after it", 3000, true, 2 },
        { "1000 ms later", 4000, true, 2 },
        { "3000 ms after the first decrease", 6000, true, 1 },
        { "a confirmation within 20000 ms of congestion", 15000, false, 1 },
        { "another, the stream kept going", 25000, false, 1 },
        { "20000 ms after the last congestion", 26001, false, 2 },
        { "right after an increase", 26002, false, 2 },
        { "the stream kept going", 36002, false, 2 },
        { "20000 ms after the increase", 46002, false, 3 },
    };
    const qint64 start = m_now;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        m_now = start + s.atMillis;
        if (s.congestion) {
            fillToTheGate();
            EXPECT_TRUE(send().isNull());
        } else {
            // Frames older than 10000 ms are given up; the new one goes out
            // and is confirmed at the pace it was sent.
            const SvcVideoFrameEvent event = send();
            ASSERT_FALSE(event.isNull());
            confirm(event.svcVideoFrameEventId(), m_now + kUtcOffset);
        }
        EXPECT_EQ(layersOf(m_sender), s.layers);
    }
}

TEST_F(SvcVideoQualityManagerTest, CongestionTakesFromTheRichestStreamAndIncreaseGivesToThePoorest)
{
    SvcVideoFrame twoLayers = threeLayerFrame(1);
    twoLayers.truncateLayers(2);
    m_now += 3000;
    send(m_sender, threeLayerFrame(1));
    send(m_otherSender, twoLayers);
    fillToTheGate();
    EXPECT_TRUE(send(m_otherSender, twoLayers).isNull());
    EXPECT_EQ(layersOf(m_sender), 2);
    EXPECT_EQ(layersOf(m_otherSender), 2);

    // The frames in flight are confirmed; both keep sending, and 20000 ms
    // after the congestion a confirmation brings a layer back.
    const QList<SvcVideoFrameDelivery> inFlight = manager()->deliveriesInFlight();
    for (const SvcVideoFrameDelivery& delivery : inFlight)
        confirm(delivery.eventId, m_now + kUtcOffset);
    m_now += 10000;
    ASSERT_FALSE(send(m_sender, threeLayerFrame(2)).isNull());
    ASSERT_FALSE(send(m_otherSender, threeLayerFrame(2)).isNull());
    EXPECT_EQ(layersOf(m_sender), 2);
    m_now += 10000;
    ASSERT_FALSE(send(m_sender, threeLayerFrame(3)).isNull());
    const SvcVideoFrameEvent b = send(m_otherSender, threeLayerFrame(3));
    ASSERT_FALSE(b.isNull());
    // Both at 2: the earlier stream in the list gets the layer.
    confirm(b.svcVideoFrameEventId(), m_now + kUtcOffset);
    EXPECT_EQ(layersOf(m_sender), 3);
    EXPECT_EQ(layersOf(m_otherSender), 2);
}

// 32 confirmed samples give the first trend; confirmations falling behind
// the pace of sending by 10 % count as congestion.
TEST_F(SvcVideoQualityManagerTest, AGrowingDelayLowersTheLayersOnceTheSamplesFill)
{
    m_now += 5000;
    for (int i = 0; i < SvcVideoQualityManager::kSampleCount; ++i) {
        SCOPED_TRACE(i);
        const SvcVideoFrameEvent event = send();
        ASSERT_FALSE(event.isNull());
        confirm(event.svcVideoFrameEventId(), 10'000 + 11 * i);
        EXPECT_EQ(layersOf(m_sender), i + 1 < SvcVideoQualityManager::kSampleCount ? 3 : 2);
        m_now += 10;
    }
    EXPECT_NEAR(manager()->streams()[0].delayTrend, 0.1, 1e-9);
    EXPECT_EQ(manager()->streams()[0].samples.size(), SvcVideoQualityManager::kSampleCount);
    // Then a moving average of the newest step: on pace it decays.
    const SvcVideoFrameEvent next = send();
    confirm(next.svcVideoFrameEventId(), 10'000 + 11 * 31 + 10);
    EXPECT_NEAR(manager()->streams()[0].delayTrend, 0.095, 1e-9);
    EXPECT_EQ(manager()->streams()[0].samples.size(), SvcVideoQualityManager::kSampleCount);
}

TEST_F(SvcVideoQualityManagerTest, EqualSentTimesKeepTheTrendFinite)
{
    // The clock does not move: every sample has the same sent time.
    for (int i = 0; i <= SvcVideoQualityManager::kSampleCount; ++i) {
        const SvcVideoFrameEvent event = send();
        ASSERT_FALSE(event.isNull());
        confirm(event.svcVideoFrameEventId(), 10'000 + 50 * i);
        ASSERT_TRUE(std::isfinite(manager()->streams()[0].delayTrend)) << i;
    }
    EXPECT_EQ(manager()->streams()[0].delayTrend, 0.0);
    EXPECT_EQ(layersOf(m_sender), 3);
}

TEST_F(SvcVideoQualityManagerTest, AQuietSenderStartsAFreshStream)
{
    m_now += 3000;
    fillToTheGate();
    send();
    EXPECT_EQ(layersOf(m_sender), 2);
    m_now += SvcVideoQualityManager::kStreamActiveMillis + 1;
    send();
    ASSERT_EQ(manager()->streams().size(), 2);
    EXPECT_EQ(manager()->streams()[1].layerCount, 3);
}

} // namespace
