#pragma once

#include "user/User.h"

#include <QByteArray>
#include <QList>

namespace client_server_protocol_impl {

// The byte form of a user and of a list of users inside a message body (one
// ByteArray item). Stateless; safe on any thread.
//
// One user: [Int64 id, String user name, String password hash, Int8 status,
// Bool admin flag, ByteArray properties blob, Int64 created, Int64 last
// modified]; the null user is the empty byte array. A list: one ByteArray
// item per user, in the order given.
class UserSerializer
{
public:
    UserSerializer() = delete;

    // Users are written only by the server, for its clients, and no client
    // has any use for a password hash (an unsalted SHA-1 that opens the
    // account to whoever cracks it). The hash item is therefore always
    // written empty, whatever the User holds; the item stays so that the
    // form keeps its shape.
    static QByteArray toByteArray(const User& user);
    static QByteArray toByteArray(const QList<User>& users);

    // Empty bytes give the null user. False, with *user unchanged, after a
    // critical line of the reader's error text when an item is missing or of
    // another type; a status outside the list falls back to Suspended after
    // its own line. The hash is kept as it arrives. Items after the eighth
    // are ignored.
    static bool fromByteArray(const QByteArray& bytes, User* user);
    // Replaces *users only when every item reads; order and repeated ids
    // are kept as they arrive.
    static bool fromByteArray(const QByteArray& bytes, QList<User>* users);
};

} // namespace client_server_protocol_impl
