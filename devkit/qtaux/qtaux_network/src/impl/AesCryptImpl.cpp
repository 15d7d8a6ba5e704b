#include "impl/AesCryptImpl.h"

#include "impl/OpenSslProvider.h"

#include <QDebug>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <cstring>
#include <utility>

namespace qtaux_network_impl {

namespace {
constexpr int KeySize = 32;
// Room for what EVP_CipherFinal_ex may add after the update output.
constexpr int TailReserve = 32;

// Random bytes for the IVs of the keyed calls, drawn from OpenSSL in bulk:
// one draw of 4096 bytes costs about as much as a few draws of 16. Bytes
// handed out once are never handed out again. One reserve per thread, so no
// lock; IVs are public, so keeping the bytes in memory reveals nothing.
class IvReserve
{
public:
    // Copies `size` fresh random bytes to `iv`; false when OpenSSL's
    // generator fails (its error stays on the queue for the caller).
    bool take(unsigned char* iv, int size)
    {
        if (m_next + size > Size) {
            if (RAND_bytes(m_bytes, Size) != 1)
                return false;
            m_next = 0;
        }
        std::memcpy(iv, m_bytes + m_next, size_t(size));
        m_next += size;
        return true;
    }

private:
    static constexpr int Size = 4096;
    unsigned char m_bytes[Size];
    int m_next = Size;
};

thread_local IvReserve t_ivReserve;
} // namespace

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
    EVP_CIPHER_CTX_free(m_keyedCtx);
}

bool AesCryptImpl::setKey(const QByteArray& key)
{
    m_hasKey = false;
    if (key.isEmpty())
        return false;
    if (key.size() != KeySize) {
        qCritical() << "Invalid crypt key size.";
        return false;
    }
    if (!m_keyedCtx) {
        m_keyedCtx = EVP_CIPHER_CTX_new();
        if (!m_keyedCtx) {
            printError("Failed to create cipher context.");
            return false;
        }
        if (EVP_CipherInit_ex(m_keyedCtx, EVP_aes_256_ctr(), nullptr, nullptr, nullptr, 1) != 1) {
            printError("Failed to init cipher context.");
            EVP_CIPHER_CTX_free(m_keyedCtx);
            m_keyedCtx = nullptr;
            return false;
        }
    }
    EVP_CIPHER_CTX_set_padding(m_keyedCtx, m_paddingEnabled ? 1 : 0);
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.constData());
    if (EVP_CipherInit_ex(m_keyedCtx, nullptr, nullptr, keyBytes, nullptr, 1) != 1) {
        printError("Failed to init context with key and IV.");
        return false;
    }
    m_keyedIvSize = EVP_CIPHER_CTX_get_iv_length(m_keyedCtx);
    m_hasKey = true;
    return true;
}

bool AesCryptImpl::setIvPrefix(QByteArrayView prefix)
{
    if (prefix.size() > qsizetype(sizeof(m_ivPrefix)))
        return false;
    if (!prefix.isEmpty())
        std::memcpy(m_ivPrefix, prefix.data(), size_t(prefix.size()));
    m_ivPrefixSize = int(prefix.size());
    return true;
}

QByteArray AesCryptImpl::encrypt(const QByteArray& data)
{
    QByteArray out;
    cipherKeyed(data, &out, 1);
    return out;
}

QByteArray AesCryptImpl::decrypt(QByteArrayView data)
{
    QByteArray out;
    cipherKeyed(data, &out, 0);
    return out;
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
    m_paddingEnabled = enabled;
    if (m_keyedCtx)
        EVP_CIPHER_CTX_set_padding(m_keyedCtx, enabled ? 1 : 0);
    return true;
}

void AesCryptImpl::printError(const char* text)
{
    const unsigned long code = ERR_peek_last_error();
    const char* reason = code ? ERR_reason_error_string(code) : nullptr;
    qCritical("%s: %s (0x%08lx)", text, reason ? reason : "", code);
    ERR_clear_error();
}

bool AesCryptImpl::cipherData(const QByteArray& data, const QByteArray& key, QByteArray* out, int encrypt)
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
    if (!checkInput(data.size(), ivSize, encrypt))
        return false;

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

bool AesCryptImpl::checkInput(qsizetype size, int ivSize, int encrypt)
{
    if (size == 0 || (!encrypt && size < ivSize)) {
        qCritical() << "Insufficient input data";
        return false;
    }
    // OpenSSL counts in int: a larger input would be cut short silently.
    if (size > qsizetype(INT_MAX) - ivSize - TailReserve) {
        qCritical() << "Input data too large";
        return false;
    }
    return true;
}

bool AesCryptImpl::cipherKeyed(QByteArrayView data, QByteArray* out, int encrypt)
{
    if (!m_hasKey) {
        qCritical() << "Invalid crypt key size.";
        return false;
    }
    // Asked once per key: OpenSSL's getter costs as much as a short copy.
    const int ivSize = m_keyedIvSize;
    if (!checkInput(data.size(), ivSize, encrypt))
        return false;

    QByteArray buffer(data.size() + (encrypt ? ivSize : 0) + TailReserve, Qt::Uninitialized);
    auto* bufferBytes = reinterpret_cast<unsigned char*>(buffer.data());
    const auto* dataBytes = reinterpret_cast<const unsigned char*>(data.data());
    const unsigned char* iv = nullptr;
    const unsigned char* input = nullptr;
    int inputSize = 0;
    unsigned char* output = nullptr;
    if (encrypt) {
        std::memcpy(bufferBytes, m_ivPrefix, size_t(m_ivPrefixSize));
        if (!t_ivReserve.take(bufferBytes + m_ivPrefixSize, ivSize - m_ivPrefixSize)) {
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

    // A null key keeps the key schedule made by setKey: only the IV changes.
    // Counter mode decrypts by encrypting, so the context stays an encrypting
    // one, as its key schedule was made.
    if (EVP_CipherInit_ex(m_keyedCtx, nullptr, nullptr, nullptr, iv, 1) != 1) {
        printError("Failed to init context with key and IV.");
        return false;
    }
    int updateSize = 0;
    if (EVP_CipherUpdate(m_keyedCtx, output, &updateSize, input, inputSize) != 1) {
        printError("Failed to process data.");
        return false;
    }
    int finalSize = 0;
    if (EVP_CipherFinal_ex(m_keyedCtx, output + updateSize, &finalSize) != 1) {
        printError("Failed to pad data.");
        return false;
    }
    buffer.resize((encrypt ? ivSize : 0) + updateSize + finalSize);
    *out = std::move(buffer);
    return true;
}

} // namespace qtaux_network_impl
