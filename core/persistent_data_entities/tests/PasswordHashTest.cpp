// Stored password texts: what each form accepts, that salts differ, that
// old unsalted texts still open their account and become salted ones, and
// that damaged or hostile texts accept nothing and cost nothing.
#include "user/PasswordHash.h"

#include <gtest/gtest.h>

namespace {

// A cheap cost, so that the tests do not spend their time in scrypt.
const PasswordHash::Cost TestCost { 10, 8, 1 };

class PasswordHashTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = PasswordHash::defaultCost();
        PasswordHash::setDefaultCost(TestCost);
    }
    void TearDown() override { PasswordHash::setDefaultCost(m_saved); }

    PasswordHash::Cost m_saved;
};

const QString Password = QStringLiteral("Correct-horse-7");
// SHA-1 of "Correct-horse-7", from sha1sum.
const QString PasswordSha1Hex = QStringLiteral("5c104e9b38a70cba917a8eaf6ffb2de11f38a56b");

} // namespace

TEST_F(PasswordHashTest, ASaltedTextAcceptsThePasswordAndItsSha1FormButNotItself)
{
    ASSERT_EQ(PasswordHash::sha1Hex(Password), PasswordSha1Hex);
    const QString stored = PasswordHash::make(Password);
    ASSERT_TRUE(PasswordHash::isSalted(stored)) << stored.toStdString();
    EXPECT_FALSE(PasswordHash::isLegacy(stored));
    PasswordHash::Cost cost;
    ASSERT_TRUE(PasswordHash::readCost(stored, &cost));
    EXPECT_EQ(cost, TestCost);
    EXPECT_TRUE(stored.startsWith(QStringLiteral("$scrypt$ln=10,r=8,p=1$"))) << stored.toStdString();

    struct Case
    {
        const char* name;
        QString presented;
        bool accepted;
    };
    const Case cases[] = {
        { "password", Password, true },
        { "its SHA-1 form", PasswordSha1Hex, true },
        { "the SHA-1 form in capitals", PasswordSha1Hex.toUpper(), false },
        { "another password", QStringLiteral("Correct-horse-8"), false },
        { "the password in other case", Password.toLower(), false },
        { "empty", QString(), false },
        { "the stored text itself", stored, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PasswordHash::Verdict verdict = PasswordHash::verify(c.presented, stored);
        EXPECT_EQ(verdict.accepted, c.accepted);
        EXPECT_FALSE(verdict.shouldUpgrade);
        EXPECT_EQ(verdict.sha1Hex, c.accepted ? PasswordSha1Hex : QString());
    }

    // Equal passwords, different salts and digests.
    const QString again = PasswordHash::make(Password);
    EXPECT_NE(again, stored);
    EXPECT_NE(again.section(QLatin1Char('$'), 3, 3), stored.section(QLatin1Char('$'), 3, 3));
    EXPECT_TRUE(PasswordHash::verify(Password, again).accepted);
    // Made from the SHA-1 form alone, it accepts the password all the same.
    EXPECT_TRUE(PasswordHash::verify(Password, PasswordHash::makeFromSha1Hex(PasswordSha1Hex)).accepted);
    EXPECT_TRUE(PasswordHash::makeFromSha1Hex(Password).isEmpty());
}

TEST_F(PasswordHashTest, AnOldUnsaltedTextStillSignsInAndAsksToBeReplaced)
{
    for (const QString& presented : { Password, PasswordSha1Hex }) {
        const PasswordHash::Verdict verdict = PasswordHash::verify(presented, PasswordSha1Hex);
        EXPECT_TRUE(verdict.accepted) << presented.toStdString();
        EXPECT_TRUE(verdict.shouldUpgrade);
        EXPECT_EQ(verdict.sha1Hex, PasswordSha1Hex);
    }
    const PasswordHash::Verdict wrong = PasswordHash::verify(QStringLiteral("wrong"), PasswordSha1Hex);
    EXPECT_FALSE(wrong.accepted);
    EXPECT_FALSE(wrong.shouldUpgrade);

    // The replacement, made from what the check gave, opens the account
    // and asks for nothing more.
    const QString replaced
        = PasswordHash::makeFromSha1Hex(PasswordHash::verify(Password, PasswordSha1Hex).sha1Hex);
    const PasswordHash::Verdict after = PasswordHash::verify(Password, replaced);
    EXPECT_TRUE(after.accepted);
    EXPECT_FALSE(after.shouldUpgrade);

    // A text made at a lower cost than the present default is replaced too.
    PasswordHash::setDefaultCost({ 9, 8, 1 });
    const QString cheaper = PasswordHash::make(Password);
    PasswordHash::setDefaultCost(TestCost);
    EXPECT_TRUE(PasswordHash::verify(Password, cheaper).shouldUpgrade);
}

TEST_F(PasswordHashTest, DamagedOrHostileTextsAcceptNothingAndCostNothing)
{
    const QString good = PasswordHash::make(Password);
    const QString salt = good.section(QLatin1Char('$'), 3, 3);
    const QString digest = good.section(QLatin1Char('$'), 4, 4);
    const auto text = [&](const QString& parameters, const QString& s, const QString& d) {
        return QStringLiteral("$scrypt$") + parameters + QLatin1Char('$') + s + QLatin1Char('$') + d;
    };
    const QString cases[] = {
        QString(),
        QStringLiteral("not a hash"),
        PasswordSha1Hex.toUpper(),
        PasswordSha1Hex.left(39),
        text(QStringLiteral("ln=30,r=8,p=1"), salt, digest),
        text(QStringLiteral("ln=20,r=32,p=1"), salt, digest),
        text(QStringLiteral("ln=10,r=8,p=99"), salt, digest),
        text(QStringLiteral("ln=10,r=0,p=1"), salt, digest),
        text(QStringLiteral("ln=-1,r=8,p=1"), salt, digest),
        text(QStringLiteral("ln=10,r=8"), salt, digest),
        text(QStringLiteral("r=8,ln=10,p=1"), salt, digest),
        text(QStringLiteral("ln=10,r=8,p=1"), salt.left(10), digest),
        text(QStringLiteral("ln=10,r=8,p=1"), salt, digest + QStringLiteral("AA")),
        text(QStringLiteral("ln=10,r=8,p=1"), salt, digest.left(digest.size() - 1) + QLatin1Char('*')),
        text(QStringLiteral("ln=10,r=8,p=1"), salt, digest) + QStringLiteral("$"),
        QStringLiteral("$pbkdf2$ln=10,r=8,p=1$") + salt + QLatin1Char('$') + digest,
        PasswordHash::unusable(),
    };
    for (const QString& stored : cases) {
        SCOPED_TRACE(stored.toStdString());
        EXPECT_FALSE(PasswordHash::verify(Password, stored).accepted);
        EXPECT_FALSE(PasswordHash::verify(QString(), stored).accepted);
        EXPECT_FALSE(PasswordHash::verify(stored, stored).accepted);
    }
    // Damaged texts, and those asking for more than a check may spend, are
    // not taken for salted ones, so no check runs scrypt for them; the
    // unusable text is one.
    for (int i = 0; i + 1 < int(std::size(cases)); ++i)
        EXPECT_FALSE(PasswordHash::isSalted(cases[i])) << cases[i].toStdString();
    EXPECT_TRUE(PasswordHash::isSalted(PasswordHash::unusable()));
    EXPECT_NE(PasswordHash::unusable(), PasswordHash::unusable());
}

// The whole digest decides: a stored text whose digest differs from the
// password's in a single byte, wherever it is, refuses the password.
TEST_F(PasswordHashTest, ADigestDifferingInOneByteRefusesThePassword)
{
    const QString good = PasswordHash::make(Password);
    ASSERT_TRUE(PasswordHash::verify(Password, good).accepted);
    const QString head = good.section(QLatin1Char('$'), 0, 3) + QLatin1Char('$');
    const auto base64 = QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals;
    const QByteArray digest = QByteArray::fromBase64(good.section(QLatin1Char('$'), 4, 4).toLatin1(), base64);
    ASSERT_EQ(digest.size(), 32);
    struct Case
    {
        const char* name;
        qsizetype byte;
    };
    const Case cases[] = {
        { "first byte", 0 },
        { "last of the first half", 15 },
        { "first of the second half", 16 },
        { "last byte", 31 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray changed = digest;
        changed[c.byte] = char(changed.at(c.byte) ^ 0x01);
        const QString stored = head + QString::fromLatin1(changed.toBase64(base64));
        ASSERT_TRUE(PasswordHash::isSalted(stored)) << stored.toStdString();
        EXPECT_FALSE(PasswordHash::verify(Password, stored).accepted);
        EXPECT_FALSE(PasswordHash::verify(PasswordSha1Hex, stored).accepted);
    }
}
