#include "impl/SocketFileSender.h"

#include <QFileDevice>
#include <QTcpSocket>

#include <cerrno>
#include <csignal>
#include <ctime>

#include <pthread.h>
#include <sys/sendfile.h>

namespace http_server_core_impl {

qint64 SocketFileSender::send(QIODevice* target, QIODevice* source, qint64 offset, qint64 count)
{
    auto* socket = qobject_cast<QTcpSocket*>(target);
    auto* file = qobject_cast<QFileDevice*>(source);
    // Only the framework's plain socket puts its bytes on the descriptor as
    // they are; a socket of any other kind may transform or hold them.
    if (!socket || socket->metaObject() != &QTcpSocket::staticMetaObject || !file || count <= 0
        || socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > 0
        || socket->socketDescriptor() < 0 || file->isSequential() || file->handle() < 0) {
        return -1;
    }
    // sendfile has no MSG_NOSIGNAL: a peer that has gone would raise SIGPIPE
    // in the whole process. The signal is held back for this thread and a
    // pending one taken off before it is let through again.
    sigset_t pipeSignal;
    sigset_t previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    off_t position = off_t(offset);
    const ssize_t sent
        = ::sendfile(int(socket->socketDescriptor()), file->handle(), &position, size_t(count));
    if (sent < 0 && errno == EPIPE) {
        const timespec zero = { 0, 0 };
        sigtimedwait(&pipeSignal, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return sent > 0 ? qint64(sent) : -1;
}

} // namespace http_server_core_impl
