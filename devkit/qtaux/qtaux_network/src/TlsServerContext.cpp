#include "TlsServerContext.h"

#include "impl/OpenSslProvider.h"

#include <QDebug>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

namespace {

QString openSslErrors()
{
    QStringList texts;
    while (const unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        texts.append(QString::fromLatin1(buffer));
    }
    return texts.join(QStringLiteral("; "));
}

} // namespace

std::shared_ptr<TlsServerContext> TlsServerContext::create(
    const QSslCertificate& certificate, const QSslKey& key)
{
    if (certificate.isNull())
        return nullptr;
    qtaux_network_impl::ensureDefaultProviderLoaded();
    ERR_clear_error();
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!context) {
        qCritical() << "Cannot create the TLS context:" << openSslErrors();
        return nullptr;
    }
    std::shared_ptr<TlsServerContext> result(new TlsServerContext(context));

    const QByteArray certificatePem = certificate.toPem();
    const QByteArray keyPem = key.toPem();
    BIO* certificateBio = BIO_new_mem_buf(certificatePem.constData(), int(certificatePem.size()));
    BIO* keyBio = BIO_new_mem_buf(keyPem.constData(), int(keyPem.size()));
    X509* x509 = certificateBio ? PEM_read_bio_X509(certificateBio, nullptr, nullptr, nullptr) : nullptr;
    EVP_PKEY* privateKey = keyBio ? PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr) : nullptr;
    const bool loaded = x509 && privateKey && SSL_CTX_use_certificate(context, x509) == 1
        && SSL_CTX_use_PrivateKey(context, privateKey) == 1 && SSL_CTX_check_private_key(context) == 1;
    X509_free(x509);
    EVP_PKEY_free(privateKey);
    BIO_free(certificateBio);
    BIO_free(keyBio);
    if (!loaded) {
        qCritical() << "The TLS certificate and key cannot be used:" << openSslErrors();
        return nullptr;
    }

    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_options(
        context, SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    // Idle sessions give their record buffers back; writes may be partial
    // and retried from a buffer that has moved meanwhile.
    SSL_CTX_set_mode(context,
        SSL_MODE_RELEASE_BUFFERS | SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // Resumption by tickets the client keeps (OpenSSL issues them only with
    // server caching on): nothing is stored per session here, and one
    // ticket per handshake is enough for one reconnection.
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_SERVER | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_set_num_tickets(context, 1);
    return result;
}

TlsServerContext::TlsServerContext(SSL_CTX* context)
    : m_context(context)
{
}

TlsServerContext::~TlsServerContext()
{
    SSL_CTX_free(m_context);
}

SSL* TlsServerContext::newSession() const
{
    return SSL_new(m_context);
}
