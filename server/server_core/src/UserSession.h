#pragma once

#include "intercom/UserIntercomSummary.h"
#include "session/ClientType.h"
#include "session/UserSessionInfo.h"
#include "session/UserSessionSettings.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class HalvetServer;
class RemoteControlAccessKeeper;
class SvcVideoQualityManager;
class UserSessionExpirer;

namespace user_session_impl {
class UdpCryptKeyRotationSchedule;
} // namespace user_session_impl

// One signed-in client instance of a user: a desktop, mobile or Web client
// that logged in and holds a session id. Keeps what the server knows of that
// client (push tokens, idle flag, intercom summary, echo settings, ping
// round-trip times, the key of its UDP media channel) and announces every
// change by a signal, which the pool relays. Owned by UserSessionPool, which
// alone creates it; ended by deferred deletion. Main thread only.
class UserSession : public QObject
{
    Q_OBJECT

public:
    // How often the UDP key is replaced once the first one is made.
    static constexpr qint64 kUdpCryptKeyRotationIntervalMillis = 3600000;
    // How many ping round-trip times a session keeps.
    static constexpr int kMaxRoundTripTimes = 64;
    // Length of a session id in bytes.
    static constexpr int kUserSessionIdSize = 32;

    // Only UserSessionPool::createUserSession calls this, with the pool as
    // parent. Computes the id hash, records the creation time, creates the
    // expirer and schedules the first UDP key for the next event-loop turn.
    UserSession(qint64 userId, const QByteArray& userSessionId, const ClientType& clientType,
        const QString& clientDeviceToken, const QString& voIpDeviceToken,
        const QByteArray& pushNotificationEncryptionKey, bool isClientSignedByProductionCertificate,
        HalvetServer* server, QObject* parent);
    // Announces the end (isAboutToBeDestroyed), drops the remote-control
    // keeper, then deletes the session's TCP connections, which closes them.
    ~UserSession() override;

    // A new session id: 32 bytes from the operating system's cryptographic
    // source. The id is a bearer credential (cookie, connection init, UDP
    // naming), so it must not be predictable.
    static QByteArray generateUserSessionId();

    qint64 userId() const { return m_userId; }
    const QByteArray& userSessionId() const { return m_userSessionId; }
    // The first 16 bytes of the SHA-1 of the id: the session's public name.
    const QByteArray& userSessionIdHash() const { return m_userSessionIdHash; }
    qint64 userSessionCreatedUtcInMillis() const { return m_userSessionCreatedUtcInMillis; }
    ClientType clientType() const { return m_clientType; }
    bool isClientSignedByProductionCertificate() const { return m_isClientSignedByProductionCertificate; }
    HalvetServer* server() const { return m_server; }
    UserSessionExpirer* expirer() const { return m_expirer; }
    // Who may control the screen this session shares; lives as long as the
    // session.
    RemoteControlAccessKeeper* remoteControlAccessKeeper() const { return m_remoteControlAccessKeeper; }
    // How many layers of each sender's scalable video this session gets; a
    // child of the session.
    SvcVideoQualityManager* svcVideoQualityManager() const { return m_svcVideoQualityManager; }
    const UserSessionSettings& userSessionSettings() const { return m_userSessionSettings; }
    bool isIdleState() const { return m_isIdleState; }
    const UserIntercomSummary& userIntercomSummary() const { return m_userIntercomSummary; }
    // Oldest first; callers may change the list in place.
    QList<qint16>& roundTripTimes() { return m_roundTripTimes; }
    const QList<qint16>& roundTripTimes() const { return m_roundTripTimes; }
    // Appends one time and drops the oldest beyond kMaxRoundTripTimes.
    void appendRoundTripTime(qint16 roundTripTimeInMillis);
    const QString& clientDeviceToken() const { return m_clientDeviceToken; }
    const QString& voIpDeviceToken() const { return m_voIpDeviceToken; }
    const QByteArray& pushNotificationEncryptionKey() const { return m_pushNotificationEncryptionKey; }
    // Empty until the first key is made (one event-loop turn after
    // construction), then 32 bytes.
    const QByteArray& udpCryptKey() const { return m_udpCryptKey; }

    // Each setter changes the member and raises its signal only when the new
    // value differs from the current one.
    void setIdleState(bool isIdleState);
    void setUserSessionSettings(const UserSessionSettings& userSessionSettings);
    void setUserIntercomSummary(const UserIntercomSummary& userIntercomSummary);
    void setVoIpDeviceToken(const QString& voIpDeviceToken);
    void setPushNotificationEncryptionKey(const QByteArray& pushNotificationEncryptionKey);

    // The token incoming-call pushes go to: the client device token for
    // Android, the VoIP token for every other client type.
    QString pushDeviceToken() const;
    // The id hash, creation time, client type and the IPv4 address of the
    // session's newest connection (0 without one, or when the address is no
    // IPv4 address).
    UserSessionInfo userSessionInfo() const;

    // Called by the pool when the session's only connection is about to go:
    // clears the intercom summary and settings; a mobile session with a
    // device token stays (with its round-trip times cleared), any other
    // schedules its own deletion.
    void onLastTcpConnectionForThisSessionIsAboutToBeDestroyed();

    // The rotation interval after the current pending run (tests shorten
    // it). A rotation already scheduled is re-armed to count from now with
    // the new interval; the first key still comes on the next turn.
    void setUdpCryptKeyRotationIntervalMillis(qint64 intervalMillis);
    qint64 udpCryptKeyRotationIntervalMillis() const { return m_udpCryptKeyRotationIntervalMillis; }

    QString toString() const;

signals:
    void isAboutToBeDestroyed(UserSession* userSession);
    void idleStateChanged();
    void userIntercomSummaryChanged();
    void userSessionSettingsChanged(UserSession* userSession);
    void udpCryptKeyChanged(UserSession* userSession);
    // Declared for the pool's relay; the client device token is fixed at
    // construction, so nothing raises it.
    void clientDeviceTokenChanged(UserSession* userSession);
    void voIpDeviceTokenChanged(UserSession* userSession);
    void pushNotificationEncryptionKeyChanged(UserSession* userSession);

private:
    friend class user_session_impl::UdpCryptKeyRotationSchedule;

    // Makes a new UDP key, schedules the next rotation, announces the key.
    void rotateUdpCryptKey();
    UserIntercomSummary emptyIntercomSummary() const;

    const qint64 m_userId;
    const QByteArray m_userSessionId;
    const QByteArray m_userSessionIdHash;
    const qint64 m_userSessionCreatedUtcInMillis;
    const ClientType m_clientType;
    const bool m_isClientSignedByProductionCertificate;
    HalvetServer* const m_server;
    UserSessionExpirer* m_expirer = nullptr;
    // Not a child: deleted first thing after the end is announced, while the
    // session's members are still whole.
    RemoteControlAccessKeeper* m_remoteControlAccessKeeper = nullptr;
    SvcVideoQualityManager* m_svcVideoQualityManager = nullptr;
    UserSessionSettings m_userSessionSettings;
    bool m_isIdleState = false;
    UserIntercomSummary m_userIntercomSummary;
    QList<qint16> m_roundTripTimes;
    const QString m_clientDeviceToken;
    QString m_voIpDeviceToken;
    QByteArray m_pushNotificationEncryptionKey;
    QByteArray m_udpCryptKey;
    // Until the first key, which comes on the next turn; the later runs are
    // kept by the thread's rotation schedule.
    bool m_isFirstUdpCryptKeyPending = true;
    qint64 m_udpCryptKeyRotationIntervalMillis = kUdpCryptKeyRotationIntervalMillis;
};
