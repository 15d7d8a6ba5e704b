/*
 * Builds, parses and prints the request that carries a push notification key after the request id.
 * fromArgs reads items 0 and 1 by index, and toArgs writes them in that order. Neither the failure
 * log nor toString prints the key's bytes.
 */
#include "SetPushNotificationEncryptionKeyRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

SetPushNotificationEncryptionKeyRequest::SetPushNotificationEncryptionKeyRequest()
    : Request(NetworkMessageType::SetPushNotificationEncryptionKeyRequest)
{
}

SetPushNotificationEncryptionKeyRequest::SetPushNotificationEncryptionKeyRequest(
    qint32 requestId, const QByteArray& encryptionKey)
    : Request(NetworkMessageType::SetPushNotificationEncryptionKeyRequest, requestId)
    , m_encryptionKey(encryptionKey)
{
}

SetPushNotificationEncryptionKeyRequest SetPushNotificationEncryptionKeyRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    QByteArray encryptionKey;
    // Only presence and type are checked. The key's length and content pass on unchanged.
    if (!args.get(0, &requestId) || !args.get(1, &encryptionKey)) {
        // The key must not reach the log, even from a malformed body.
        qCritical() << "Wrong args:" << ArgListLogText::of(args, ArgListLogText::SecretByteArrays);
        return SetPushNotificationEncryptionKeyRequest();
    }
    return SetPushNotificationEncryptionKeyRequest(requestId, encryptionKey);
}

ArgList SetPushNotificationEncryptionKeyRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_encryptionKey);
    return args;
}

QString SetPushNotificationEncryptionKeyRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::SetPushNotificationEncryptionKeyRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    // Printing the size lets a log tell an empty key from a set one without showing the key.
    builder.add(QStringLiteral("m_encryptionKey.size()"), m_encryptionKey.size());
    return builder.toString();
}

} // namespace client_server_protocol
