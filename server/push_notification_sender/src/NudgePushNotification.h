#pragma once

#include "PushNotificationRecord.h"

#include <QByteArray>
#include <QString>

class Engine;

// What the push sender needs to tell one mobile session that a user nudges
// it: the session's client type, device token, signing flag and encryption
// key, the server id, the nudging user and the room, and a title (the
// nudging user's name) with a body. A plain copyable value; the default
// value is null.
class NudgePushNotification : public PushNotificationRecord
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

    const QString& title() const { return m_title; }
    const QString& body() const { return m_body; }
    // The nudging user.
    qint64 userId() const { return m_userId; }
    qint64 roomId() const { return m_roomId; }

    // The token and the key print only their lengths.
    QString toString() const;

private:
    QString m_title;
    QString m_body;
    qint64 m_userId = 0;
    qint64 m_roomId = 0;
};
