// The push-token manager against the token service's stand-in: the request,
// the reading of the reply, the renewal margin on a clock of the test's own,
// the replies that must not cost the server its tokens, the push setting,
// and a service that never answers.
#include "impl/PushTokenManager.h"
#include "LogCapture.h"
#include "PushTestSupport.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using push_notification_sender_impl::PushToken;
using push_notification_sender_impl::PushTokenManager;
using push_notification_sender_impl::PushTokensReply;
using push_test::PushStandIn;

namespace {

const QString ReceivedLine = QStringLiteral(
    "Push tokens received successfully. Push notifications will work on Android and iOS devices.");
constexpr qint64 NowSecs = 1700000000;

QByteArray tokensBody(qint64 apnsExpirySecs, qint64 fcmExpirySecs)
{
    return QStringLiteral(R"({"tokens": {"apns": {"access_token": "A-TOKEN", "expiration_time": %1},
                                         "fcm": {"access_token": "F-TOKEN", "expiration_time": %2}}})")
        .arg(apnsExpirySecs)
        .arg(fcmExpirySecs)
        .toUtf8();
}

TEST(PushTokensReply, ReadsTheMembersLeniently)
{
    const struct
    {
        const char* body;
        PushToken apns;
        PushToken fcm;
        int code;
        QString details;
    } cases[] = {
        { R"({"tokens": {"apns": {"access_token": "a", "expiration_time": 1700000600},
                        "fcm": {"access_token": "f", "expiration_time": 1700000700}}})",
            PushToken("a", 1700000600), PushToken("f", 1700000700), 0, QString() },
        // An empty service object is no token; a number in a string of
        // digits counts, any other form of expiry is 0; a token without its
        // text is still a token.
        { R"({"tokens": {"fcm": {}, "apns": {"access_token": "a", "expiration_time": "1700000600"}}})",
            PushToken("a", 1700000600), PushToken(), 0, QString() },
        { R"({"tokens": {"apns": {"access_token": 5, "expiration_time": "17x"},
                        "fcm": {"access_token": "f", "expiration_time": 1.5}}})",
            PushToken("", 0), PushToken("f", 0), 0, QString() },
        { R"({"tokens": {"apns": {"expiration_time": "-5"}, "fcm": {"access_token": "f"}}})",
            PushToken("", 0), PushToken("f", 0), 0, QString() },
        { R"({"tokens": [], "server_error": {"code": 3, "details": "quota"}})", PushToken(), PushToken(), 3,
            QStringLiteral("quota") },
        { R"({"server_error": {"code": "3", "details": "x"}})", PushToken(), PushToken(), 0,
            QStringLiteral("x") },
        { R"({"server_error": {}})", PushToken(), PushToken(), 0, QString() },
        { R"([1, 2])", PushToken(), PushToken(), 0, QString() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        QString errorText;
        const PushTokensReply reply = PushTokensReply::fromJson(c.body, &errorText);
        EXPECT_TRUE(errorText.isEmpty());
        EXPECT_EQ(reply.apnsToken, c.apns);
        EXPECT_EQ(reply.fcmToken, c.fcm);
        EXPECT_EQ(reply.serverErrorCode.toInt(), c.code);
        EXPECT_EQ(reply.serverErrorText, c.details);
    }

    LogCapture log;
    EXPECT_EQ(PushTokensReply::fromJson(R"({"server_error": {"code": 7}})").serverErrorCode.toInt(), 100);
    EXPECT_EQ(PushTokensReply::fromJson(R"({"server_error": {"code": 100}})").serverErrorCode.toInt(), 100);
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { QStringLiteral("Unhandled case: 7") });

    QString errorText;
    const PushTokensReply broken = PushTokensReply::fromJson(R"({"tokens": )", &errorText);
    EXPECT_FALSE(errorText.isEmpty());
    EXPECT_TRUE(broken.apnsToken.isNull());
    EXPECT_TRUE(broken.fcmToken.isNull());
}

TEST(PushToken, CountsWholeSecondsToTheExpiry)
{
    const PushToken token("t", NowSecs + 600);
    EXPECT_EQ(token.secondsToExpiry(NowSecs * 1000), 600);
    EXPECT_EQ(token.secondsToExpiry(NowSecs * 1000 + 1), 599);
    EXPECT_EQ(token.secondsToExpiry((NowSecs + 601) * 1000 - 1), 0);
    EXPECT_EQ(token.secondsToExpiry((NowSecs + 602) * 1000 - 1), -1);
    EXPECT_EQ(PushToken("t", std::numeric_limits<qint64>::max()).secondsToExpiry(NowSecs * 1000),
        std::numeric_limits<qint64>::max() / 1000 - 1 - NowSecs);
    EXPECT_EQ(token.expirationTime(), QDateTime::fromSecsSinceEpoch(NowSecs + 600, Qt::UTC));
}

class PushTokenManagerTest : public push_test::EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        ASSERT_TRUE(m_standIn.isReady());
        QCoreApplication::setApplicationVersion(QStringLiteral("2.6.1.25102514"));
    }
    void TearDown() override
    {
        m_manager.reset();
        EngineFixture::TearDown();
    }

    void startManager(int transferTimeoutMillis = 30000)
    {
        m_manager = std::make_unique<PushTokenManager>(
            engine(), m_standIn.settings(transferTimeoutMillis), nullptr, [this] { return m_nowMillis; });
    }
    qsizetype tokenRequests() { return m_standIn.requests(QStringLiteral("token")).size(); }
    // Sends one request with the reply the stand-in gives now and waits
    // until the manager has handled it.
    void requestAndWait(LogCapture& log)
    {
        const qsizetype before = log.texts().size();
        m_manager->requestTokens();
        ASSERT_TRUE(push_test::waitUntil([&] { return log.texts().size() > before; }));
    }

    PushStandIn m_standIn;
    std::unique_ptr<PushTokenManager> m_manager;
    qint64 m_nowMillis = NowSecs * 1000;
};

TEST_F(PushTokenManagerTest, AsksOnceAtStartWithTheServerVersion)
{
    ASSERT_TRUE(m_standIn.setTokenReply(200, tokensBody(NowSecs + 3600, NowSecs + 7200)));
    LogCapture log;
    startManager();
    ASSERT_TRUE(push_test::waitUntil([&] { return log.contains(ReceivedLine); }));
    const QList<QJsonObject> requests = m_standIn.requests(QStringLiteral("token"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.at(0).value(QLatin1String("method")).toString(), QStringLiteral("GET"));
    EXPECT_EQ(requests.at(0).value(QLatin1String("path")).toString(),
        QStringLiteral("/pushtoken/api/v1/push_tokens?halvet-version=2.6.1.25102514"));
    EXPECT_TRUE(requests.at(0).value(QLatin1String("body")).toString().isEmpty());
    EXPECT_EQ(m_manager->apnsAccessToken(), QByteArray("A-TOKEN"));
    EXPECT_EQ(m_manager->fcmAccessToken(), QByteArray("F-TOKEN"));
    EXPECT_EQ(m_manager->apnsToken().expirationTimeSecs(), NowSecs + 3600);
    EXPECT_EQ(m_manager->fcmToken().expirationTimeSecs(), NowSecs + 7200);
}

// A check asks again unless both tokens are present with 600 s or more to
// live, counted in whole seconds.
TEST_F(PushTokenManagerTest, RenewsWithinTenMinutesOfAnExpiry)
{
    const struct
    {
        const char* name;
        QByteArray body;
        qint64 nowMillis;
        bool asks;
    } cases[] = {
        { "both 600 s", tokensBody(NowSecs + 600, NowSecs + 600), NowSecs * 1000, false },
        { "APNs 599 s", tokensBody(NowSecs + 599, NowSecs + 3600), NowSecs * 1000, true },
        { "FCM 599 s", tokensBody(NowSecs + 3600, NowSecs + 599), NowSecs * 1000, true },
        { "600 s less a millisecond", tokensBody(NowSecs + 600, NowSecs + 600), NowSecs * 1000 + 1, true },
        { "expired", tokensBody(NowSecs - 1, NowSecs + 3600), NowSecs * 1000, true },
        { "FCM missing", R"({"tokens": {"apns": {"access_token": "A", "expiration_time": 4102444800}}})",
            NowSecs * 1000, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_standIn.setTokenReply(200, c.body));
        LogCapture log;
        m_nowMillis = NowSecs * 1000;
        startManager();
        ASSERT_TRUE(push_test::waitUntil([&] { return log.contains(ReceivedLine); }));
        m_nowMillis = c.nowMillis;
        // Three checks, then one request of the test's own, so that every
        // case waits for at least one reply; then a moment more in which no
        // further request may arrive.
        const qsizetype before = tokenRequests();
        for (int tick = 0; tick < 3; ++tick)
            m_manager->onRefreshTimerTimeout();
        const qsizetype expected = (c.asks ? 3 : 0) + 1;
        m_manager->requestTokens();
        ASSERT_TRUE(push_test::waitUntil([&] { return log.texts().count(ReceivedLine) >= 1 + expected; }));
        push_test::waitUntil([] { return false; }, 200);
        EXPECT_EQ(tokenRequests() - before, expected);
        m_manager.reset();
    }
}

// A reply without a usable token for a service keeps the stored token of
// that service while it is valid, whatever the reply was; the log lines are
// those of the reply.
TEST_F(PushTokenManagerTest, RepliesWithoutTokensKeepValidOnes)
{
    ASSERT_TRUE(m_standIn.setTokenReply(200, tokensBody(NowSecs + 3600, NowSecs + 3600)));
    LogCapture log;
    startManager();
    ASSERT_TRUE(push_test::waitUntil([&] { return log.contains(ReceivedLine); }));
    const QString firewallWarning = QStringLiteral(
        "Can't access the pushtoken API at: \"https://127.0.0.1:%1/pushtoken/api/v1/push_tokens\"."
        " Likely you need to open this address in the firewall. Push notifications for mobile clients"
        " will not work until this issue is resolved.")
                                        .arg(m_standIn.settings().pushTokenServiceUrl.port());
    const struct
    {
        const char* name;
        int status;
        QByteArray body;
        QtMsgType lineType;
        QString line;
    } cases[] = {
        { "server error only", 200, R"({"server_error": {"code": 2, "details": "busy"}})", QtDebugMsg,
            ReceivedLine },
        { "empty tokens", 200, R"({"tokens": {}})", QtDebugMsg, ReceivedLine },
        { "invalid JSON", 200, "<html>oops</html>", QtCriticalMsg,
            QStringLiteral("Invalid json \"illegal value\"") },
        { "HTTP 500", 500, R"({"server_error": {"code": 1}})", QtWarningMsg, firewallWarning },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_standIn.setTokenReply(c.status, c.body));
        log.clear();
        requestAndWait(log);
        EXPECT_EQ(log.texts(c.lineType), QStringList { c.line }) << log.texts().join(u'\n').toStdString();
        EXPECT_EQ(m_manager->apnsAccessToken(), QByteArray("A-TOKEN"));
        EXPECT_EQ(m_manager->fcmAccessToken(), QByteArray("F-TOKEN"));
    }
    // Only one service's token in the reply: the other one is kept.
    ASSERT_TRUE(m_standIn.setTokenReply(
        200, R"({"tokens": {"fcm": {"access_token": "F2", "expiration_time": 4102444800}}})"));
    requestAndWait(log);
    EXPECT_EQ(m_manager->apnsAccessToken(), QByteArray("A-TOKEN"));
    EXPECT_EQ(m_manager->fcmAccessToken(), QByteArray("F2"));

    // An expired token is not kept.
    m_nowMillis = (NowSecs + 3600) * 1000;
    ASSERT_TRUE(m_standIn.setTokenReply(200, R"({"server_error": {"code": 2}})"));
    requestAndWait(log);
    EXPECT_TRUE(m_manager->apnsToken().isNull());
    EXPECT_EQ(m_manager->fcmAccessToken(), QByteArray("F2"));
}

TEST_F(PushTokenManagerTest, FollowsThePushSetting)
{
    setPushesEnabled(false);
    ASSERT_TRUE(m_standIn.setTokenReply(200, tokensBody(NowSecs + 3600, NowSecs + 3600)));
    LogCapture log;
    startManager();
    EXPECT_EQ(log.texts(QtDebugMsg), QStringList { QStringLiteral("Push notifications disabled.") });
    push_test::waitUntil([] { return false; }, 300);
    EXPECT_EQ(tokenRequests(), 0);

    setPushesEnabled(true);
    ASSERT_TRUE(push_test::waitUntil([&] { return log.contains(ReceivedLine); }));
    EXPECT_EQ(tokenRequests(), 1);
    EXPECT_EQ(m_manager->apnsAccessToken(), QByteArray("A-TOKEN"));

    log.clear();
    setPushesEnabled(false);
    EXPECT_EQ(log.texts(QtDebugMsg), QStringList { QStringLiteral("Push notifications disabled.") });
    // The tokens stay.
    EXPECT_EQ(m_manager->apnsAccessToken(), QByteArray("A-TOKEN"));
}

// A service that takes the request and never answers: every request is given
// up after the transfer time-out, so the open requests do not pile up tick
// after tick.
TEST_F(PushTokenManagerTest, ASilentServiceHoldsNoRequestOpen)
{
    ASSERT_TRUE(m_standIn.setTokenServiceSilent());
    LogCapture log;
    // Long enough for a TLS handshake on a busy machine, short for a test.
    startManager(1500);
    ASSERT_TRUE(m_standIn.waitForRequests(QStringLiteral("token"), 1));
    for (int tick = 0; tick < 2; ++tick)
        m_manager->onRefreshTimerTimeout();
    ASSERT_TRUE(m_standIn.waitForRequests(QStringLiteral("token"), 3));
    ASSERT_TRUE(push_test::waitUntil([&] { return m_standIn.closedTokenConnections() >= 3; }))
        << m_standIn.closedTokenConnections();
    ASSERT_TRUE(push_test::waitUntil([&] { return m_manager->failuresInARow() >= 3; }));
    // Three failures of one outage: one warning.
    const QStringList warnings = log.texts(QtWarningMsg);
    ASSERT_EQ(warnings.size(), 1) << warnings.join(u'\n').toStdString();
    EXPECT_TRUE(warnings.first().startsWith(QStringLiteral("Can't access the pushtoken API at: ")))
        << warnings.first().toStdString();
    EXPECT_TRUE(m_manager->apnsToken().isNull());
}

// A service that fails is asked again after 1, 2, 4, ... minutes, at most an
// hour apart, and each outage is warned of once; the first reply ends the
// back-off, and the next failure starts a new outage from one minute.
TEST_F(PushTokenManagerTest, AFailingServiceIsAskedLessOftenAndWarnedOfOncePerOutage)
{
    ASSERT_TRUE(m_standIn.setTokenReply(500, R"({"server_error": {"code": 1}})"));
    LogCapture log;
    startManager();
    ASSERT_TRUE(push_test::waitUntil([&] { return m_manager->failuresInARow() == 1; }));
    int minute = 0;
    // One check a minute, as the timer runs; true when it asked, once the
    // reply has been handled.
    const auto tick = [&] {
        ++minute;
        m_nowMillis += PushTokenManager::RefreshIntervalMillis;
        const qsizetype before = log.texts().size();
        if (!m_manager->onRefreshTimerTimeout())
            return false;
        EXPECT_TRUE(push_test::waitUntil([&] { return log.texts().size() > before; })) << minute;
        return true;
    };
    const auto minutesOfRequests = [&](int untilMinute) {
        QList<int> asked;
        while (minute < untilMinute) {
            if (tick())
                asked.append(minute);
        }
        return asked;
    };
    EXPECT_EQ(minutesOfRequests(250), (QList<int> { 1, 3, 7, 15, 31, 63, 123, 183, 243 }));
    EXPECT_EQ(m_manager->failuresInARow(), 10);
    EXPECT_EQ(m_manager->retryDelayMillis(), PushTokenManager::MaxRetryDelayMillis);
    EXPECT_EQ(log.texts(QtWarningMsg).size(), 1);

    // The service answers again, with tokens that need renewing at once:
    // the next check asks, without waiting.
    ASSERT_TRUE(m_standIn.setTokenReply(200, tokensBody(NowSecs, NowSecs)));
    EXPECT_EQ(minutesOfRequests(303), (QList<int> { 303 }));
    EXPECT_EQ(m_manager->failuresInARow(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("The pushtoken API is accessible again.")));
    EXPECT_EQ(minutesOfRequests(305), (QList<int> { 304, 305 }));

    // A new outage: warned of again, and asked after a minute first.
    ASSERT_TRUE(m_standIn.setTokenReply(500, R"({"server_error": {"code": 1}})"));
    EXPECT_EQ(minutesOfRequests(313), (QList<int> { 306, 307, 309, 313 }));
    EXPECT_EQ(log.texts(QtWarningMsg).size(), 2);
}

} // namespace
