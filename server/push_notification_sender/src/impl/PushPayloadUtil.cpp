/*
 * The value encodings both push services share, so APNs and FCM payloads spell ids and ciphertext
 * the same way.
 */
#include "PushPayloadUtil.h"

#include "AesCrypt.h"

#include <QJsonDocument>
#include <QUuid>

namespace push_notification_sender_impl {

QString encryptPushPayload(const QJsonObject& object, const QByteArray& key)
{
    // Compact JSON, so the ciphertext covers no indentation whitespace.
    const QByteArray plain = QJsonDocument(object).toJson(QJsonDocument::Compact);
    const QByteArray encrypted = AesCrypt().encrypt(plain, key);
    if (encrypted.isNull())
        return QString();
    return QString::fromLatin1(encrypted.toBase64());
}

QString pushIdText(qint64 id)
{
    return QString::number(id);
}

QString pushServerIdText(const QByteArray& serverId)
{
    // Each byte gives two hex digits; an empty id gives an empty string.
    return QString::fromLatin1(serverId.toHex());
}

QString pushCallIdText(const QByteArray& callId)
{
    const QUuid uuid = callId.size() == 16 ? QUuid::fromRfc4122(callId) : QUuid();
    return uuid.toString(QUuid::WithoutBraces);
}

} // namespace push_notification_sender_impl
