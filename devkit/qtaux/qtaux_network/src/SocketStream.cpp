/*
 * Wraps one non-blocking stream socket, optionally with a server-side OpenSSL session, and turns
 * each OpenSSL and socket outcome into a Status that the caller's event loop acts on. The
 * constructor makes the descriptor non-blocking and binds a session that still needs its handshake
 * in accept mode. handshake is then repeated on WantRead or WantWrite until it returns Ok. After
 * that, read, peek and write go through SSL_read, SSL_peek and SSL_write, or through recv and send
 * when there is no session. tlsStatus classifies every failed TLS call and relies on its caller
 * clearing the error queue and errno just before that call.
 */
#include "SocketStream.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The TLS library writes with write(2), which raises SIGPIPE once the peer
// has gone and so would end the whole process on a client's reset. The
// framework's sockets ignore the signal process-wide before their first
// write; streams do the same before their first, and keep a handler
// someone else installed.
void ignoreBrokenPipeSignal()
{
    // call_once does the check-and-set once per process, even when streams are built on several
    // threads; only the default disposition is replaced, and any handler or SIG_IGN already
    // installed is left as found.
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current = {};
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            struct sigaction ignore = {};
            ignore.sa_handler = SIG_IGN;
            sigaction(SIGPIPE, &ignore, nullptr);
        }
    });
}

} // namespace

SocketStream::SocketStream(int fd, SSL* ssl)
    : m_fd(fd)
    , m_ssl(ssl)
    , m_handshakeDone(ssl == nullptr || SSL_is_init_finished(ssl))
{
    if (m_ssl)
        ignoreBrokenPipeSignal();
    // Every receive and send below relies on the descriptor being non-blocking: a full or empty
    // buffer then gives EAGAIN, which becomes WantRead or WantWrite instead of stalling the
    // thread.
    if (m_fd >= 0)
        fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    // A session handed over from another stream is bound and established
    // already.
    if (m_ssl && !m_handshakeDone) {
        // Accept state makes the first SSL_do_handshake run the server side of the handshake.
        SSL_set_fd(m_ssl, m_fd);
        SSL_set_accept_state(m_ssl);
    }
}

SocketStream::~SocketStream()
{
    if (m_ssl)
        SSL_free(m_ssl);
    if (m_fd >= 0)
        close(m_fd);
}

bool SocketStream::isResumed() const
{
    return m_ssl && SSL_session_reused(m_ssl) == 1;
}

SocketStream::Status SocketStream::tlsStatus(int result)
{
    // SSL_get_error looks at the thread's error queue as well as `result`, so each caller clears
    // that queue right before its TLS call; otherwise a leftover entry from an earlier failure
    // could turn this call into Failed.
    switch (SSL_get_error(m_ssl, result)) {
    case SSL_ERROR_WANT_READ:
        return Status::WantRead;
    case SSL_ERROR_WANT_WRITE:
        return Status::WantWrite;
    case SSL_ERROR_ZERO_RETURN:
        return Status::Closed;
    case SSL_ERROR_SYSCALL:
        // End of file without a TLS close, or a socket error.
        ERR_clear_error();
        // With SSL_ERROR_SYSCALL, errno still at 0 means the peer closed the TCP connection
        // without a TLS close; this depends on callers zeroing errno before the call. A reset or
        // broken pipe also counts as an ended stream, and only other errno values give Failed.
        return (errno == 0 || errno == ECONNRESET || errno == EPIPE) ? Status::Closed : Status::Failed;
    default:
        ERR_clear_error();
        return Status::Failed;
    }
}

SocketStream::Status SocketStream::handshake()
{
    // A stream that needs no handshake (plain TCP, a handed-over session, or an earlier call that
    // returned Ok) gets Ok without touching the session.
    if (m_handshakeDone)
        return Status::Ok;
    if (!m_ssl || m_fd < 0)
        return Status::Failed;
    ERR_clear_error();
    errno = 0;
    const int result = SSL_do_handshake(m_ssl);
    if (result == 1) {
        m_handshakeDone = true;
        return Status::Ok;
    }
    return tlsStatus(result);
}

qint64 SocketStream::read(char* data, qint64 size, Status* status)
{
    return receive(data, size, status, false);
}

qint64 SocketStream::peek(char* data, qint64 size, Status* status)
{
    return receive(data, size, status, true);
}

qint64 SocketStream::receive(char* data, qint64 size, Status* status, bool leaveInPlace)
{
    // Counts are passed on as int, so a larger request is cut to INT_MAX: a size of 3 GiB reads at
    // most 2147483647 bytes, and the rest is left for the next call.
    const int wanted = int(qMin<qint64>(size, INT_MAX));
    if (m_ssl) {
        ERR_clear_error();
        errno = 0;
        const int result = leaveInPlace ? SSL_peek(m_ssl, data, wanted) : SSL_read(m_ssl, data, wanted);
        if (result > 0) {
            *status = Status::Ok;
            return result;
        }
        *status = tlsStatus(result);
        // A non-positive TLS result carries no data, so the count is 0 whatever the status, and
        // only *status tells waiting apart from an end.
        return 0;
    }
    // Only the plain path loops: a recv interrupted by a signal (EINTR) is retried at once, and
    // every other outcome returns.
    for (;;) {
        const ssize_t result = ::recv(m_fd, data, size_t(wanted), leaveInPlace ? MSG_PEEK : 0);
        if (result > 0) {
            *status = Status::Ok;
            return result;
        }
        if (result == 0) {
            *status = Status::Closed;
            return 0;
        }
        // Would-block becomes WantRead; a reset by the peer is treated like end of file (Closed),
        // not as an error.
        if (errno == EINTR)
            continue;
        *status = (errno == EAGAIN || errno == EWOULDBLOCK) ? Status::WantRead
            : (errno == ECONNRESET)                         ? Status::Closed
                                                            : Status::Failed;
        return 0;
    }
}

qint64 SocketStream::write(const char* data, qint64 size, Status* status)
{
    // A zero or negative size takes no bytes and reports Ok without touching the socket or the
    // session.
    if (size <= 0) {
        *status = Status::Ok;
        return 0;
    }
    const int wanted = int(qMin<qint64>(size, INT_MAX));
    if (m_ssl) {
        ERR_clear_error();
        errno = 0;
        const int result = SSL_write(m_ssl, data, wanted);
        if (result > 0) {
            *status = Status::Ok;
            return result;
        }
        *status = tlsStatus(result);
        return 0;
    }
    for (;;) {
        // MSG_NOSIGNAL keeps a vanished peer from raising SIGPIPE on the plain path, so only TLS
        // streams need the process-wide ignore set up above.
        const ssize_t result = ::send(m_fd, data, size_t(wanted), MSG_NOSIGNAL);
        if (result >= 0) {
            *status = result < wanted ? Status::WantWrite : Status::Ok;
            return result;
        }
        if (errno == EINTR)
            continue;
        *status = (errno == EAGAIN || errno == EWOULDBLOCK) ? Status::WantWrite
            : (errno == EPIPE || errno == ECONNRESET)       ? Status::Closed
                                                            : Status::Failed;
        return 0;
    }
}

bool SocketStream::hasBufferedInput() const
{
    // SSL_has_pending covers decrypted bytes already pulled off the socket, which a readiness poll
    // on the descriptor would not report.
    return m_ssl && SSL_has_pending(m_ssl) == 1;
}

void SocketStream::shutdown()
{
    // A released or never-valid descriptor has nothing to shut down.
    if (m_fd < 0)
        return;
    // A close_notify is attempted only once the session is established; its result is ignored, and
    // the queue is cleared before and after so that later calls classify cleanly.
    if (m_ssl && m_handshakeDone) {
        ERR_clear_error();
        SSL_shutdown(m_ssl);
        ERR_clear_error();
    }
    ::shutdown(m_fd, SHUT_WR);
}

namespace {

QHostAddress addressOf(const sockaddr_storage& storage, quint16* port)
{
    QHostAddress address;
    // QHostAddress takes the family and address from the sockaddr; the port is read separately
    // because QHostAddress holds none.
    address.setAddress(reinterpret_cast<const sockaddr*>(&storage));
    if (port) {
        if (storage.ss_family == AF_INET)
            *port = ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
        else if (storage.ss_family == AF_INET6)
            *port = ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port);
        else
            *port = 0;
    }
    return address;
}

} // namespace

QHostAddress SocketStream::peerAddress(quint16* port) const
{
    sockaddr_storage storage {};
    socklen_t length = sizeof storage;
    // On failure, or after releaseFd, the result is a null address with port 0.
    if (m_fd < 0 || getpeername(m_fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
        if (port)
            *port = 0;
        return QHostAddress();
    }
    return addressOf(storage, port);
}

QHostAddress SocketStream::localAddress(quint16* port) const
{
    sockaddr_storage storage {};
    socklen_t length = sizeof storage;
    if (m_fd < 0 || getsockname(m_fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
        if (port)
            *port = 0;
        return QHostAddress();
    }
    return addressOf(storage, port);
}

int SocketStream::releaseFd()
{
    // With m_fd at -1, the destructor, shutdown and the address getters all leave alone the
    // descriptor that now belongs to the caller.
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

SSL* SocketStream::releaseSsl()
{
    // With m_ssl null, the destructor skips SSL_free, and read and write take the plain recv/send
    // path.
    SSL* ssl = m_ssl;
    m_ssl = nullptr;
    return ssl;
}
