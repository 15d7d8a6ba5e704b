/*
 * Derives a session's public name by taking the SHA-1 digest of its id and keeping the first 16 of
 * its 20 bytes.
 */
#include "UserSessionIdHash.h"

#include <QCryptographicHash>

namespace client_server_protocol {

QByteArray calculateUserSessionIdHash(const QByteArray& userSessionId)
{
    return QCryptographicHash::hash(userSessionId, QCryptographicHash::Sha1).left(16);
}

} // namespace client_server_protocol
