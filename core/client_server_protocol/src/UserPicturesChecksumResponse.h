#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"

#include <QByteArray>

namespace client_server_protocol {

// Two checksums over user pictures: of the users who share a room with the
// requester, and of all users. Carries no error item.
class UserPicturesChecksumResponse : public Response
{
public:
    // The null response: both empty.
    UserPicturesChecksumResponse();
    UserPicturesChecksumResponse(qint32 requestId, const QByteArray& byMutualRoomsUserPicturesChecksum,
        const QByteArray& allUserPicturesChecksum);

    const QByteArray& byMutualRoomsUserPicturesChecksum() const
    {
        return m_byMutualRoomsUserPicturesChecksum;
    }
    const QByteArray& allUserPicturesChecksum() const { return m_allUserPicturesChecksum; }

    // [Int32 request id, ByteArray mutual-rooms checksum, ByteArray all-users
    // checksum]; older servers send no third item, which reads as empty.
    // Always NoError. The null object after a "Wrong args:" line when an item
    // read is missing or of another type.
    static UserPicturesChecksumResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // Both checksums in lower-case hexadecimal.
    QString toString() const override;

private:
    QByteArray m_byMutualRoomsUserPicturesChecksum;
    QByteArray m_allUserPicturesChecksum;
};

HALVET_NETWORK_MESSAGE_CLASS(UserPicturesChecksumResponse)

} // namespace client_server_protocol
