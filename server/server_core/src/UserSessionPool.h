#pragma once

#include "session/ClientType.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QObject>
#include <QString>

class HalvetServer;
class TcpConnection;
class UserSession;

// The owner of every user session: finds them by id, by id hash, by user and
// by room, and is the one place where the rest of the server learns that a
// session was created, changed or is ending (its relay signals carry the
// session, so listeners connect once here instead of to every session). It
// also watches the connection pool and tells a session when its last
// connection goes. Main thread only.
class UserSessionPool : public QObject
{
    Q_OBJECT

public:
    // Connects to the server's connection pool, which must exist.
    explicit UserSessionPool(HalvetServer* server);
    // Cuts every relay first, so the sessions it deletes announce nothing.
    ~UserSessionPool() override;

    // Makes, registers and announces (userSessionCreated) a session; the
    // pool owns it. An id already registered is replaced in the id maps. An
    // empty id is refused: null, with a critical line.
    UserSession* createUserSession(qint64 userId, const QByteArray& userSessionId,
        const ClientType& clientType, const QString& clientDeviceToken, const QString& voIpDeviceToken,
        const QByteArray& pushNotificationEncryptionKey, bool isClientSignedByProductionCertificate);

    // Every session, in the order of the id map.
    QList<UserSession*> userSessions() const;
    // Null when unknown.
    UserSession* userSessionByUserSessionId(const QByteArray& userSessionId) const;
    UserSession* userSessionByUserSessionIdHash(const QByteArray& userSessionIdHash) const;
    // Newest first; empty for a user without sessions.
    QList<UserSession*> userSessionsByUserId(qint64 userId) const;
    // The lists of each id, concatenated in the order of the ids; an id given
    // twice gives its sessions twice.
    QList<UserSession*> userSessionsByUserIds(const QList<qint64>& userIds) const;
    // The sessions of the members of the rooms, room by room, each session
    // once.
    QList<UserSession*> userSessionsByRoomIds(const QList<qint64>& roomIds) const;
    int userSessionCount() const { return int(m_userSessionsById.size()); }

    // Ends every session of the user by deferred deletion, after delayMillis
    // (0: on the next turn). For a user who was deleted or may no longer sign
    // in. A session that is already gone when its time comes is not touched.
    // Returns how many sessions were scheduled.
    int deleteUserSessionsByUserId(qint64 userId, int delayMillis = 0);

signals:
    void userSessionCreated(UserSession* userSession);
    // While the listeners run, the session can still be found in the pool.
    void userSessionIsAboutToBeDestroyed(UserSession* userSession);
    void userSessionIdleStateChanged(UserSession* userSession);
    void userSessionUserIntercomSummaryChanged(UserSession* userSession);
    void userSessionClientSettingsChanged(UserSession* userSession);
    void userSessionUdpCryptKeyChanged(UserSession* userSession);
    void userSessionClientDeviceTokenChanged(UserSession* userSession);
    void userSessionVoIpDeviceTokenChanged(UserSession* userSession);
    void userSessionPushNotificationEncryptionKeyChanged(UserSession* userSession);
    // The only connection of the session is about to be destroyed; raised
    // before the session is told.
    void lastConnectionForUserSessionIsAboutToBeDestroyed(UserSession* userSession);

public slots:
    void onUserSessionIsAboutToBeDestroyed(UserSession* userSession);
    void onUserSessionIdleStateChanged();
    void onUserSessionUserIntercomSummaryChanged();
    void onConnectionIsAboutToBeDestroyed(TcpConnection* connection);

private:
    HalvetServer* m_server;
    QHash<QByteArray, UserSession*> m_userSessionsById;
    QHash<QByteArray, UserSession*> m_userSessionsByIdHash;
    // Values under one key come back newest first.
    QMultiHash<qint64, UserSession*> m_userSessionsByUserId;
};
