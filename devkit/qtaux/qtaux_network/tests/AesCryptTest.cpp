/*
 * Tests the AES-256-CTR contracts of AesCrypt: a message is a 16-byte IV followed by ciphertext
 * exactly as long as the plaintext. The openssl command-line tool, run through runOpenssl, must
 * read what AesCrypt writes, and the other way round. Failures are checked as null arrays together
 * with the exact critical lines that a LogCapture records while it lives. Both ways of giving the
 * key are covered: named per call, and kept through setKey, where IVs must never repeat and an
 * optional prefix leads each IV.
 */
#include "AesCrypt.h"
#include "impl/AesCryptImpl.h"

#include "LogCapture.h"
#include "NetworkTestSupport.h"

#include <QRandomGenerator>
#include <QSet>

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/evp.h>

#include <climits>
#include <thread>

namespace {

// Whole critical lines are compared, so any change to these texts fails the tests that use them.
const QString InvalidKeySize = QStringLiteral("Invalid crypt key size.");
const QString InsufficientInput = QStringLiteral("Insufficient input data");

QByteArray randomBytes(int count)
{
    // Qt::Uninitialized costs nothing here because the loop overwrites every byte; bounded(256)
    // yields 0 to 255, so every byte value can occur.
    QByteArray bytes(count, Qt::Uninitialized);
    for (char& c : bytes) {
        c = char(QRandomGenerator::global()->bounded(256));
    }
    return bytes;
}

QStringList opensslCtrArgs(bool decrypt, const QByteArray& key, const QByteArray& iv)
{
    // Raw-key mode of the enc tool: -K and -iv take hex, so a 32-byte key becomes 64 hex digits
    // and a 16-byte IV 32, and no salt or password derivation takes part; -d switches to
    // decryption.
    QStringList args = { QStringLiteral("enc"), QStringLiteral("-aes-256-ctr"), QStringLiteral("-K"),
        QString::fromLatin1(key.toHex()), QStringLiteral("-iv"), QString::fromLatin1(iv.toHex()) };
    if (decrypt) {
        args << QStringLiteral("-d");
    }
    return args;
}

// Lengths around the 16-byte counter block and across many blocks.
class AesCryptLengthTest : public testing::TestWithParam<int>
{
};

TEST_P(AesCryptLengthTest, InteroperatesWithOpensslBothWays)
{
    const QByteArray plain = randomBytes(GetParam());
    const QByteArray key = AesCrypt::generateKey();
    AesCrypt aes;

    const QByteArray encrypted = aes.encrypt(plain, key);
    // Counter mode adds no padding: 17 plaintext bytes give 16 + 17 = 33.
    ASSERT_EQ(encrypted.size(), 16 + plain.size());
    EXPECT_EQ(aes.decrypt(encrypted, key), plain);

    // The first 16 bytes are the IV and go to -iv; the tool gets only the ciphertext after them.
    const ToolResult theirDecryption
        = runOpenssl(opensslCtrArgs(true, key, encrypted.left(16)), encrypted.mid(16));
    ASSERT_EQ(theirDecryption.exitCode, 0) << theirDecryption.err.toStdString();
    EXPECT_EQ(theirDecryption.out, plain);

    const QByteArray iv = randomBytes(16);
    const ToolResult theirEncryption = runOpenssl(opensslCtrArgs(false, key, iv), plain);
    ASSERT_EQ(theirEncryption.exitCode, 0) << theirEncryption.err.toStdString();
    ASSERT_EQ(theirEncryption.out.size(), plain.size());
    // Putting the tool's IV in front rebuilds the layout that decrypt expects.
    EXPECT_EQ(aes.decrypt(iv + theirEncryption.out, key), plain);

    // The kept key gives the same cipher text as the key named per call, in
    // both directions and after the other context was re-keyed in between.
    AesCrypt keyed;
    ASSERT_TRUE(keyed.setKey(key));
    EXPECT_EQ(keyed.decrypt(iv + theirEncryption.out), plain);
    EXPECT_EQ(keyed.decrypt(encrypted), plain);
    const QByteArray keyedEncrypted = keyed.encrypt(plain);
    ASSERT_EQ(keyedEncrypted.size(), 16 + plain.size());
    EXPECT_EQ(aes.decrypt(keyedEncrypted, key), plain);
    const QByteArray otherKey = AesCrypt::generateKey();
    // Naming another key re-keys only the per-call context; the next check shows that the kept-key
    // context still holds the first key.
    EXPECT_EQ(keyed.decrypt(keyed.encrypt(plain, otherKey), otherKey), plain);
    EXPECT_EQ(keyed.decrypt(keyedEncrypted), plain);
}

// 1 and 15 stay inside one block, 16 fills it exactly, 17 and 33 spill into a further block, and
// 1000 is 62 full blocks plus 8 bytes.
INSTANTIATE_TEST_SUITE_P(Lengths, AesCryptLengthTest, testing::Values(1, 15, 16, 17, 33, 1000));

TEST(AesCryptTest, EveryEncryptionHasAFreshIv)
{
    const QByteArray plain = randomBytes(64);
    const QByteArray key = AesCrypt::generateKey();
    AesCrypt aes;
    const QByteArray first = aes.encrypt(plain, key);
    const QByteArray second = aes.encrypt(plain, key);
    // Same key and plaintext: only a fresh IV makes both halves differ, since a different IV gives
    // a different keystream.
    EXPECT_NE(first.left(16), second.left(16));
    EXPECT_NE(first.mid(16), second.mid(16));
    EXPECT_EQ(aes.decrypt(second, key), plain);
}

TEST(AesCryptTest, KeysOfAnyOtherSizeAreRefused)
{
    AesCrypt aes;
    const QByteArray encrypted = aes.encrypt("payload", AesCrypt::generateKey());
    // 16 would suit AES-128, and 31 and 33 are one byte off the 32 that AES-256 needs; each size
    // must be refused both ways, with one critical line per call.
    for (int size : { 0, 16, 31, 33 }) {
        SCOPED_TRACE(size);
        const QByteArray key = randomBytes(size);
        // A capture per size keeps each iteration's count at exactly two lines.
        LogCapture log;
        EXPECT_TRUE(aes.encrypt("payload", key).isNull());
        EXPECT_TRUE(aes.decrypt(encrypted, key).isNull());
        EXPECT_EQ(log.texts(QtCriticalMsg), QStringList({ InvalidKeySize, InvalidKeySize }));
    }
}

// A failure is a null array; an IV with no ciphertext is a successful, empty
// and non-null plaintext. The two must never look alike to a caller.
TEST(AesCryptTest, ShortInputsFailButAnIvAloneDecryptsToEmpty)
{
    const QByteArray key = AesCrypt::generateKey();
    AesCrypt aes;
    {
        LogCapture log;
        EXPECT_TRUE(aes.encrypt(QByteArray(), key).isNull());
        // Empty input is refused as well as null input, so no encryption ever produces a bare IV.
        EXPECT_TRUE(aes.encrypt(QByteArray(""), key).isNull());
        // Fifteen bytes cannot even hold the IV.
        EXPECT_TRUE(aes.decrypt(randomBytes(15), key).isNull());
        EXPECT_TRUE(aes.decrypt(QByteArray(), key).isNull());
        EXPECT_EQ(log.texts(QtCriticalMsg), QStringList(4, InsufficientInput));
    }
    {
        LogCapture log;
        // Exactly 16 bytes is an IV with no ciphertext.
        const QByteArray ivOnly = aes.decrypt(randomBytes(16), key);
        EXPECT_FALSE(ivOnly.isNull());
        EXPECT_TRUE(ivOnly.isEmpty());
        EXPECT_TRUE(log.texts().isEmpty());
    }
    // 15 bytes are plenty to encrypt: only decryption needs the IV.
    EXPECT_EQ(aes.encrypt(randomBytes(15), key).size(), 31);
}

TEST(AesCryptTest, InputBeyondOpensslsIntRangeIsRefusedUntouched)
{
    // The bytes behind this array are never read: the size check comes first.
    static const char small[1] = { 0 };
    // INT_MAX + 1 is the first size that OpenSSL's int length parameters cannot carry; fromRawData
    // gives an array of that size over one byte without allocating it.
    const QByteArray huge = QByteArray::fromRawData(small, qsizetype(INT_MAX) + 1);
    AesCrypt aes;
    LogCapture log;
    EXPECT_TRUE(aes.encrypt(huge, AesCrypt::generateKey()).isNull());
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList({ QStringLiteral("Input data too large") }));
}

TEST(AesCryptTest, WrongKeyGivesGarbageOfTheRightLength)
{
    const QByteArray plain = randomBytes(40);
    AesCrypt aes;
    const QByteArray encrypted = aes.encrypt(plain, AesCrypt::generateKey());
    // CTR carries no integrity check, so a wrong key does not fail: it gives garbage of the
    // plaintext's length.
    const QByteArray garbage = aes.decrypt(encrypted, AesCrypt::generateKey());
    EXPECT_EQ(garbage.size(), plain.size());
    EXPECT_NE(garbage, plain);
}

TEST(AesCryptTest, GeneratedKeysAreFreshAndFull)
{
    const QByteArray first = AesCrypt::generateKey();
    const QByteArray second = AesCrypt::generateKey();
    // 32 bytes is the full 256-bit AES key.
    EXPECT_EQ(first.size(), 32);
    EXPECT_EQ(second.size(), 32);
    EXPECT_NE(first, second);
}

TEST(AesCryptTest, PaddingFlagChangesNothingForCounterMode)
{
    const QByteArray plain = randomBytes(21);
    const QByteArray key = AesCrypt::generateKey();
    for (bool enabled : { false, true }) {
        AesCrypt aes;
        EXPECT_TRUE(aes.setPaddingEnabled(enabled));
        const QByteArray encrypted = aes.encrypt(plain, key);
        // CTR is a stream mode, so with padding on or off, 21 bytes give 16 + 21 = 37, and the
        // setter still reports success.
        EXPECT_EQ(encrypted.size(), 16 + plain.size());
        EXPECT_EQ(aes.decrypt(encrypted, key), plain);
    }
}

// The report names the newest queued error and leaves the queue empty, so a
// later report cannot show this reason again.
TEST(AesCryptTest, ErrorReportEmptiesOpensslsQueue)
{
    // Starting from an empty queue makes the code peeked next the one raised here.
    ERR_clear_error();
    ERR_raise(ERR_LIB_EVP, EVP_R_BAD_DECRYPT);
    const unsigned long code = ERR_peek_last_error();
    LogCapture log;
    qtaux_network_impl::AesCryptImpl::printError("Failed to process data.");
    EXPECT_EQ(ERR_peek_error(), 0UL);
    qtaux_network_impl::AesCryptImpl::printError("Failed to pad data.");
    // %08lx prints eight hex digits; the second report finds the queue empty, so its reason is
    // empty and its code zero.
    EXPECT_EQ(log.texts(QtCriticalMsg),
        QStringList({ QString::asprintf("Failed to process data.: bad decrypt (0x%08lx)", code),
            QStringLiteral("Failed to pad data.:  (0x00000000)") }));
}

// The kept key: refused sizes clear it, a new key replaces it, and without
// one both directions fail with the key-size line.
TEST(AesCryptTest, KeptKeyIsReplacedOrClearedAndItsAbsenceFails)
{
    const QByteArray plain = randomBytes(40);
    const QByteArray first = AesCrypt::generateKey();
    const QByteArray second = AesCrypt::generateKey();
    AesCrypt aes;
    {
        LogCapture log;
        EXPECT_FALSE(aes.hasKey());
        EXPECT_TRUE(aes.encrypt(plain).isNull());
        // The named-key encryption succeeds, so the two critical lines come from the kept-key
        // encrypt and decrypt that have no key.
        EXPECT_TRUE(aes.decrypt(aes.encrypt(plain, first)).isNull());
        EXPECT_EQ(log.texts(QtCriticalMsg), QStringList(2, InvalidKeySize));
    }
    ASSERT_TRUE(aes.setKey(first));
    const QByteArray underFirst = aes.encrypt(plain);
    ASSERT_TRUE(aes.setKey(second));
    // Once the key is replaced, data sealed under the first key decrypts to garbage rather than
    // failing.
    EXPECT_NE(aes.decrypt(underFirst), plain);
    EXPECT_EQ(aes.decrypt(aes.encrypt(plain)), plain);
    // Kept-key output is readable by the named-key path given the same key.
    EXPECT_EQ(aes.decrypt(aes.encrypt(plain), second), plain);
    {
        LogCapture log;
        // A refused size clears the kept key instead of leaving the previous one in place.
        EXPECT_FALSE(aes.setKey(randomBytes(31)));
        EXPECT_FALSE(aes.hasKey());
        EXPECT_TRUE(aes.encrypt(plain).isNull());
        EXPECT_TRUE(aes.setKey(first));
        EXPECT_FALSE(aes.setKey(QByteArray()));
        EXPECT_FALSE(aes.hasKey());
        EXPECT_EQ(log.texts(QtCriticalMsg), QStringList(2, InvalidKeySize));
    }
    {
        ASSERT_TRUE(aes.setKey(first));
        LogCapture log;
        // The kept-key path needs the 16-byte IV to decrypt and refuses empty input to encrypt,
        // like the named-key path; the 16 bytes alone give an empty, non-null result.
        EXPECT_TRUE(aes.decrypt(randomBytes(15)).isNull());
        EXPECT_TRUE(aes.encrypt(QByteArray()).isNull());
        const QByteArray ivOnly = aes.decrypt(randomBytes(16));
        EXPECT_FALSE(ivOnly.isNull());
        EXPECT_TRUE(ivOnly.isEmpty());
        EXPECT_EQ(log.texts(QtCriticalMsg), QStringList(2, InsufficientInput));
    }
}

// IVs come from a reserve drawn in bulk: none may repeat, within one
// reserve, across its refills, across instances and across threads.
TEST(AesCryptTest, KeptKeyIvsNeverRepeat)
{
    const QByteArray key = AesCrypt::generateKey();
    const QByteArray plain = randomBytes(8);
    QSet<QByteArray> ivs;
    auto collect = [&](AesCrypt& aes, QList<QByteArray>* out) {
        // Three instances of 700 each must yield 2100 distinct IVs.
        for (int i = 0; i < 700; ++i)
            out->append(aes.encrypt(plain).left(16));
    };
    AesCrypt a;
    AesCrypt b;
    ASSERT_TRUE(a.setKey(key));
    ASSERT_TRUE(b.setKey(key));
    QList<QByteArray> here;
    collect(a, &here);
    collect(b, &here);
    QList<QByteArray> there;
    // The third instance runs on its own thread, so IVs drawn there are compared with those drawn
    // here; checking its count first catches a setKey that failed in the thread.
    std::thread other([&] {
        AesCrypt c;
        if (c.setKey(key))
            collect(c, &there);
    });
    other.join();
    ASSERT_EQ(there.size(), 700);
    for (const QByteArray& iv : here + there)
        ivs.insert(iv);
    EXPECT_EQ(ivs.size(), 2100);
}

// A prefix leads every IV of the kept-key encryption, the rest stays
// random, and decryption (ours and OpenSSL's) is untouched; a prefix longer
// than 8 bytes is refused and the previous one kept; an empty one ends it.
TEST(AesCryptTest, IvPrefixLeadsEveryKeptKeyIv)
{
    const QByteArray key = AesCrypt::generateKey();
    const QByteArray plain = randomBytes(50);
    // A 4-byte prefix leaves 12 random bytes in each IV.
    const QByteArray prefix = QByteArray::fromHex("a1b2c3d4");
    AesCrypt aes;
    ASSERT_TRUE(aes.setKey(key));
    ASSERT_TRUE(aes.setIvPrefix(prefix));
    QSet<QByteArray> rests;
    for (int i = 0; i < 400; ++i) {
        const QByteArray encrypted = aes.encrypt(plain);
        ASSERT_EQ(encrypted.left(4), prefix);
        // Bytes 4 to 15 are the random rest; 400 distinct rests show the prefix fixes none of
        // them.
        rests.insert(encrypted.mid(4, 12));
        ASSERT_EQ(aes.decrypt(encrypted), plain);
    }
    EXPECT_EQ(rests.size(), 400);
    const QByteArray encrypted = aes.encrypt(plain);
    // The tool gets the whole 16-byte IV, prefix included, so the prefix needs nothing on the
    // decrypting side.
    const ToolResult theirs = runOpenssl(opensslCtrArgs(true, key, encrypted.left(16)), encrypted.mid(16));
    ASSERT_EQ(theirs.exitCode, 0) << theirs.err.toStdString();
    EXPECT_EQ(theirs.out, plain);

    // Nine bytes exceed the 8-byte limit; the refusal keeps the earlier prefix, as the next check
    // shows.
    EXPECT_FALSE(aes.setIvPrefix(randomBytes(9)));
    EXPECT_EQ(aes.encrypt(plain).left(4), prefix);
    // The encryption that names its key is not affected.
    int prefixed = 0;
    // A random IV starts with these 4 bytes with a chance of 1 in 2^32, so eight tries should find
    // none.
    for (int i = 0; i < 8; ++i)
        prefixed += aes.encrypt(plain, key).startsWith(prefix) ? 1 : 0;
    EXPECT_EQ(prefixed, 0);
    // An empty view removes the prefix, and the following IVs are fully random again.
    ASSERT_TRUE(aes.setIvPrefix(QByteArrayView()));
    prefixed = 0;
    for (int i = 0; i < 8; ++i)
        prefixed += aes.encrypt(plain).startsWith(prefix) ? 1 : 0;
    EXPECT_EQ(prefixed, 0);
}

} // namespace
