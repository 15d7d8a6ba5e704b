#pragma once

#include <QByteArray>
#include <QByteArrayView>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace qtaux_network_impl {

// The worker behind AesCrypt: owns two OpenSSL cipher contexts set up for
// AES-256-CTR, one re-keyed on every call that names a key, one keyed by
// setKey and only given a new IV per call. Same contracts as AesCrypt.
class AesCryptImpl
{
public:
    AesCryptImpl();
    ~AesCryptImpl();
    AesCryptImpl(const AesCryptImpl&) = delete;
    AesCryptImpl& operator=(const AesCryptImpl&) = delete;

    QByteArray encrypt(const QByteArray& data, const QByteArray& key);
    QByteArray decrypt(const QByteArray& data, const QByteArray& key);
    bool setKey(const QByteArray& key);
    bool hasKey() const { return m_hasKey; }
    QByteArray encrypt(const QByteArray& data);
    QByteArray decrypt(QByteArrayView data);
    bool setIvPrefix(QByteArrayView prefix);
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
    // The same under the kept key: `ctx` is set up with its key already and
    // takes only the IV.
    bool cipherKeyed(QByteArrayView data, QByteArray* out, int encrypt);
    // Checks of both workers: false, after a critical line, for input they
    // must refuse.
    static bool checkInput(qsizetype size, int ivSize, int encrypt);

    EVP_CIPHER_CTX* m_ctx = nullptr;
    EVP_CIPHER_CTX* m_keyedCtx = nullptr;
    bool m_hasKey = false;
    int m_keyedIvSize = 16;
    // The leading bytes of every IV of the keyed encryption.
    unsigned char m_ivPrefix[8] = {};
    int m_ivPrefixSize = 0;
    bool m_paddingEnabled = true;
};

} // namespace qtaux_network_impl
