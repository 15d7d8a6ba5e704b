#pragma once

#include <QByteArray>

namespace client_server_protocol {

// The name of a user session where its id must not travel: the first 16
// bytes of the SHA-1 digest of the session id. Always 16 bytes.
QByteArray calculateUserSessionIdHash(const QByteArray& userSessionId);

} // namespace client_server_protocol
