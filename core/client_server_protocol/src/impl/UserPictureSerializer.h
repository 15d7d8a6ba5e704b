#pragma once

#include "user/UserPicture.h"

#include <QByteArray>

namespace client_server_protocol_impl {

// The byte form of a user picture inside a message: the empty byte array for
// the null picture, else the list [Int64 user id, ByteArray image, ByteArray
// properties, Int64 created, Int64 last modified]. Stateless; safe on any
// thread.
class UserPictureSerializer
{
public:
    UserPictureSerializer() = delete;

    static QByteArray toByteArray(const UserPicture& userPicture);
    // Empty bytes give the null picture; items after the fifth are ignored.
    // False, with *userPicture unchanged, after a critical line with the
    // reader's error text for bytes that are no list or whose items do not
    // fit.
    static bool fromByteArray(const QByteArray& bytes, UserPicture* userPicture);
};

} // namespace client_server_protocol_impl
