#pragma once

#include "UserToImport.h"

#include <QByteArray>
#include <QList>

namespace client_server_protocol_impl {

using client_server_protocol::UserToImport;

// The byte form of the users an import creates. One user: the empty byte
// array for the null record, else the list [String user name, String
// password, Int8 status, Bool admin, ByteArray properties, Int64List member
// rooms, Int64List moderator rooms]. A list of users: a list with one
// ByteArray item per user. The readers log nothing: their bytes hold
// passwords, and the carrying message logs its own masked line. Stateless;
// safe on any thread.
class UserToImportSerializer
{
public:
    UserToImportSerializer() = delete;

    static QByteArray toByteArray(const UserToImport& userToImport);
    static QByteArray toByteArray(const QList<UserToImport>& usersToImport);

    // Empty bytes give the null record. A status outside the known ones
    // reads as Suspended after its own line; the room ids read are sorted
    // ascending without repeats; items after the seventh are ignored. False,
    // with *userToImport unchanged, for bytes that are no list or whose items
    // do not fit.
    static bool fromByteArray(const QByteArray& bytes, UserToImport* userToImport);
    // Empty bytes give the empty list; an empty item a null record. False,
    // with *usersToImport unchanged, when the bytes are no list, an item is
    // no ByteArray or a user does not read.
    static bool fromByteArray(const QByteArray& bytes, QList<UserToImport>* usersToImport);
};

} // namespace client_server_protocol_impl
