#include "UserSession.h"

#include "AesCrypt.h"
#include "Engine.h"
#include "HalvetServer.h"
#include "RemoteControlAccessKeeper.h"
#include "SvcVideoQualityManager.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "UserEngine.h"
#include "UserSessionExpirer.h"
#include "UserSessionIdHash.h"
#include "prime/RandomUtil.h"
#include "prime/ToStringBuilder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <map>

namespace user_session_impl {

// The UDP key rotations of every session of a thread, on one timer. A timer
// per session would make the thread's timer list as long as its sessions,
// and the framework walks that list for every timer it starts: each turn's
// zero-interval timers (the commit, the hand-over to the socket threads)
// would walk thousands of entries.
class UdpCryptKeyRotationSchedule : public QObject
{
public:
    // The thread's schedule, made on first use; null from existing() when
    // there is none.
    static UdpCryptKeyRotationSchedule* forCurrentThread()
    {
        if (!current()) {
            QObject* application = QCoreApplication::instance();
            // A child of the application where it runs on its thread, so
            // it ends with it.
            current() = new UdpCryptKeyRotationSchedule(
                application && application->thread() == QThread::currentThread() ? application : nullptr);
        }
        return current();
    }
    static UdpCryptKeyRotationSchedule* existing() { return current(); }

    // Runs the session's rotation `delayMillis` from now, instead of a run
    // it had.
    void schedule(UserSession* session, qint64 delayMillis)
    {
        cancel(session);
        m_entries.insert(session, m_due.emplace(m_clock.elapsed() + delayMillis, session));
        arm();
    }
    void cancel(UserSession* session)
    {
        const auto entry = m_entries.find(session);
        if (entry == m_entries.end())
            return;
        m_due.erase(entry.value());
        m_entries.erase(entry);
    }

private:
    using Due = std::multimap<qint64, UserSession*>;

    static QPointer<UdpCryptKeyRotationSchedule>& current()
    {
        thread_local QPointer<UdpCryptKeyRotationSchedule> schedule;
        return schedule;
    }

    explicit UdpCryptKeyRotationSchedule(QObject* parent)
        : QObject(parent)
    {
        m_clock.start();
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &UdpCryptKeyRotationSchedule::fire);
    }

    void arm()
    {
        if (m_due.empty()) {
            m_timer.stop();
            return;
        }
        const qint64 wait = m_due.begin()->first - m_clock.elapsed();
        m_timer.start(int(std::clamp<qint64>(wait, 0, std::numeric_limits<int>::max())));
    }

    void fire()
    {
        // Taken off first: a rotation schedules the session's next run,
        // which with a zero interval is due at once again.
        const qint64 now = m_clock.elapsed();
        QList<QPointer<UserSession>> due;
        while (!m_due.empty() && m_due.begin()->first <= now) {
            UserSession* session = m_due.begin()->second;
            m_entries.remove(session);
            m_due.erase(m_due.begin());
            due.append(session);
        }
        // A listener of one key may end another session of the list.
        for (const QPointer<UserSession>& session : due) {
            if (session)
                session->rotateUdpCryptKey();
        }
        arm();
    }

    QElapsedTimer m_clock;
    QTimer m_timer;
    Due m_due;
    QHash<UserSession*, Due::iterator> m_entries;
};

} // namespace user_session_impl

using user_session_impl::UdpCryptKeyRotationSchedule;

UserSession::UserSession(qint64 userId, const QByteArray& userSessionId, const ClientType& clientType,
    const QString& clientDeviceToken, const QString& voIpDeviceToken,
    const QByteArray& pushNotificationEncryptionKey, bool isClientSignedByProductionCertificate,
    HalvetServer* server, QObject* parent)
    : QObject(parent)
    , m_userId(userId)
    , m_userSessionId(userSessionId)
    , m_userSessionIdHash(client_server_protocol::calculateUserSessionIdHash(userSessionId))
    , m_userSessionCreatedUtcInMillis(QDateTime::currentMSecsSinceEpoch())
    , m_clientType(clientType)
    , m_isClientSignedByProductionCertificate(isClientSignedByProductionCertificate)
    , m_server(server)
    , m_clientDeviceToken(clientDeviceToken)
    , m_voIpDeviceToken(voIpDeviceToken)
    , m_pushNotificationEncryptionKey(pushNotificationEncryptionKey)
{
    m_expirer = new UserSessionExpirer(this);
    m_remoteControlAccessKeeper = new RemoteControlAccessKeeper(server, m_userSessionId);
    // Before the pool hears of the end, while it still finds the session.
    connect(this, &UserSession::isAboutToBeDestroyed, m_remoteControlAccessKeeper,
        &RemoteControlAccessKeeper::onOwnerIsAboutToBeDestroyed);
    m_svcVideoQualityManager = new SvcVideoQualityManager(this);
    m_userIntercomSummary = emptyIntercomSummary();

    // The first key comes on the next turn, so that every listener of the
    // pool's userSessionCreated sees the session before its key.
    QTimer::singleShot(0, this, &UserSession::rotateUdpCryptKey);

    qDebug() << "UserSession created (userId: " << m_userId << ")";
}

UserSession::~UserSession()
{
    if (UdpCryptKeyRotationSchedule* schedule = UdpCryptKeyRotationSchedule::existing())
        schedule->cancel(this);
    emit isAboutToBeDestroyed(this);
    delete m_remoteControlAccessKeeper;
    m_remoteControlAccessKeeper = nullptr;

    if (TcpConnectionPool* pool = m_server ? m_server->tcpConnectionPool() : nullptr) {
        // Guarded: deleting one connection runs listeners that could take
        // another of the list with it.
        QList<QPointer<TcpConnection>> connections;
        for (TcpConnection* connection : pool->tcpConnectionsByUserSessionId(m_userSessionId))
            connections.append(connection);
        for (const QPointer<TcpConnection>& connection : connections)
            delete connection.data();
    }

    QString userName;
    if (m_server && m_server->engine())
        userName = m_server->engine()->userEngine()->userById(m_userId).userName();
    qDebug().nospace() << "UserSession destroyed for user " << userName << " ("
                       << qUtf8Printable(m_clientType.name()) << ")";
}

QByteArray UserSession::generateUserSessionId()
{
    return RandomUtil::generateRandomBytes(kUserSessionIdSize);
}

void UserSession::appendRoundTripTime(qint16 roundTripTimeInMillis)
{
    m_roundTripTimes.append(roundTripTimeInMillis);
    if (m_roundTripTimes.size() > kMaxRoundTripTimes)
        m_roundTripTimes.remove(0, m_roundTripTimes.size() - kMaxRoundTripTimes);
}

void UserSession::setIdleState(bool isIdleState)
{
    if (m_isIdleState == isIdleState)
        return;
    m_isIdleState = isIdleState;
    emit idleStateChanged();
}

void UserSession::setUserSessionSettings(const UserSessionSettings& userSessionSettings)
{
    if (m_userSessionSettings == userSessionSettings)
        return;
    m_userSessionSettings = userSessionSettings;
    emit userSessionSettingsChanged(this);
}

void UserSession::setUserIntercomSummary(const UserIntercomSummary& userIntercomSummary)
{
    if (m_userIntercomSummary == userIntercomSummary)
        return;
    m_userIntercomSummary = userIntercomSummary;
    emit userIntercomSummaryChanged();
}

void UserSession::setVoIpDeviceToken(const QString& voIpDeviceToken)
{
    if (m_voIpDeviceToken == voIpDeviceToken)
        return;
    m_voIpDeviceToken = voIpDeviceToken;
    emit voIpDeviceTokenChanged(this);
}

void UserSession::setPushNotificationEncryptionKey(const QByteArray& pushNotificationEncryptionKey)
{
    if (m_pushNotificationEncryptionKey == pushNotificationEncryptionKey)
        return;
    m_pushNotificationEncryptionKey = pushNotificationEncryptionKey;
    emit pushNotificationEncryptionKeyChanged(this);
}

QString UserSession::pushDeviceToken() const
{
    return m_clientType == ClientType::Android ? m_clientDeviceToken : m_voIpDeviceToken;
}

UserSessionInfo UserSession::userSessionInfo() const
{
    quint32 address = 0;
    if (TcpConnectionPool* pool = m_server ? m_server->tcpConnectionPool() : nullptr) {
        const TcpConnectionList connections = pool->tcpConnectionsByUserSessionId(m_userSessionId);
        if (!connections.isEmpty() && connections.first()) {
            // An IPv4-mapped IPv6 address converts too.
            bool ok = false;
            const quint32 converted = connections.first()->peerAddress().toIPv4Address(&ok);
            if (ok)
                address = converted;
        }
    }
    return UserSessionInfo(m_userSessionIdHash, m_userSessionCreatedUtcInMillis, address, m_clientType);
}

void UserSession::onLastTcpConnectionForThisSessionIsAboutToBeDestroyed()
{
    setUserIntercomSummary(emptyIntercomSummary());
    setUserSessionSettings(UserSessionSettings());
    if (m_clientType.isMobile() && !m_clientDeviceToken.isEmpty()) {
        // Pushes still reach the device; the client resumes the session
        // with its id on a new connection.
        m_roundTripTimes.clear();
        return;
    }
    qDebug()
        << "The" << m_clientType.name()
        << "client UserSession will be deleted because the last TcpConnection with the client was destroyed.";
    deleteLater();
}

void UserSession::setUdpCryptKeyRotationIntervalMillis(qint64 intervalMillis)
{
    m_udpCryptKeyRotationIntervalMillis
        = std::clamp<qint64>(intervalMillis, 0, std::numeric_limits<int>::max());
    // The first run (on the next turn) stays where it is.
    if (!m_isFirstUdpCryptKeyPending)
        UdpCryptKeyRotationSchedule::forCurrentThread()->schedule(this, m_udpCryptKeyRotationIntervalMillis);
}

QString UserSession::toString() const
{
    ToStringBuilder builder(QStringLiteral("UserSession"));
    builder.add(QStringLiteral("m_userId"), m_userId);
    // The id itself is a credential; the hash names the session.
    builder.add(QStringLiteral("m_userSessionIdHash"), QString::fromLatin1(m_userSessionIdHash.toHex()));
    builder.add(QStringLiteral("m_userSessionCreatedUtcInMillis"), m_userSessionCreatedUtcInMillis);
    builder.add(QStringLiteral("m_clientType.name()"), m_clientType.name());
    builder.add(QStringLiteral("m_isIdleState"), m_isIdleState);
    return builder.toString();
}

void UserSession::rotateUdpCryptKey()
{
    // A failed draw logs and leaves an empty key; the next rotation tries
    // again. Datagrams of the session then fail to decrypt, nothing else.
    m_isFirstUdpCryptKeyPending = false;
    m_udpCryptKey = AesCrypt::generateKey();
    UdpCryptKeyRotationSchedule::forCurrentThread()->schedule(this, m_udpCryptKeyRotationIntervalMillis);
    emit udpCryptKeyChanged(this);
}

UserIntercomSummary UserSession::emptyIntercomSummary() const
{
    return UserIntercomSummary(
        m_userId, FlatSet<qint64>(), FlatSet<qint64>(), FlatSet<qint64>(), FlatSet<qint64>());
}
