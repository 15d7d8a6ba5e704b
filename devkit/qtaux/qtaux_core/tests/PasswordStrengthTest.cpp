/*
 * Tests PasswordStrength's entropy estimate, its grading of passwords into levels, and the
 * number-to-level mapping. Each case is checked against both entropy() and fromPassword(). The
 * expected bits follow one rule: the password is measured in units after runs of one repeated
 * character are collapsed. That unit count is multiplied by log2 of a pool built from the
 * character classes present. fromPassword() must then land on the listed level. fromInt() gives
 * each number 0 to 5 a name, a colour and a display name, and logs nothing. Any other number falls
 * back to Unacceptable and logs a critical message.
 */
#include "input_validators/PasswordStrength.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Expected bits for passwords that have units but an empty pool: log2(0) is minus infinity, and a
// positive length keeps it so.
constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();

// A password of n units without adjacent repeats cycling through the given
// characters.
QString cycle(const QString& characters, int n)
{
    // Requires a non-empty characters, since the index is taken modulo its size.
    QString text;
    for (int i = 0; i < n; ++i) {
        // Consecutive indexes pick consecutive characters, so with distinct characters no two
        // neighbours match and no run collapses; with allClasses, unit 15 '(' is followed by unit
        // 0 'a'.
        text.append(characters[i % characters.size()]);
    }
    return text;
}

// The level boundaries show in the numbers: 15 and 29.77 bits are VeryWeak and 30 is Weak.
// 8*log2(62) ≈ 47.6 is Reasonable, 11*log2(94) ≈ 72.1 is Strong and 23*log2(26) ≈ 108.1 is
// VeryStrong.
TEST(PasswordStrengthTest, EntropyAndLevel)
{
    struct Case
    {
        const char* label;
        QString password;
        double bits;
        PasswordStrength::Value level;
    };
    // Holds small letters, capitals, digits and symbols, so the pool is 94. The characters are 16
    // distinct ones, so cycle() never builds a run.
    const QString allClasses = "aB3$cD4%eF5&gH6(";
    const Case cases[] = {
        { "empty: pool 0 and length 0", "", 0.0, PasswordStrength::VeryWeak },
        { "blanks only: pool 0", "    ", kMinusInfinity, PasswordStrength::VeryWeak },
        { "non-ASCII only: pool 0", QString::fromUtf8("\xc3\xa9\xc3\xa8"), kMinusInfinity,
            PasswordStrength::VeryWeak },
        { "runs collapse", "aaaa", std::log2(26.0), PasswordStrength::VeryWeak },
        { "three small letters", "abc", 3 * std::log2(26.0), PasswordStrength::VeryWeak },
        { "case is not collapsed", "AaAa", 4 * std::log2(52.0), PasswordStrength::VeryWeak },
        { "exactly 15 bits", "!#$", 15.0, PasswordStrength::VeryWeak },
        { "29.77 bits", "aB3cD", 5 * std::log2(62.0), PasswordStrength::VeryWeak },
        { "exactly 30 bits", "!#$%&'", 30.0, PasswordStrength::Weak },
        { "runs inside", "aaabaaa", 3 * std::log2(26.0), PasswordStrength::VeryWeak },
        { "pool 62, eight units", "Abccdefg1", 8 * std::log2(62.0), PasswordStrength::Reasonable },
        { "all four classes", "aB3$cD4%eF5", 11 * std::log2(94.0), PasswordStrength::Strong },
        { "23 small units", "abcdefghijkllmnopqrrstuvw", 23 * std::log2(26.0), PasswordStrength::VeryStrong },
        { "blank adds length only", "a b", 3 * std::log2(26.0), PasswordStrength::VeryWeak },
        // 94^200 does not fit a double; the estimate stays finite and the
        // grade is the top one, not the bottom.
        { "200 units", cycle(allClasses, 200), 200 * std::log2(94.0), PasswordStrength::VeryStrong },
        { "100000 units", cycle(allClasses, 100000), 100000 * std::log2(94.0), PasswordStrength::VeryStrong },
        { "long blanks", QString(100000, ' '), kMinusInfinity, PasswordStrength::VeryWeak },
    };
    // Worked unit counts: "aaabaaa" collapses to a, b, a, giving 3*log2(26).
    // "abcdefghijkllmnopqrrstuvw" has 25 characters and two doubled letters, giving 23 units.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const double bits = PasswordStrength::entropy(c.password);
        // Infinite expectations need an exact match; a tolerance scaled by an infinite value would
        // accept anything.
        if (std::isinf(c.bits)) {
            EXPECT_EQ(bits, c.bits);
        } else {
            // The tolerance grows with the value: for 100000*log2(94) ≈ 655,500 bits it is about
            // 6.6e-4. Small values keep an absolute 1e-9.
            EXPECT_NEAR(bits, c.bits, 1e-9 * std::max(1.0, c.bits));
        }
        EXPECT_EQ(PasswordStrength::fromPassword(c.password).value(), c.level);
    }
}

// Covers every level from 0 to 5, and requires each lookup to log nothing.
TEST(PasswordStrengthTest, LevelsHaveNamesAndColours)
{
    struct Case
    {
        int number;
        QString name;
        QString color;
        QString displayName;
    };
    const Case cases[] = {
        { 0, "Unacceptable", "#ff0000", "Unacceptable" },
        { 1, "VeryWeak", "#ff8000", "Very weak" },
        { 2, "Weak", "#ffb000", "Weak" },
        { 3, "Reasonable", "#d8d800", "Reasonable" },
        { 4, "Strong", "#a8f000", "Strong" },
        { 5, "VeryStrong", "#00e000", "Very strong" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        LogCapture log;
        const PasswordStrength s = PasswordStrength::fromInt(c.number);
        EXPECT_EQ(s.intValue(), c.number);
        EXPECT_EQ(s.name(), c.name);
        EXPECT_EQ(s.color(), c.color);
        EXPECT_EQ(s.displayName(), c.displayName);
        // Valid numbers must produce no log output at all.
        EXPECT_TRUE(log.texts().isEmpty());
    }
}

TEST(PasswordStrengthTest, NumbersOutsideTheListFallBack)
{
    // Covers one past the top level, a negative number and the smallest int.
    for (int number : { 6, -1, std::numeric_limits<int>::min() }) {
        SCOPED_TRACE(number);
        LogCapture log;
        const PasswordStrength s = PasswordStrength::fromInt(number);
        EXPECT_EQ(s.value(), PasswordStrength::Unacceptable);
        EXPECT_EQ(s.color(), "#ff0000");
        EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { "Unexpected value: " + QString::number(number) });
    }

    LogCapture log;
    // A cast builds a level outside the list without going through fromInt(). name() and
    // displayName() then give the number as text and color() gives an empty string. Across the
    // three calls exactly two critical lines are logged.
    const PasswordStrength outside(static_cast<PasswordStrength::Value>(9));
    EXPECT_EQ(outside.name(), "9");
    EXPECT_EQ(outside.color(), "");
    EXPECT_EQ(outside.displayName(), "9");
    EXPECT_EQ(log.texts(QtCriticalMsg), (QStringList { "Unexpected m_value: 9", "Unexpected m_value: 9" }));
}

} // namespace
