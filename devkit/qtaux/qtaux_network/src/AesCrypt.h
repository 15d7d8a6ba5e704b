#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

namespace qtaux_network_impl {
class AesCryptImpl;
}

// AES-256 in counter mode over OpenSSL's EVP interface. The encrypted form is
// a fresh random 16-byte IV followed by the ciphertext, which has the length
// of the plaintext (no padding, no length field, no authentication tag).
//
// Failures log one critical line and return a null QByteArray. One instance
// holds one cipher context that every call with a key argument re-keys: use
// an instance from one thread at a time.
//
// For many short messages under one key (a datagram channel), setKey sets the
// key up once and the calls without a key argument reuse it: a key set-up
// costs more than encrypting a short message, so re-keying per message would
// double the cost. Their IVs come from a per-thread reserve of random bytes
// drawn in bulk, as one draw of 16 bytes from OpenSSL costs far more than the
// encryption itself.
class AesCrypt
{
public:
    AesCrypt();
    ~AesCrypt();
    AesCrypt(const AesCrypt&) = delete;
    AesCrypt& operator=(const AesCrypt&) = delete;

    // Encrypts `data` (at least one byte) under the 32-byte `key`: returns the
    // IV and the ciphertext, 16 + data.size() bytes; a null array on failure.
    QByteArray encrypt(const QByteArray& data, const QByteArray& key);

    // Decrypts the IV-prefixed form under the 32-byte `key`. A wrong key is
    // not detected: it yields garbage of the right length.
    //
    // Failure (bad key size, fewer than 16 bytes, OpenSSL error) returns a
    // null array (isNull() true). An input of exactly 16 bytes, an IV with no
    // ciphertext, succeeds with an empty array that is NOT null. Callers that
    // must tell the two apart test isNull(), never isEmpty().
    QByteArray decrypt(const QByteArray& data, const QByteArray& key);

    // 32 bytes from OpenSSL's secure random generator, or a null array on
    // failure. Thread-safe.
    static QByteArray generateKey();

    // Keeps `key` (32 bytes) for encrypt(data) and decrypt(data), set up
    // once. Any other size clears the kept key, logs "Invalid crypt key
    // size." and returns false; so does an empty key, without the line.
    bool setKey(const QByteArray& key);
    // Whether setKey kept a key.
    bool hasKey() const;
    // As encrypt(data, key) and decrypt(data, key) under the kept key, with
    // the same results and failure lines; without a kept key they fail with
    // "Invalid crypt key size.".
    QByteArray encrypt(const QByteArray& data);
    QByteArray decrypt(QByteArrayView data);

    // Makes every IV of encrypt(data) begin with `prefix` (at most 8 bytes;
    // the rest stays random), so that datagrams of ours sent back to us
    // under the same key can be told from the peer's, whose random IVs carry
    // it only by chance. An empty prefix switches it off. Longer than 8
    // bytes: false, nothing changes.
    bool setIvPrefix(QByteArrayView prefix);

    // Sets the context's padding flag; CTR mode pads nothing either way.
    // Returns false (with a critical line) when the context is unusable.
    bool setPaddingEnabled(bool enabled);

private:
    std::unique_ptr<qtaux_network_impl::AesCryptImpl> m_impl;
};
