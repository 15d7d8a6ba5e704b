#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "impl/MessageShapes.h"
#include "user/UserPictureProperties.h"

namespace client_server_protocol {

// Sets a user's picture; an empty picture removes it. Sent uncompressed
// whatever its size: images do not compress.
class SetUserPictureRequest : public Request
{
public:
    // The null request: user 0, empty picture.
    SetUserPictureRequest();
    SetUserPictureRequest(qint32 requestId, qint64 userId, const QByteArray& userPictureData,
        const UserPictureProperties& userPictureProperties);

    qint64 userId() const { return m_userId; }
    const QByteArray& userPictureData() const { return m_userPictureData; }
    const UserPictureProperties& userPictureProperties() const { return m_userPictureProperties; }

    // [Int32 request id, Int64 user id, ByteArray image, ByteArray
    // properties]; later items are ignored. The properties item is required
    // but its bytes are not read (the record has no members). The null object
    // after a "Wrong args:" line when an item is missing or of another type.
    static SetUserPictureRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The image's length, never its bytes.
    QString toString() const override;

private:
    qint64 m_userId;
    QByteArray m_userPictureData;
    UserPictureProperties m_userPictureProperties;
};

class SetUserPictureResponse : public client_server_protocol_impl::PlainResponse<SetUserPictureResponse,
                                   NetworkMessageType::SetUserPictureResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetUserPictureRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetUserPictureResponse)

} // namespace client_server_protocol
