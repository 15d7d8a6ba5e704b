#include "impl/AesCryptImpl.h"

#include "impl/OpenSslProvider.h"

#include <QDebug>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <utility>

namespace qtaux_network_impl {

namespace {
constexpr int KeySize = 32;
// Room for what EVP_CipherFinal_ex may add after the update output.
constexpr int TailReserve = 32;
}

AesCryptImpl::AesCryptImpl()
{
    ensureDefaultProviderLoaded();
    m_ctx = EVP_CIPHER_CTX_new();
    if (!m_ctx) {
        printError("Failed to create cipher context.");
        return;
    }
    if (EVP_CipherInit_ex(m_ctx, EVP_aes_256_ctr(), nullptr, nullptr, nullptr, 0) != 1) {
        printError("Failed to init cipher context.");
    }
}

AesCryptImpl::~AesCryptImpl()
{
    EVP_CIPHER_CTX_free(m_ctx);
}

QByteArray AesCryptImpl::encrypt(const QByteArray& data, const QByteArray& key)
{
    QByteArray out;
    cipherData(data, key, &out, 1);
    return out;
}

QByteArray AesCryptImpl::decrypt(const QByteArray& data, const QByteArray& key)
{
    QByteArray out;
    cipherData(data, key, &out, 0);
    return out;
}

QByteArray AesCryptImpl::generateKey()
{
    QByteArray key(KeySize, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), KeySize) != 1) {
        printError("Failed to generate crypt key.");
        return QByteArray();
    }
    return key;
}

bool AesCryptImpl::setPaddingEnabled(bool enabled)
{
    if (!m_ctx) {
        qCritical() << "m_ctx == nullptr";
        return false;
    }
    if (EVP_CIPHER_CTX_set_padding(m_ctx, enabled ? 1 : 0) != 1) {
        printError("Failed to set padding mode.");
        return false;
    }
    return true;
}

void AesCryptImpl::printError(const char* text)
{
    const unsigned long code = ERR_peek_last_error();
    const char* reason = code ? ERR_reason_error_string(code) : nullptr;
    qCritical("%s: %s (0x%08lx)", text, reason ? reason : "", code);
    ERR_clear_error();
}

bool AesCryptImpl::cipherData(const QByteArray& data, const QByteArray& key, QByteArray* out,
                              int encrypt)
{
    if (!m_ctx) {
        qCritical() << "m_ctx == nullptr";
        return false;
    }
    if (key.size() != EVP_CIPHER_CTX_get_key_length(m_ctx)) {
        qCritical() << "Invalid crypt key size.";
        return false;
    }
    const int ivSize = EVP_CIPHER_CTX_get_iv_length(m_ctx);
    if (data.isEmpty() || (!encrypt && data.size() < ivSize)) {
        qCritical() << "Insufficient input data";
        return false;
    }
    // OpenSSL counts in int: a larger input would be cut short silently.
    if (data.size() > qsizetype(INT_MAX) - ivSize - TailReserve) {
        qCritical() << "Input data too large";
        return false;
    }

    QByteArray buffer(data.size() + ivSize + TailReserve, Qt::Uninitialized);
    auto* bufferBytes = reinterpret_cast<unsigned char*>(buffer.data());
    const auto* dataBytes = reinterpret_cast<const unsigned char*>(data.constData());
    const unsigned char* iv = nullptr;
    const unsigned char* input = nullptr;
    int inputSize = 0;
    unsigned char* output = nullptr;
    if (encrypt) {
        if (RAND_bytes(bufferBytes, ivSize) != 1) {
            printError("Failed to generate IV");
            return false;
        }
        iv = bufferBytes;
        input = dataBytes;
        inputSize = int(data.size());
        output = bufferBytes + ivSize;
    } else {
        iv = dataBytes;
        input = dataBytes + ivSize;
        inputSize = int(data.size()) - ivSize;
        output = bufferBytes;
    }

    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.constData());
    if (EVP_CipherInit_ex(m_ctx, nullptr, nullptr, keyBytes, iv, encrypt) != 1) {
        printError("Failed to init context with key and IV.");
        return false;
    }
    int updateSize = 0;
    if (EVP_CipherUpdate(m_ctx, output, &updateSize, input, inputSize) != 1) {
        printError("Failed to process data.");
        return false;
    }
    int finalSize = 0;
    if (EVP_CipherFinal_ex(m_ctx, output + updateSize, &finalSize) != 1) {
        printError("Failed to pad data.");
        return false;
    }
    // resize() keeps the array non-null even at size 0: an IV-only input
    // decrypts to an empty but non-null result, unlike a failure.
    buffer.resize((encrypt ? ivSize : 0) + updateSize + finalSize);
    *out = std::move(buffer);
    return true;
}

}
