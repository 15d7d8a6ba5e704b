#pragma once

#include "MillisClock.h"
#include "PushServiceSettings.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QSslError>

class Engine;
class GreenTimer;
class QNetworkAccessManager;
class QNetworkReply;
class ServerPropertyWatcher;

namespace push_notification_sender_impl {

// One bearer access token of a push service. A plain copyable value; the
// default value is null (the service gave no token).
class PushToken
{
public:
    PushToken() = default;
    PushToken(const QByteArray& accessToken, qint64 expirationTimeSecs);

    bool isNull() const { return m_isNull; }
    // The token as the service sent it, UTF-8; may be empty in a present
    // token.
    const QByteArray& accessToken() const { return m_accessToken; }
    // Seconds since the epoch, UTC.
    qint64 expirationTimeSecs() const { return m_expirationTimeSecs; }
    QDateTime expirationTime() const;
    // The whole seconds from `nowUtcMillis` to the expiry, rounded towards
    // zero; negative once expired. Saturates instead of overflowing.
    qint64 secondsToExpiry(qint64 nowUtcMillis) const;

    friend bool operator==(const PushToken&, const PushToken&) = default;

private:
    bool m_isNull = true;
    QByteArray m_accessToken;
    qint64 m_expirationTimeSecs = 0;
};

// The token service's error code: 0 (none), 1 to 5 and 100, which carry no
// names and are kept, not acted on.
class PushTokenServerErrorCode
{
public:
    enum Value : quint8
    {
        NoError = 0,
        Unhandled = 100
    };

    PushTokenServerErrorCode() = default;
    // A number outside 0 to 5 and 100 logs "Unhandled case:" with it
    // (critical) and gives 100.
    static PushTokenServerErrorCode fromInt(qint64 value);

    quint8 toInt() const { return m_value; }

private:
    explicit PushTokenServerErrorCode(quint8 value)
        : m_value(value)
    {
    }
    quint8 m_value = NoError;
};

// The token service's reply as read. A plain value; a fresh reply has two
// null tokens, code 0 and no text.
struct PushTokensReply
{
    PushToken apnsToken;
    PushToken fcmToken;
    PushTokenServerErrorCode serverErrorCode;
    QString serverErrorText;

    // Reads a reply body. A body that is not valid JSON leaves a fresh reply
    // and sets `errorText` (when given) to the parser's error text; valid
    // JSON of any shape is read leniently (what is missing or of another
    // type counts as absent: no token, expiry 0, code 0).
    static PushTokensReply fromJson(const QByteArray& body, QString* errorText = nullptr);
};

// Fetches the bearer tokens for APNs and FCM from the push-token service and
// renews them before they expire: a check every 60 s asks again unless both
// tokens are present and each has at least 600 s to live. Follows the
// server's push setting: while pushes are off nothing is asked. Main thread
// only.
//
// A service that cannot be reached (or answers with an error) is asked less
// and less often: after the n-th failure in a row the checks skip the
// service for 60 s times 2^(n-1), at most an hour; the first reply that
// arrives ends the back-off. Each outage is warned of once, when it begins,
// and its end is told at the information level: a machine without access
// to the service logs one warning, not one a minute.
class PushTokenManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int RefreshIntervalMillis = 60000;
    static constexpr qint64 RenewalMarginSecs = 600;
    static constexpr qint64 MaxRetryDelayMillis = 3600000;

    // Applies the current push setting at once (with pushes on, the first
    // request goes out on the next event-loop turn). An empty clock is the
    // system's UTC clock. The engine must outlive the manager.
    PushTokenManager(Engine* engine, const PushServiceSettings& settings, QObject* parent,
        MillisClock::Source utcSource = {});
    ~PushTokenManager() override;

    // The stored token bytes; empty while a token is null.
    QByteArray apnsAccessToken() const { return m_apnsToken.accessToken(); }
    QByteArray fcmAccessToken() const { return m_fcmToken.accessToken(); }
    const PushToken& apnsToken() const { return m_apnsToken; }
    const PushToken& fcmToken() const { return m_fcmToken; }

    // The address of the token request, query included.
    QUrl tokensRequestUrl() const;
    // The failures in a row since the last reply (0 while the service
    // answers), and how long the checks now wait after the last of them.
    int failuresInARow() const { return m_failuresInARow; }
    qint64 retryDelayMillis() const;

public slots:
    // With pushes on, (re)starts the renewal check and asks for tokens on the
    // next turn; with pushes off, stops the check ("Push notifications
    // disabled."). The tokens stay either way.
    void applyPushNotificationOptions();
    // Sends one token request; overlapping requests are allowed, each reply
    // is handled as it finishes.
    void requestTokens();
    // The renewal check; returns whether it sent a request (not while the
    // tokens are fresh, nor while a failed service is being waited for).
    bool onRefreshTimerTimeout();

private slots:
    void onTokensReplyFinished(QNetworkReply* reply);

private:
    // The reply's token for one service, or the stored one when the reply
    // brings none and the stored one has not expired: a reply that lost its
    // tokens (an error of the service, a damaged body) must not stop the
    // pushes that still have a usable token.
    PushToken tokenToKeep(const PushToken& received, const PushToken& stored, qint64 nowUtcMillis) const;
    // Counts a failed request: the first of an outage is warned of, and each
    // one doubles the time until the checks ask again.
    void onRequestFailed(const QString& url);

    Engine* m_engine;
    const PushServiceSettings m_settings;
    MillisClock m_clock;
    QNetworkAccessManager* m_networkAccessManager;
    GreenTimer* m_refreshTimer;
    PushToken m_apnsToken;
    PushToken m_fcmToken;
    int m_failuresInARow = 0;
    // When the last failure was handled, on the manager's clock.
    qint64 m_lastFailureMillis = 0;
    ServerPropertyWatcher* m_pushNotificationOptionsWatcher;
};

} // namespace push_notification_sender_impl
