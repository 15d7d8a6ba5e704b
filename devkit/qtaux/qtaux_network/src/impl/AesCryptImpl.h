#pragma once

#include <QByteArray>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace qtaux_network_impl {

// The worker behind AesCrypt: owns the OpenSSL cipher context, set up once for
// AES-256-CTR and re-keyed on every call. Same contracts as AesCrypt.
class AesCryptImpl
{
public:
    AesCryptImpl();
    ~AesCryptImpl();
    AesCryptImpl(const AesCryptImpl&) = delete;
    AesCryptImpl& operator=(const AesCryptImpl&) = delete;

    QByteArray encrypt(const QByteArray& data, const QByteArray& key);
    QByteArray decrypt(const QByteArray& data, const QByteArray& key);
    static QByteArray generateKey();
    bool setPaddingEnabled(bool enabled);

    // Logs "<text>: <reason> (0x<code>)" for the newest error on this thread's
    // OpenSSL error queue, then empties the queue so that the next report does
    // not show a reason left over from this one.
    static void printError(const char* text);

private:
    // Encrypts (encrypt == 1) or decrypts (encrypt == 0) `data`. Assigns *out
    // only on success, so a failure leaves the caller's array as it was.
    bool cipherData(const QByteArray& data, const QByteArray& key, QByteArray* out, int encrypt);

    EVP_CIPHER_CTX* m_ctx = nullptr;
};

}
