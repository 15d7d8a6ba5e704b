/*
 * Writes the snapshot properties as an ArgMap blob with one key per member and reads such a blob
 * back. Reading is lenient: an absent or broken blob gives the defaults, and each key is read on
 * its own with its own fallback. The text form hides the push credentials behind their sizes.
 */
#include "session/UserSessionSnapshotProperties.h"

#include "prime/ToStringBuilder.h"
#include "serialization/ArgMap.h"

namespace {

// These numbers are the keys inside stored blobs, so renumbering a key would make existing rows
// read back with that member at its default.
enum Key : qint16
{
    ClientTypeKey = 1,
    ClientDeviceTokenKey = 2,
    VoIpDeviceTokenKey = 3,
    PushNotificationEncryptionKeyKey = 4,
    IsClientSignedByProductionCertificateKey = 5,
};

} // namespace

UserSessionSnapshotProperties::UserSessionSnapshotProperties(ClientType clientType,
    const QString& clientDeviceToken, const QString& voIpDeviceToken,
    const QByteArray& pushNotificationEncryptionKey, bool isClientSignedByProductionCertificate)
    : m_clientType(clientType)
    , m_clientDeviceToken(clientDeviceToken)
    , m_voIpDeviceToken(voIpDeviceToken)
    , m_pushNotificationEncryptionKey(pushNotificationEncryptionKey)
    , m_isClientSignedByProductionCertificate(isClientSignedByProductionCertificate)
{
}

QByteArray UserSessionSnapshotProperties::toByteArray() const
{
    ArgMap map;
    // Written as qint8 because fromByteArray reads key 1 as qint8. A different width would count
    // as mistyped and come back as -1, which means Unknown.
    map.insert(ClientTypeKey, qint8(m_clientType.toInt()));
    map.insert(ClientDeviceTokenKey, m_clientDeviceToken);
    map.insert(VoIpDeviceTokenKey, m_voIpDeviceToken);
    map.insert(PushNotificationEncryptionKeyKey, m_pushNotificationEncryptionKey);
    map.insert(IsClientSignedByProductionCertificateKey, m_isClientSignedByProductionCertificate);
    return map.toByteArray();
}

UserSessionSnapshotProperties UserSessionSnapshotProperties::fromByteArray(const QByteArray& bytes)
{
    // No blob at all is a row without properties, not a damaged one: no
    // client type to complain about.
    ArgMap map;
    if (bytes.isEmpty() || !ArgMap::fromByteArray(bytes, &map)) {
        return UserSessionSnapshotProperties();
    }
    // The default 255 read as a signed byte is -1: no client type stored.
    const qint8 clientType = map.value(ClientTypeKey, qint8(255));
    // Missing token and key entries come back empty, and a missing certificate flag comes back
    // false.
    return UserSessionSnapshotProperties(ClientType::fromInt(clientType),
        map.value(ClientDeviceTokenKey, QString()), map.value(VoIpDeviceTokenKey, QString()),
        map.value(PushNotificationEncryptionKeyKey, QByteArray()),
        map.value(IsClientSignedByProductionCertificateKey, false));
}

QString UserSessionSnapshotProperties::toString() const
{
    ToStringBuilder b(QStringLiteral("UserSessionSnapshotProperties"));
    // The client type appears by name here, unlike UserSessionInfo, which shows the number.
    b.add(QStringLiteral("m_clientType.name()"), m_clientType.name());
    b.add(QStringLiteral("m_clientDeviceToken.size()"), m_clientDeviceToken.size());
    b.add(QStringLiteral("m_voIpDeviceToken.size()"), m_voIpDeviceToken.size());
    b.add(QStringLiteral("m_pushNotificationEncryptionKey.size()"), m_pushNotificationEncryptionKey.size());
    b.add(QStringLiteral("m_isClientSignedByProductionCertificate"), m_isClientSignedByProductionCertificate);
    return b.toString();
}
