// The delayed queue of message pushes on a clock of the test's own: the
// five-second delay, the order, and which engine events drop a push.
#include "PushTestSupport.h"
#include "QtPrinters.h"
#include "RoomEngine.h"
#include "TextMessageEngine.h"
#include "impl/PushNotificationClient.h"
#include "impl/TextMessagePushNotificationQueue.h"

#include <gtest/gtest.h>

using push_notification_sender_impl::PushNotificationClient;
using push_notification_sender_impl::TextMessagePushNotificationQueue;

namespace {

constexpr qint64 T = 1700000000000;

// Keeps what the queue hands on instead of sending it.
class RecordingClient : public PushNotificationClient
{
public:
    RecordingClient()
        : PushNotificationClient(nullptr, PushServiceSettings(), nullptr)
    {
    }
    void send(const TextMessagePushNotification& notification) override { sent.append(notification); }
    void send(const NudgePushNotification&) override { ADD_FAILURE(); }
    void send(const IncomingCallPushNotification&) override { ADD_FAILURE(); }

    // The device tokens in the order sent.
    QStringList tokens() const
    {
        QStringList result;
        for (const TextMessagePushNotification& notification : sent)
            result.append(notification.deviceToken());
        return result;
    }

    QList<TextMessagePushNotification> sent;
};

class TextMessagePushQueue : public push_test::EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        for (qint64 userId : { 1, 2, 3 })
            addUser(userId, QStringLiteral("user%1").arg(userId));
        engine()->roomEngine()->createRoom(
            Room(9, RoomType::Public, QStringLiteral("room"), RoomProperties(), 1, 1),
            UserToRoomRelationSet({ UserToRoomRelation(1, 9, UserToRoomRelationProperties()),
                UserToRoomRelation(2, 9, UserToRoomRelationProperties()),
                UserToRoomRelation(3, 9, UserToRoomRelationProperties()) }));
        m_messageId = engine()->textMessageEngine()->createTextMessage(1, 9, 0, TextMessageType::Regular,
            TextMarkupType::TextPlain, QStringLiteral("hello"), TextMessageProperties());
        m_queue = std::make_unique<TextMessagePushNotificationQueue>(
            engine(), &m_client, nullptr, [this] { return m_now; });
    }
    void TearDown() override
    {
        m_queue.reset();
        EngineFixture::TearDown();
    }

    TextMessagePushNotification push(const QString& token, qint64 userId, qint64 messageId)
    {
        return TextMessagePushNotification(ClientType::iOS, QStringLiteral("user1"), QStringLiteral("hello"),
            token, 0, QByteArray("s"), userId, 9, messageId, true, QByteArray());
    }
    void sendDueAt(qint64 now)
    {
        m_now = now;
        m_queue->sendPendingNotifications();
    }

    RecordingClient m_client;
    std::unique_ptr<TextMessagePushNotificationQueue> m_queue;
    qint64 m_now = T;
    qint64 m_messageId = 0;
};

TEST_F(TextMessagePushQueue, SendsFiveSecondsLaterNewestFirstAmongEquals)
{
    m_queue->enqueue(push(QStringLiteral("a"), 2, m_messageId));
    m_queue->enqueue(push(QStringLiteral("b"), 2, m_messageId));
    m_queue->enqueue(push(QStringLiteral("c"), 3, m_messageId));
    m_now = T + 1;
    m_queue->enqueue(push(QStringLiteral("d"), 3, m_messageId));
    m_now = T;
    m_queue->enqueue(push(QStringLiteral("e"), 3, m_messageId));

    sendDueAt(T + 4999);
    EXPECT_TRUE(m_client.sent.isEmpty());
    sendDueAt(T + 5000);
    EXPECT_EQ(m_client.tokens(), (QStringList { "e", "c", "b", "a" }));
    sendDueAt(T + 5000);
    EXPECT_EQ(m_client.sent.size(), 4);
    sendDueAt(T + 7000);
    EXPECT_EQ(m_client.tokens(), (QStringList { "e", "c", "b", "a", "d" }));
    EXPECT_EQ(m_queue->pendingCount(), 0);
}

// Only an update whose read timestamps hold the push's user drops it: not
// the read marks of another user, not the marked-as-read event, not a
// deletion.
TEST_F(TextMessagePushQueue, DropsThePushOfTheUserWhoReadTheMessage)
{
    const qint64 otherMessageId
        = engine()->textMessageEngine()->createTextMessage(1, 9, 0, TextMessageType::Regular,
            TextMarkupType::TextPlain, QStringLiteral("second"), TextMessageProperties());
    m_queue->enqueue(push(QStringLiteral("user2"), 2, m_messageId));
    m_queue->enqueue(push(QStringLiteral("user3"), 3, m_messageId));
    m_queue->enqueue(push(QStringLiteral("user2-other"), 2, otherMessageId));

    // Marked as read through the other road: an event of its own type.
    engine()->textMessageEngine()->markTextMessagesAsRead({ otherMessageId }, 2);
    EXPECT_EQ(m_queue->pendingCount(), 3);

    engine()->textMessageEngine()->setTextMessagesReadTimestamps(2, { { m_messageId, T } });
    EXPECT_EQ(m_queue->pendingCount(), 2);

    // The message of a queued push is deleted: the push still goes out.
    engine()->textMessageEngine()->deleteTextMessage(otherMessageId);
    sendDueAt(T + 5000);
    EXPECT_EQ(m_client.tokens(), (QStringList { "user2-other", "user3" }));
}

} // namespace
