#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QtGlobal>

typedef struct ssl_st SSL;

// One connected stream socket, non-blocking, read and written directly on
// its descriptor, optionally through a server-side TLS session: what the
// socket workers and the sockets handed over from them use instead of a
// framework socket. Owns the descriptor and the session and closes both.
// Used by one thread at a time.
class SocketStream
{
public:
    enum class Status
    {
        Ok, // the call did what it could
        WantRead, // it must wait until the descriptor is readable
        WantWrite, // it must wait until the descriptor is writable
        Closed, // the peer ended the stream (end of file, TLS close)
        Failed // a socket or TLS error; the stream is unusable
    };

    // Takes over `fd` (made non-blocking here) and `ssl` (may be null for
    // plain TCP; bound to the descriptor here, in server mode, unless its
    // handshake is done already: then it is the session of that descriptor,
    // handed over).
    SocketStream(int fd, SSL* ssl);
    ~SocketStream();

    SocketStream(const SocketStream&) = delete;
    SocketStream& operator=(const SocketStream&) = delete;

    int fd() const { return m_fd; }
    bool isTls() const { return m_ssl != nullptr; }
    bool isHandshakeDone() const { return m_handshakeDone; }
    // Whether the TLS session was resumed from a ticket.
    bool isResumed() const;

    // Runs the server side of the TLS handshake as far as it can go without
    // blocking: Ok once done (at once for plain TCP), WantRead or WantWrite
    // to be called again when ready, Failed or Closed otherwise.
    Status handshake();
    // Reads at most `size` bytes into `data`; returns the count read (> 0
    // only with Ok) and sets *status.
    qint64 read(char* data, qint64 size, Status* status);
    // Like read, leaving the bytes to be read again.
    qint64 peek(char* data, qint64 size, Status* status);
    // Writes at most `size` bytes; returns the count taken (may be fewer,
    // then *status says what to wait for). A TLS write that had to wait
    // must be repeated with the same bytes at the front.
    qint64 write(const char* data, qint64 size, Status* status);
    // Whether TLS holds decrypted bytes the descriptor no longer announces.
    bool hasBufferedInput() const;
    // Sends a TLS close (best effort, never waits) and shuts the sending
    // side down; the descriptor stays open until destruction.
    void shutdown();

    // The peer's address and port, from the descriptor.
    QHostAddress peerAddress(quint16* port = nullptr) const;
    QHostAddress localAddress(quint16* port = nullptr) const;

    // Gives up the descriptor and the session (for a new owner); the stream
    // is empty afterwards.
    int releaseFd();
    SSL* releaseSsl();

private:
    // read and peek: the same receive, the bytes consumed or left in place.
    qint64 receive(char* data, qint64 size, Status* status, bool leaveInPlace);
    Status tlsStatus(int result);

    int m_fd;
    SSL* m_ssl;
    bool m_handshakeDone;
};
