#pragma once

#include <QtGlobal>

class QIODevice;

namespace http_server_core_impl {

// Hands bytes of a file straight from the file system to a plain TCP
// socket (sendfile; a QTcpSocket itself, no subclass), without copying them through the process and the
// socket's own buffer. Usable only when nothing waits in the socket's
// buffer, so the bytes cannot overtake earlier ones.
class SocketFileSender
{
public:
    // Sends up to `count` bytes of `source` from `offset` on to `target`.
    // Returns the bytes the system took (the source's position is not
    // moved), or -1 when this way is not open: the target is not a
    // connected plain TCP socket with an empty buffer, the source is not a
    // file, or the system took nothing (full, or an error, which the
    // socket then finds on its own way). A peer that has gone never raises
    // SIGPIPE here.
    static qint64 send(QIODevice* target, QIODevice* source, qint64 offset, qint64 count);
};

} // namespace http_server_core_impl
