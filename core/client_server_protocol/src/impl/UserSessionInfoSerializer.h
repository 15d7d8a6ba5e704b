#pragma once

#include "session/UserSessionInfo.h"

#include <QByteArray>

namespace client_server_protocol_impl {

// The byte form of session infos inside a message. One info: the empty byte
// array for the null info, else the list [ByteArray session id hash, Int64
// created, UInt32 IPv4 address, Int8 client type]. A list of infos: a list
// with one ByteArray item per info. Stateless; safe on any thread.
class UserSessionInfoSerializer
{
public:
    UserSessionInfoSerializer() = delete;

    static QByteArray toByteArray(const UserSessionInfo& userSessionInfo);
    static QByteArray toByteArray(const UserSessionInfoList& userSessionInfos);

    // Empty bytes give the null info; a client type outside the known ones
    // reads as Unknown after its own line; items after the fourth are
    // ignored. False, with *userSessionInfo unchanged, after a critical line
    // with the reader's error text for bytes that are no list or whose items
    // do not fit.
    static bool fromByteArray(const QByteArray& bytes, UserSessionInfo* userSessionInfo);
    // Empty bytes give the empty list; an empty item a null info. False,
    // with *userSessionInfos unchanged, after the failing reader's line.
    static bool fromByteArray(const QByteArray& bytes, UserSessionInfoList* userSessionInfos);
};

} // namespace client_server_protocol_impl
