#pragma once

// Test helper: a socket BIO for a TLS session whose writes can be made to
// find the descriptor "full" at will, as a socket whose send buffer the peer
// does not drain would. Drives the session into a read that must send first.
#include <openssl/bio.h>

#include <atomic>
#include <unistd.h>

namespace halvet_test {

// While set, the gated BIOs' writes ask to be retried (any thread).
inline std::atomic<bool> g_tlsWritesBlocked { false };

inline int gatedTlsWrite(BIO* bio, const char* data, int size)
{
    BIO_clear_retry_flags(bio);
    if (g_tlsWritesBlocked) {
        BIO_set_retry_write(bio);
        return -1;
    }
    const int count = int(::write(int(BIO_get_fd(bio, nullptr)), data, size_t(size)));
    if (count < 0) {
        BIO_set_retry_write(bio);
    }
    return count;
}

inline int plainTlsRead(BIO* bio, char* data, int size)
{
    BIO_clear_retry_flags(bio);
    const int count = int(::read(int(BIO_get_fd(bio, nullptr)), data, size_t(size)));
    if (count < 0) {
        BIO_set_retry_read(bio);
    }
    return count;
}

// A socket BIO on `fd` (not closed with it) whose writes obey
// g_tlsWritesBlocked.
inline BIO* newGatedTlsBio(int fd)
{
    static BIO_METHOD* method = [] {
        const BIO_METHOD* socketMethod = BIO_s_socket();
        BIO_METHOD* m = BIO_meth_new(BIO_TYPE_SOCKET | BIO_get_new_index(), "gated socket");
        BIO_meth_set_write(m, gatedTlsWrite);
        BIO_meth_set_read(m, plainTlsRead);
        BIO_meth_set_ctrl(m, BIO_meth_get_ctrl(socketMethod));
        BIO_meth_set_create(m, BIO_meth_get_create(socketMethod));
        BIO_meth_set_destroy(m, BIO_meth_get_destroy(socketMethod));
        return m;
    }();
    BIO* bio = BIO_new(method);
    BIO_set_fd(bio, fd, BIO_NOCLOSE);
    return bio;
}

} // namespace halvet_test
