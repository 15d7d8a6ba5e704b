#include "AesCrypt.h"
#include "impl/AesCryptImpl.h"

#include "LogCapture.h"
#include "NetworkTestSupport.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/evp.h>

#include <climits>

namespace {

const QString InvalidKeySize = QStringLiteral("Invalid crypt key size.");
const QString InsufficientInput = QStringLiteral("Insufficient input data");

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    for (char& c : bytes) {
        c = char(QRandomGenerator::global()->bounded(256));
    }
    return bytes;
}

QStringList opensslCtrArgs(bool decrypt, const QByteArray& key, const QByteArray& iv)
{
    QStringList args = {QStringLiteral("enc"), QStringLiteral("-aes-256-ctr"),
                        QStringLiteral("-K"), QString::fromLatin1(key.toHex()),
                        QStringLiteral("-iv"), QString::fromLatin1(iv.toHex())};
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
    ASSERT_EQ(encrypted.size(), 16 + plain.size());
    EXPECT_EQ(aes.decrypt(encrypted, key), plain);

    const ToolResult theirDecryption =
        runOpenssl(opensslCtrArgs(true, key, encrypted.left(16)), encrypted.mid(16));
    ASSERT_EQ(theirDecryption.exitCode, 0) << theirDecryption.err.toStdString();
    EXPECT_EQ(theirDecryption.out, plain);

    const QByteArray iv = randomBytes(16);
    const ToolResult theirEncryption = runOpenssl(opensslCtrArgs(false, key, iv), plain);
    ASSERT_EQ(theirEncryption.exitCode, 0) << theirEncryption.err.toStdString();
    ASSERT_EQ(theirEncryption.out.size(), plain.size());
    EXPECT_EQ(aes.decrypt(iv + theirEncryption.out, key), plain);
}

INSTANTIATE_TEST_SUITE_P(Lengths, AesCryptLengthTest, testing::Values(1, 15, 16, 17, 33, 1000));

TEST(AesCryptTest, EveryEncryptionHasAFreshIv)
{
    const QByteArray plain = randomBytes(64);
    const QByteArray key = AesCrypt::generateKey();
    AesCrypt aes;
    const QByteArray first = aes.encrypt(plain, key);
    const QByteArray second = aes.encrypt(plain, key);
    EXPECT_NE(first.left(16), second.left(16));
    EXPECT_NE(first.mid(16), second.mid(16));
    EXPECT_EQ(aes.decrypt(second, key), plain);
}

TEST(AesCryptTest, KeysOfAnyOtherSizeAreRefused)
{
    AesCrypt aes;
    const QByteArray encrypted = aes.encrypt("payload", AesCrypt::generateKey());
    for (int size : {0, 16, 31, 33}) {
        SCOPED_TRACE(size);
        const QByteArray key = randomBytes(size);
        LogCapture log;
        EXPECT_TRUE(aes.encrypt("payload", key).isNull());
        EXPECT_TRUE(aes.decrypt(encrypted, key).isNull());
        EXPECT_EQ(log.texts(QtCriticalMsg), QStringList({InvalidKeySize, InvalidKeySize}));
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
        EXPECT_TRUE(aes.encrypt(QByteArray(""), key).isNull());
        EXPECT_TRUE(aes.decrypt(randomBytes(15), key).isNull());
        EXPECT_TRUE(aes.decrypt(QByteArray(), key).isNull());
        EXPECT_EQ(log.texts(QtCriticalMsg), QStringList(4, InsufficientInput));
    }
    {
        LogCapture log;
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
    static const char small[1] = {0};
    const QByteArray huge = QByteArray::fromRawData(small, qsizetype(INT_MAX) + 1);
    AesCrypt aes;
    LogCapture log;
    EXPECT_TRUE(aes.encrypt(huge, AesCrypt::generateKey()).isNull());
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList({QStringLiteral("Input data too large")}));
}

TEST(AesCryptTest, WrongKeyGivesGarbageOfTheRightLength)
{
    const QByteArray plain = randomBytes(40);
    AesCrypt aes;
    const QByteArray encrypted = aes.encrypt(plain, AesCrypt::generateKey());
    const QByteArray garbage = aes.decrypt(encrypted, AesCrypt::generateKey());
    EXPECT_EQ(garbage.size(), plain.size());
    EXPECT_NE(garbage, plain);
}

TEST(AesCryptTest, GeneratedKeysAreFreshAndFull)
{
    const QByteArray first = AesCrypt::generateKey();
    const QByteArray second = AesCrypt::generateKey();
    EXPECT_EQ(first.size(), 32);
    EXPECT_EQ(second.size(), 32);
    EXPECT_NE(first, second);
}

TEST(AesCryptTest, PaddingFlagChangesNothingForCounterMode)
{
    const QByteArray plain = randomBytes(21);
    const QByteArray key = AesCrypt::generateKey();
    for (bool enabled : {false, true}) {
        AesCrypt aes;
        EXPECT_TRUE(aes.setPaddingEnabled(enabled));
        const QByteArray encrypted = aes.encrypt(plain, key);
        EXPECT_EQ(encrypted.size(), 16 + plain.size());
        EXPECT_EQ(aes.decrypt(encrypted, key), plain);
    }
}

// The report names the newest queued error and leaves the queue empty, so a
// later report cannot show this reason again.
TEST(AesCryptTest, ErrorReportEmptiesOpensslsQueue)
{
    ERR_clear_error();
    ERR_raise(ERR_LIB_EVP, EVP_R_BAD_DECRYPT);
    const unsigned long code = ERR_peek_last_error();
    LogCapture log;
    qtaux_network_impl::AesCryptImpl::printError("Failed to process data.");
    EXPECT_EQ(ERR_peek_error(), 0UL);
    qtaux_network_impl::AesCryptImpl::printError("Failed to pad data.");
    EXPECT_EQ(log.texts(QtCriticalMsg),
              QStringList({QString::asprintf("Failed to process data.: bad decrypt (0x%08lx)", code),
                           QStringLiteral("Failed to pad data.:  (0x00000000)")}));
}

}
