#pragma once

#include "session/ClientType.h"

#include <QByteArray>
#include <QString>

class Engine;

// What the push sender needs to tell one mobile session that a user nudges
// it: the session's client type, device token, signing flag and encryption
// key, the server id, the nudging user and the room, and a title (the
// nudging user's name) with a body. A plain copyable value; the default
// value is null.
class NudgePushNotification
{
public:
    NudgePushNotification() = default;
    NudgePushNotification(const ClientType& clientType, const QString& title, const QString& body,
        const QString& deviceToken, const QByteArray& serverId, qint64 userId, qint64 roomId,
        bool isClientSignedByProductionCertificate, const QByteArray& encryptionKey);

    // The record for one receiving session: the nudging user's display name
    // ("Unknown User" when he no longer exists) as title and that title
    // followed by " is calling you" as body. Main thread only.
    static NudgePushNotification build(const ClientType& clientType, Engine* engine,
        const QString& deviceToken, const QByteArray& serverId, qint64 userId, qint64 roomId,
        bool isClientSignedByProductionCertificate, const QByteArray& encryptionKey);

    bool isNull() const { return m_isNull; }
    const ClientType& clientType() const { return m_clientType; }
    const QString& title() const { return m_title; }
    const QString& body() const { return m_body; }
    const QString& deviceToken() const { return m_deviceToken; }
    const QByteArray& serverId() const { return m_serverId; }
    // The nudging user.
    qint64 userId() const { return m_userId; }
    qint64 roomId() const { return m_roomId; }
    bool isClientSignedByProductionCertificate() const { return m_isClientSignedByProductionCertificate; }
    const QByteArray& encryptionKey() const { return m_encryptionKey; }

    // The token and the key print only their lengths.
    QString toString() const;

private:
    bool m_isNull = true;
    ClientType m_clientType = ClientType::Unknown;
    QString m_title;
    QString m_body;
    QString m_deviceToken;
    QByteArray m_serverId;
    qint64 m_userId = 0;
    qint64 m_roomId = 0;
    bool m_isClientSignedByProductionCertificate = false;
    QByteArray m_encryptionKey;
};
