#pragma once

#include "NetworkMessage.h"
#include "NetworkMessageClass.h"
#include "user/UserPicture.h"

namespace client_server_protocol {

// Tells the users who see a user that the user's picture was set or removed
// (the null picture). Sent uncompressed whatever its size: images do not
// compress.
class UserPictureChangedEvent : public NetworkMessage
{
public:
    // The null event: the null picture.
    UserPictureChangedEvent();
    explicit UserPictureChangedEvent(const UserPicture& userPicture);

    const UserPicture& userPicture() const { return m_userPicture; }

    // [ByteArray picture (empty for the null picture)]; later items are
    // ignored. The null object after a "Wrong args:" line when the item is
    // missing, no ByteArray, or no picture (after the picture reader's own
    // line).
    static UserPictureChangedEvent fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The image's length, never its bytes.
    QString toString() const override;

private:
    UserPicture m_userPicture;
};

HALVET_NETWORK_MESSAGE_CLASS(UserPictureChangedEvent)

} // namespace client_server_protocol
