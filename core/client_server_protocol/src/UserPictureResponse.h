#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"
#include "user/UserPicture.h"

namespace client_server_protocol {

// One user's picture, or why it is not sent. Never compressed (the image is
// already); carries no error item.
class UserPictureResponse : public Response
{
public:
    enum Status : qint8
    {
        StatusNotFound = 0, // the user has no picture
        StatusNotModified = 1, // the client's copy is current
        CreatedOrUpdated = 2 // the picture is carried in full
    };

    // "StatusNotFound", "StatusNotModified", "CreatedOrUpdated"; any other
    // value logs "Unexpected status:" and gives its number.
    static QString displayName(Status status);

    // The null response: StatusNotModified, user 0, null picture.
    UserPictureResponse();
    UserPictureResponse(qint32 requestId, Status status, qint64 userId, const UserPicture& userPicture);

    Status status() const { return m_status; }
    qint64 userId() const { return m_userId; }
    const UserPicture& userPicture() const { return m_userPicture; }

    // [Int32 request id, Int8 status, Int64 user id, ByteArray picture (empty
    // for the null picture)]; later items are ignored. A status byte outside
    // the three logs "Unexpected statusValue:" and reads as
    // StatusNotModified. Always NoError. The null object after a "Wrong
    // args:" line when an item is missing or of another type, or the picture
    // bytes do not read (after the picture reader's own line).
    static UserPictureResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // Shows the picture's size, never its bytes.
    QString toString() const override;

private:
    Status m_status;
    qint64 m_userId;
    UserPicture m_userPicture;
};

HALVET_NETWORK_MESSAGE_CLASS(UserPictureResponse)

} // namespace client_server_protocol
