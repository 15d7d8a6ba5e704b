#pragma once

#include "session/ClientType.h"

#include <QByteArray>
#include <QString>

// What a preserved session needs beyond its ids: the kind of client, the
// device tokens and key for push notifications, and which certificate the
// client app was signed with. Stored as the PROPERTIES blob of the session
// snapshot row: an ArgMap with keys 1 to 5 in member order.
class UserSessionSnapshotProperties
{
public:
    // Unknown client, empty tokens and key, not production-signed.
    UserSessionSnapshotProperties() = default;
    UserSessionSnapshotProperties(ClientType clientType, const QString& clientDeviceToken,
        const QString& voIpDeviceToken, const QByteArray& pushNotificationEncryptionKey,
        bool isClientSignedByProductionCertificate);

    ClientType clientType() const { return m_clientType; }
    const QString& clientDeviceToken() const { return m_clientDeviceToken; }
    const QString& voIpDeviceToken() const { return m_voIpDeviceToken; }
    const QByteArray& pushNotificationEncryptionKey() const { return m_pushNotificationEncryptionKey; }
    bool isClientSignedByProductionCertificate() const { return m_isClientSignedByProductionCertificate; }

    // Every key 1..5 is written; the client type as a signed 8-bit number.
    QByteArray toByteArray() const;
    // Empty bytes and bytes that are no ArgMap give the defaults without a
    // log line. In a map that is not empty, a missing or mistyped key gives
    // that member's default; for key 1 that is the number -1, which
    // ClientType::fromInt logs and turns into Unknown.
    static UserSessionSnapshotProperties fromByteArray(const QByteArray& bytes);

    // Shows the tokens' and the key's sizes only: they let anyone push to
    // the device.
    QString toString() const;

    friend bool operator==(const UserSessionSnapshotProperties&, const UserSessionSnapshotProperties&)
        = default;

private:
    ClientType m_clientType = ClientType::Unknown;
    QString m_clientDeviceToken;
    QString m_voIpDeviceToken;
    QByteArray m_pushNotificationEncryptionKey;
    bool m_isClientSignedByProductionCertificate = false;
};
