// A TLS session may have to send before it can read on (a handshake the
// peer starts in the middle of the stream). The socket must then wait for
// the descriptor to become writable and read again; waiting for more input
// instead stalls for good, since the peer waits for the session's answer.
#include "TlsStreamSocket.h"
#include "SocketStream.h"

#include "EventLoopWait.h"
#include "GatedTlsBio.h"
#include "NetworkTestSupport.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace {

bool runTlsUntil(const std::function<bool()>& done, int limitMillis)
{
    return halvet_test::runUntil(done, limitMillis, 2);
}

struct SslCtxFree
{
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SslFree
{
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};

// TLS 1.2 that lets the client renegotiate: the server then answers a new
// ClientHello from inside its read.
std::unique_ptr<SSL_CTX, SslCtxFree> renegotiatingServerContext()
{
    std::unique_ptr<SSL_CTX, SslCtxFree> context(SSL_CTX_new(TLS_server_method()));
    const PemPair pair = plainRsaPair();
    BIO* certificateBio = BIO_new_mem_buf(pair.certificate.constData(), int(pair.certificate.size()));
    X509* certificate = PEM_read_bio_X509(certificateBio, nullptr, nullptr, nullptr);
    BIO_free(certificateBio);
    BIO* keyBio = BIO_new_mem_buf(pair.key.constData(), int(pair.key.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    BIO_free(keyBio);
    if (!certificate || !key || SSL_CTX_use_certificate(context.get(), certificate) != 1
        || SSL_CTX_use_PrivateKey(context.get(), key) != 1) {
        context.reset();
    }
    X509_free(certificate);
    EVP_PKEY_free(key);
    if (context) {
        SSL_CTX_set_max_proto_version(context.get(), TLS1_2_VERSION);
        SSL_CTX_set_options(context.get(), SSL_OP_ALLOW_CLIENT_RENEGOTIATION);
    }
    return context;
}

TEST(TlsStreamSocketTest, AReadThatMustWriteFirstGoesOnOnceTheDescriptorIsWritable)
{
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    const auto serverContext = renegotiatingServerContext();
    ASSERT_TRUE(serverContext);
    std::unique_ptr<SSL_CTX, SslCtxFree> clientContext(SSL_CTX_new(TLS_client_method()));
    std::unique_ptr<SSL, SslFree> client(SSL_new(clientContext.get()));
    SSL_set_fd(client.get(), fds[1]);
    SSL_set_connect_state(client.get());
    SSL* server = SSL_new(serverContext.get());
    BIO* bio = halvet_test::newGatedTlsBio(fds[0]);
    SSL_set_bio(server, bio, bio);
    SSL_set_accept_state(server);
    for (int i = 0; i < 1000 && !(SSL_is_init_finished(server) && SSL_is_init_finished(client.get())); ++i) {
        SSL_do_handshake(client.get());
        SSL_do_handshake(server);
    }
    ASSERT_TRUE(SSL_is_init_finished(server) && SSL_is_init_finished(client.get()));

    halvet_test::g_tlsWritesBlocked = false;
    TlsStreamSocket socket(std::make_unique<SocketStream>(fds[0], server));
    // The client starts a new handshake; the server's answer cannot leave
    // yet, so its read wants to write.
    halvet_test::g_tlsWritesBlocked = true;
    ASSERT_EQ(SSL_renegotiate(client.get()), 1);
    SSL_do_handshake(client.get());
    runTlsUntil([] { return false; }, 200);
    halvet_test::g_tlsWritesBlocked = false;

    // Now the answer may go; the client completes the handshake and sends.
    bool sent = false;
    const bool arrived = runTlsUntil(
        [&] {
            if (!sent && SSL_renegotiate_pending(client.get())) {
                SSL_do_handshake(client.get());
            }
            if (!sent && !SSL_renegotiate_pending(client.get())) {
                sent = SSL_write(client.get(), "ping", 4) == 4;
            }
            return socket.bytesAvailable() >= 4;
        },
        10000);
    ASSERT_TRUE(arrived) << "the read that waited for the descriptor to be writable never went on";
    EXPECT_EQ(socket.readAll(), QByteArray("ping"));
    EXPECT_EQ(socket.state(), QAbstractSocket::ConnectedState);
    ::close(fds[1]);
}

} // namespace
