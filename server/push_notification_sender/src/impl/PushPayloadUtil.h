#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace push_notification_sender_impl {

// The private part of a push as the device reads it back: the object as
// compact UTF-8 JSON, encrypted with AES-256-CTR under the device's key (a
// fresh 16-byte IV first), in standard Base64 with padding. A key that is
// not 32 bytes long gives an empty text (the cipher logs why).
QString encryptPushPayload(const QJsonObject& object, const QByteArray& key);

// The value forms shared by both push services: ids as decimal text, the
// server id as lower-case hex, the call id (16 bytes, RFC 4122 byte order)
// as a UUID in its 8-4-4-4-12 lower-case form without braces, any other
// length as the all-zero UUID.
QString pushIdText(qint64 id);
QString pushServerIdText(const QByteArray& serverId);
QString pushCallIdText(const QByteArray& callId);

} // namespace push_notification_sender_impl
