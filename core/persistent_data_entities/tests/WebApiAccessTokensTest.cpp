#include "access_tokens/WebApiAccessTokens.h"

#include "EntityTestSupport.h"
#include "LogCapture.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace {

// Token {7, -1, AA BB} and the set holding only it, written out by hand.
const char* kTokenBytes = "08 07 00 00 00 00 00 00 00  08 FF FF FF FF FF FF FF FF  18 02 00 00 00 AA BB";
const char* kSetBytes
    = "18 19 00 00 00  08 07 00 00 00 00 00 00 00  08 FF FF FF FF FF FF FF FF  18 02 00 00 00 AA BB";

QByteArray tokenSha1(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

TEST(WebApiAccessTokenTest, ByteForm)
{
    const WebApiAccessToken token(7, -1, QByteArray::fromHex("AABB"));
    EXPECT_EQ(token.toByteArray(), QByteArray::fromHex(kTokenBytes));
    EXPECT_EQ(WebApiAccessToken::fromByteArray(QByteArray::fromHex(kTokenBytes)), token);
    EXPECT_TRUE(WebApiAccessToken().toByteArray().isEmpty());

    LogCapture log;
    // A fourth item is ignored.
    const WebApiAccessToken withExtra
        = WebApiAccessToken::fromByteArray(QByteArray::fromHex(kTokenBytes) + QByteArray::fromHex("01 01"));
    EXPECT_EQ(withExtra, token);
    EXPECT_TRUE(log.texts().isEmpty());

    struct Case
    {
        const char* what;
        QByteArray bytes;
    };
    const QList<Case> bad = {
        { "two items", QByteArray::fromHex("08 07 00 00 00 00 00 00 00  08 FF FF FF FF FF FF FF FF") },
        { "empty", QByteArray() },
        { "not an ArgList", QByteArray::fromHex("08 07") },
        { "user id as Int32",
            QByteArray::fromHex("06 07 00 00 00  08 FF FF FF FF FF FF FF FF  18 00 00 00 00") },
    };
    for (const Case& c : bad) {
        log.clear();
        EXPECT_TRUE(WebApiAccessToken::fromByteArray(c.bytes).isNull()) << c.what;
        EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { "Wrong args" }) << c.what;
    }
}

TEST(WebApiAccessTokensTest, ByteFormAndReading)
{
    WebApiAccessTokens tokens;
    tokens.insert(WebApiAccessToken(7, -1, QByteArray::fromHex("AABB")));
    EXPECT_EQ(tokens.toByteArray(), QByteArray::fromHex(kSetBytes));

    LogCapture log;
    WebApiAccessTokens read;
    EXPECT_TRUE(WebApiAccessTokens::fromByteArray(QByteArray::fromHex(kSetBytes), &read));
    EXPECT_EQ(read, tokens);
    // The index is rebuilt from the blob.
    EXPECT_EQ(read.findUserIdByTokenHash(QByteArray::fromHex("AABB")), 7);

    EXPECT_TRUE(WebApiAccessTokens::fromByteArray(QByteArray(), &read));
    EXPECT_TRUE(read.isEmpty());
    EXPECT_EQ(read.findUserIdByTokenHash(QByteArray::fromHex("AABB")), -1);
    EXPECT_TRUE(WebApiAccessTokens().toByteArray().isEmpty());
    EXPECT_TRUE(log.texts().isEmpty());
}

TEST(WebApiAccessTokensTest, FailedReadsLeaveTheTargetAlone)
{
    const QByteArray goodItem = QByteArray::fromHex(kSetBytes);
    struct Case
    {
        const char* what;
        QByteArray bytes;
    };
    const QList<Case> cases = {
        { "second item is an Int32", goodItem + QByteArray::fromHex("06 01 00 00 00") },
        { "not an ArgList", QByteArray::fromHex("18 05 00 00 00 AA") },
    };
    for (const Case& c : cases) {
        WebApiAccessTokens target;
        target.insert(WebApiAccessToken(1, -1, QByteArray::fromHex("01")));
        const WebApiAccessTokens before = target;
        LogCapture log;
        EXPECT_FALSE(WebApiAccessTokens::fromByteArray(c.bytes, &target)) << c.what;
        EXPECT_EQ(target, before) << c.what;
        EXPECT_EQ(target.findUserIdByTokenHash(QByteArray::fromHex("01")), 1) << c.what;
        EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { "Wrong args" }) << c.what;
        EXPECT_TRUE(WebApiAccessTokens::fromByteArray(c.bytes).isEmpty()) << c.what;
    }
}

TEST(WebApiAccessTokensTest, ItemThatIsNoTokenIsSkipped)
{
    // A byte-array item holding a one-item list, then a good token.
    const QByteArray bytes = QByteArray::fromHex("18 02 00 00 00 01 01") + QByteArray::fromHex(kSetBytes);
    LogCapture log;
    WebApiAccessTokens read;
    EXPECT_TRUE(WebApiAccessTokens::fromByteArray(bytes, &read));
    EXPECT_EQ(read.size(), 1);
    EXPECT_EQ(read.findUserIdByTokenHash(QByteArray::fromHex("AABB")), 7);
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { "Wrong args" });
}

TEST(WebApiAccessTokensTest, InsertReplacesAndKeepsTheIndexInLine)
{
    const QByteArray first = tokenSha1("first");
    const QByteArray second = tokenSha1("second");
    const QByteArray third = tokenSha1("third");

    WebApiAccessTokens tokens;
    tokens.insert(WebApiAccessToken(1, -1, first));
    tokens.insert(WebApiAccessToken(1, -1, second));
    EXPECT_EQ(tokens.size(), 1);
    EXPECT_EQ(tokens.findUserIdByTokenHash(first), -1);
    EXPECT_EQ(tokens.findUserIdByTokenHash(second), 1);

    // User 2 takes over the hash of user 1; when user 1 then renews, the hash
    // must keep leading to user 2.
    tokens.insert(WebApiAccessToken(2, -1, second));
    EXPECT_EQ(tokens.findUserIdByTokenHash(second), 2);
    tokens.insert(WebApiAccessToken(1, -1, third));
    EXPECT_EQ(tokens.findUserIdByTokenHash(second), 2);
    EXPECT_EQ(tokens.findUserIdByTokenHash(third), 1);

    // Re-inserting the same token keeps it findable.
    tokens.insert(WebApiAccessToken(1, -1, third));
    EXPECT_EQ(tokens.findUserIdByTokenHash(third), 1);

    EXPECT_EQ(tokens.findUserIdByTokenHash(QByteArray()), -1);
    EXPECT_EQ(WebApiAccessTokens().findUserIdByTokenHash(first), -1);
}

TEST(WebApiAccessTokensTest, EmptyHashNeverMatches)
{
    WebApiAccessTokens tokens;
    tokens.insert(WebApiAccessToken(3, -1, QByteArray()));
    EXPECT_EQ(tokens.size(), 1);
    EXPECT_EQ(tokens.findUserIdByTokenHash(QByteArray()), -1);
    EXPECT_EQ(tokens.findUserIdByTokenHash(QByteArray("")), -1);
}

TEST(WebApiAccessTokensTest, NullTokenIsRefused)
{
    WebApiAccessTokens tokens;
    tokens.insert(WebApiAccessToken(1, -1, QByteArray::fromHex("01")));
    LogCapture log;
    tokens.insert(WebApiAccessToken());
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { "token.isNull()" });
    EXPECT_EQ(tokens.size(), 1);
    EXPECT_EQ(tokens.findUserIdByTokenHash(QByteArray::fromHex("01")), 1);
}

TEST(WebApiAccessTokensTest, WritesInAscendingUserIdAndPrintsOnlyTheCount)
{
    WebApiAccessTokens reversed;
    reversed.insert(WebApiAccessToken(9, -1, QByteArray::fromHex("09")));
    reversed.insert(WebApiAccessToken(2, 5, QByteArray::fromHex("02")));
    WebApiAccessTokens ordered;
    ordered.insert(WebApiAccessToken(2, 5, QByteArray::fromHex("02")));
    ordered.insert(WebApiAccessToken(9, -1, QByteArray::fromHex("09")));
    EXPECT_EQ(reversed.toByteArray(), ordered.toByteArray());
    EXPECT_EQ(reversed.toByteArray(),
        QByteArray::fromHex("18 18 00 00 00  08 02 00 00 00 00 00 00 00  08 05 00 00 00 00 00 00 00"
                            "  18 01 00 00 00 02"
                            "18 18 00 00 00  08 09 00 00 00 00 00 00 00  08 FF FF FF FF FF FF FF FF"
                            "  18 01 00 00 00 09"));
    EXPECT_EQ(reversed.toString(), "WebApiAccessTokens[m_userIdToTokenMap.size()=2]");
    EXPECT_EQ(WebApiAccessTokens().toString(), "WebApiAccessTokens[m_userIdToTokenMap.size()=0]");
}

} // namespace
