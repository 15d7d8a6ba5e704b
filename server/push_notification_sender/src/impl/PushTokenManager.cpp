/*
 * Parses the token service's JSON reply into APNs and FCM tokens and keeps those tokens current. A
 * property watcher makes the manager follow the push setting. While pushes are on, a repeating
 * timer calls onRefreshTimerTimeout, which asks again only when a token is missing or near expiry
 * and no back-off is running. Every reply passes through onTokensReplyFinished. A failed reply
 * feeds the failure count and back-off. A received one resets them, is parsed leniently and
 * replaces each stored token unless tokenToKeep keeps the old, still valid one.
 */
#include "PushTokenManager.h"

#include "Engine.h"
#include "ServerPropertyEngine.h"
#include "ServerPropertyWatcher.h"
#include "green_timer/GreenTimer.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <limits>

namespace push_notification_sender_impl {

namespace {

// Overwrites whatever path the configured service address carries.
const QString TokensPath = QStringLiteral("/pushtoken/api/v1/push_tokens");

// An integer member: a JSON number that is a whole number, or a string of
// decimal digits; anything else counts as 0.
qint64 integerMember(const QJsonValue& value)
{
    // toInteger(0) gives 0 for a fractional or out-of-range number, so 1.5 counts as 0.
    if (value.isDouble())
        return value.toInteger(0);
    if (value.isString()) {
        const QString text = value.toString();
        if (text.isEmpty())
            return 0;
        // Only ASCII digits pass, so "-5", "+5" and " 5" all count as 0.
        for (const QChar c : text) {
            if (c < u'0' || c > u'9')
                return 0;
        }
        bool ok = false;
        const qint64 number = text.toLongLong(&ok);
        // Digits alone can still overflow 64 bits (twenty nines, say); toLongLong then fails and
        // the result is 0.
        return ok ? number : 0;
    }
    return 0;
}

// One service's token: null unless the member is a non-empty object.
PushToken tokenFromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return PushToken();
    const QJsonObject object = value.toObject();
    // An empty object means no token at all, not a present token with empty bytes.
    if (object.isEmpty())
        return PushToken();
    const QJsonValue accessToken = object.value(QLatin1String("access_token"));
    // An object without a string access_token still makes a non-null token with empty bytes. Its
    // expiry may be 0, long past, so the next check asks again.
    return PushToken(accessToken.isString() ? accessToken.toString().toUtf8() : QByteArray(),
        integerMember(object.value(QLatin1String("expiration_time"))));
}

} // namespace

PushToken::PushToken(const QByteArray& accessToken, qint64 expirationTimeSecs)
    : m_isNull(false)
    , m_accessToken(accessToken)
    , m_expirationTimeSecs(expirationTimeSecs)
{
}

QDateTime PushToken::expirationTime() const
{
    return QDateTime::fromSecsSinceEpoch(m_expirationTimeSecs, Qt::UTC);
}

qint64 PushToken::secondsToExpiry(qint64 nowUtcMillis) const
{
    // Whole seconds of the difference, as a date-time difference counts
    // them; far-off expiries (a service may send any number) must not
    // overflow the multiplication.
    constexpr qint64 limitSecs = std::numeric_limits<qint64>::max() / 1000 - 1;
    // The clamp keeps the subtraction below in range: limitSecs minus any nowSecs, each at most
    // about max/1000 in size, fits in a qint64.
    const qint64 expirySecs = std::clamp(m_expirationTimeSecs, -limitSecs, limitSecs);
    const qint64 nowSecs = nowUtcMillis / 1000;
    const qint64 nowRestMillis = nowUtcMillis % 1000;
    // (expirySecs * 1000 - nowUtcMillis) / 1000, rounded towards zero,
    // without forming the product of a large expiry.
    qint64 secs = expirySecs - nowSecs;
    // Example: expiry 1000 s and now 999 500 ms give nowSecs 999, rest 500 and secs 1, lowered to
    // 0, matching (1 000 000 − 999 500) / 1000 = 0. Before the epoch the remainder is negative,
    // because C++ division rounds towards zero, and the mirrored step applies.
    if (nowRestMillis > 0 && secs > 0)
        --secs;
    else if (nowRestMillis < 0 && secs < 0)
        ++secs;
    return secs;
}

PushTokenServerErrorCode PushTokenServerErrorCode::fromInt(qint64 value)
{
    // The range is checked on the 64-bit value before the cast to quint8. So 356, which would wrap
    // to 100, is logged as unhandled instead of passing silently.
    if ((value >= 0 && value <= 5) || value == Unhandled)
        return PushTokenServerErrorCode(quint8(value));
    qCritical() << "Unhandled case:" << value;
    return PushTokenServerErrorCode(Unhandled);
}

PushTokensReply PushTokensReply::fromJson(const QByteArray& body, QString* errorText)
{
    PushTokensReply reply;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        if (errorText)
            *errorText = error.errorString();
        return reply;
    }
    // Valid JSON that is not an object, an array say, gives an empty root here, so the reply stays
    // fresh with no error text.
    const QJsonObject root = document.object();
    const QJsonValue tokens = root.value(QLatin1String("tokens"));
    if (tokens.isObject()) {
        const QJsonObject tokensObject = tokens.toObject();
        reply.fcmToken = tokenFromJson(tokensObject.value(QLatin1String("fcm")));
        reply.apnsToken = tokenFromJson(tokensObject.value(QLatin1String("apns")));
    }
    const QJsonValue serverError = root.value(QLatin1String("server_error"));
    // An empty server_error object counts as none, and the code stays 0.
    if (serverError.isObject() && !serverError.toObject().isEmpty()) {
        const QJsonObject serverErrorObject = serverError.toObject();
        const QJsonValue code = serverErrorObject.value(QLatin1String("code"));
        // Unlike integerMember, this accepts no string form: a code given as text, or a fractional
        // one, counts as 0.
        reply.serverErrorCode = PushTokenServerErrorCode::fromInt(code.isDouble() ? code.toInteger(0) : 0);
        // Missing or non-string details give an empty text.
        reply.serverErrorText = serverErrorObject.value(QLatin1String("details")).toString();
    }
    return reply;
}

PushTokenManager::PushTokenManager(
    Engine* engine, const PushServiceSettings& settings, QObject* parent, MillisClock::Source utcSource)
    : QObject(parent)
    , m_engine(engine)
    , m_settings(settings)
    , m_clock(MillisClock::Utc, std::move(utcSource))
    , m_networkAccessManager(new QNetworkAccessManager(this))
    , m_refreshTimer(new GreenTimer(this))
{
    m_networkAccessManager->setAutoDeleteReplies(true);
    m_networkAccessManager->setTransferTimeout(m_settings.transferTimeoutMillis);
    connect(m_refreshTimer, &GreenTimer::timeout, this, &PushTokenManager::onRefreshTimerTimeout);
    m_pushNotificationOptionsWatcher
        = new ServerPropertyWatcher(ServerPropertyType::PushNotificationOptions, engine, this);
    connect(m_pushNotificationOptionsWatcher, &ServerPropertyWatcher::serverPropertyChanged, this,
        &PushTokenManager::applyPushNotificationOptions);
    // Applied once here so the current setting takes effect without waiting for a change signal.
    // The timer must already exist, because this call starts or stops it.
    applyPushNotificationOptions();
}

PushTokenManager::~PushTokenManager() = default;

QUrl PushTokenManager::tokensRequestUrl() const
{
    QUrl url = m_settings.pushTokenServiceUrl;
    url.setPath(TokensPath);
    QUrlQuery query;
    // The server's own application version is sent as the query.
    query.addQueryItem(QStringLiteral("halvet-version"), QCoreApplication::applicationVersion());
    url.setQuery(query);
    return url;
}

void PushTokenManager::applyPushNotificationOptions()
{
    if (m_engine->serverPropertyEngine()->pushNotificationOptions().isPushNotificationsEnabled()) {
        // The request waits for the next event-loop turn, so it never runs inside the constructor
        // or the watcher's signal. It bypasses the back-off, so each setting change with pushes on
        // asks again even during an outage.
        m_refreshTimer->start(RefreshIntervalMillis);
        QTimer::singleShot(0, this, &PushTokenManager::requestTokens);
    } else {
        // The tokens and the failure count are left as they are.
        m_refreshTimer->stop();
        qDebug() << "Push notifications disabled.";
    }
}

void PushTokenManager::requestTokens()
{
    QNetworkReply* reply = m_networkAccessManager->get(QNetworkRequest(tokensRequestUrl()));
    // The lambda captures the reply so the handler knows which of several overlapping requests
    // finished. The reply deletes itself after finished, so it is not stored.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onTokensReplyFinished(reply); });
    // The token service may sit behind a proxy that re-signs TLS; the tokens
    // it hands out are checked by the push services themselves.
    connect(reply, &QNetworkReply::sslErrors, reply,
        [reply](const QList<QSslError>&) { reply->ignoreSslErrors(); });
}

bool PushTokenManager::onRefreshTimerTimeout()
{
    const qint64 now = m_clock.nowMillis();
    // Example: APNs has 900 s left and FCM 300 s. FCM is under the 600 s margin, so both are asked
    // for again. A null token always counts as stale.
    const bool bothFresh = !m_apnsToken.isNull() && !m_fcmToken.isNull()
        && m_apnsToken.secondsToExpiry(now) >= RenewalMarginSecs
        && m_fcmToken.secondsToExpiry(now) >= RenewalMarginSecs;
    if (bothFresh)
        return false;
    // A clock set back since the failure ends the wait rather than
    // stretching it.
    if (m_failuresInARow > 0 && now >= m_lastFailureMillis && now - m_lastFailureMillis < retryDelayMillis())
        return false;
    // Example: after the third failure in a row the delay is 240 s. Checks before then return
    // false, and the first tick at or past 240 s sends, so the real wait can run up to a minute
    // longer.
    requestTokens();
    return true;
}

qint64 PushTokenManager::retryDelayMillis() const
{
    if (m_failuresInARow <= 0)
        return 0;
    // 60 s, 120 s, 240 s, ...: the doubling stops at the hour, long before
    // the shift could overflow.
    const int doublings = std::min(m_failuresInARow - 1, 16);
    // From the seventh failure on, 60 000 ms × 64 or more exceeds the cap, so the result is 3 600
    // 000 ms; the sixth gives 1 920 000 ms.
    return std::min(qint64(RefreshIntervalMillis) << doublings, MaxRetryDelayMillis);
}

void PushTokenManager::onRequestFailed(const QString& url)
{
    ++m_failuresInARow;
    // The wait is measured from this moment, and the delay logged below already counts this
    // failure.
    m_lastFailureMillis = m_clock.nowMillis();
    if (m_failuresInARow == 1) {
        qWarning().noquote() << QStringLiteral("Can't access the pushtoken API at: \"") + url
                + QStringLiteral("\". Likely you need to open this address in the firewall.")
                + QStringLiteral(
                    " Push notifications for mobile clients will not work until this issue is resolved.");
        return;
    }
    qDebug() << "The pushtoken API is still not accessible; next attempt in seconds:"
             << retryDelayMillis() / 1000;
}

PushToken PushTokenManager::tokenToKeep(
    const PushToken& received, const PushToken& stored, qint64 nowUtcMillis) const
{
    // Only a null received token falls back to the stored one. A stored token with 0 s or less to
    // live gives way, so a reply without that service's token leaves it null and the next check
    // asks again.
    if (received.isNull() && !stored.isNull() && stored.secondsToExpiry(nowUtcMillis) > 0)
        return stored;
    return received;
}

void PushTokenManager::onTokensReplyFinished(QNetworkReply* reply)
{
    // Any network error, an HTTP error status included, counts as a failure. The body is not
    // parsed and both stored tokens stay.
    if (reply->error() != QNetworkReply::NoError) {
        // The query, which carries the version, is cut off before logging.
        onRequestFailed(reply->url().toString().section(u'?', 0, 0));
        return;
    }
    // Any reply without a network error ends the back-off, even one whose body then fails to
    // parse.
    if (m_failuresInARow > 0) {
        m_failuresInARow = 0;
        qInfo() << "The pushtoken API is accessible again.";
    }
    QString errorText;
    const PushTokensReply tokensReply = PushTokensReply::fromJson(reply->readAll(), &errorText);
    // Invalid JSON does not stop here: the fresh reply has two null tokens, so tokenToKeep keeps
    // whichever stored tokens are still valid.
    if (!errorText.isEmpty())
        qCritical() << "Invalid json" << errorText;
    const qint64 now = m_clock.nowMillis();
    m_apnsToken = tokenToKeep(tokensReply.apnsToken, m_apnsToken, now);
    m_fcmToken = tokenToKeep(tokensReply.fcmToken, m_fcmToken, now);
    // Logged after every reply without a network error, whether or not it held tokens.
    qDebug() << "Push tokens received successfully. Push notifications will work on Android and iOS devices.";
}

} // namespace push_notification_sender_impl
