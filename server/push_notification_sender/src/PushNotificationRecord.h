#pragma once

#include "session/ClientType.h"

#include <QByteArray>
#include <QString>

#include <functional>

class ToStringBuilder;

// What every push record carries about its delivery: the receiving session's
// client type (which push service), device token, production-signing flag
// (which APNs endpoint) and encryption key, and the server id. The records
// add what they tell. A plain copyable value; the default value is null.
class PushNotificationRecord
{
public:
    bool isNull() const { return m_isNull; }
    const ClientType& clientType() const { return m_clientType; }
    const QString& deviceToken() const { return m_deviceToken; }
    const QByteArray& serverId() const { return m_serverId; }
    bool isClientSignedByProductionCertificate() const { return m_isClientSignedByProductionCertificate; }
    const QByteArray& encryptionKey() const { return m_encryptionKey; }

protected:
    PushNotificationRecord() = default;
    PushNotificationRecord(const ClientType& clientType, const QString& deviceToken,
        const QByteArray& serverId, bool isClientSignedByProductionCertificate,
        const QByteArray& encryptionKey);

    // The record's text form: the null flag and the client type, the
    // record's own fields (added by addOwnFields), then the delivery fields,
    // of which the token and the key print only their lengths.
    QString describe(
        const QString& className, const std::function<void(ToStringBuilder&)>& addOwnFields) const;

private:
    bool m_isNull = true;
    ClientType m_clientType = ClientType::Unknown;
    QString m_deviceToken;
    QByteArray m_serverId;
    bool m_isClientSignedByProductionCertificate = false;
    QByteArray m_encryptionKey;
};
