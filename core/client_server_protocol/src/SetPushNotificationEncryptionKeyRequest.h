#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "impl/MessageShapes.h"

#include <QByteArray>

namespace client_server_protocol {

// Registers the key for the push notifications of the sender's own session.
class SetPushNotificationEncryptionKeyRequest : public Request
{
public:
    // The null request: request id 0, empty key.
    SetPushNotificationEncryptionKeyRequest();
    SetPushNotificationEncryptionKeyRequest(qint32 requestId, const QByteArray& encryptionKey);

    // Raw key bytes.
    const QByteArray& encryptionKey() const { return m_encryptionKey; }

    // [Int32 request id, ByteArray key]; later items are ignored. The null
    // object after a "Wrong args:" line, which masks byte arrays, when either
    // is missing or of another type.
    static SetPushNotificationEncryptionKeyRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The key's length only, never its bytes.
    QString toString() const override;

private:
    QByteArray m_encryptionKey;
};

class SetPushNotificationEncryptionKeyResponse
    : public client_server_protocol_impl::PlainResponse<SetPushNotificationEncryptionKeyResponse,
          NetworkMessageType::SetPushNotificationEncryptionKeyResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetPushNotificationEncryptionKeyRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetPushNotificationEncryptionKeyResponse)

} // namespace client_server_protocol
