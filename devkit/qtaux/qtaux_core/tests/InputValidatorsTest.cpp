/*
 * Checks the input validators and their localized texts. Each validate() call returns an
 * InputValidationResult whose text is the possibly rewritten input and whose errorText holds a
 * rule message or, for a checked password, the strength grade. Its color is red except for
 * strength grades. The user-name validator lower-cases input and drops refused characters, the
 * password validator keeps the input and grades it, and the base AbstractInputValidator checks
 * length only. ValidatorTexts picks texts by language number and falls back to English where there
 * is no text, while Language::lookup itself returns an empty string for a missing key.
 */
#include "input_validators/LanguageTable.h"
#include "input_validators/PasswordInputValidator.h"
#include "input_validators/PasswordStrength.h"
#include "input_validators/UserNameInputValidator.h"
#include "input_validators/ValidatorTexts.h"

#include <gtest/gtest.h>

namespace {

// Color that every result carries unless a password strength grade sets its own.
const QString kRed = "#ff0000";
// English messages for the default 1 to 128 length range, shared by the user-name and password
// validators.
const QString kTooShort = "Must be min 1 character(s) long";
const QString kTooLong = "Must be max 128 character(s) long";
const QString kUserNameChars = "Use ASCII printable characters only";
const QString kPasswordChars = "Use Latin letters, numbers and special characters";

// One expected result: validity, the text handed back, the message and the color.
struct Case
{
    QString input;
    bool isValid;
    QString text;
    QString errorText;
    QString color;
};

// Validates every input with one validator and compares all four result parts, tracing the input
// so a failure names it.
void checkAll(const AbstractInputValidator& validator, const QList<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        const InputValidationResult r = validator.validate(c.input);
        EXPECT_EQ(r.isValid(), c.isValid);
        EXPECT_EQ(r.text(), c.text);
        EXPECT_EQ(r.errorText(), c.errorText);
        EXPECT_EQ(r.color(), c.color);
    }
}

TEST(InputValidatorsTest, UserNameIsPrintableAsciiLowerCased)
{
    // Both sides of the 128 limit, one side with non-ASCII characters and one with upper-case
    // letters to show lower-casing.
    const QString nonAscii129(129, QChar(0x00e9));
    const QString letters128(128, 'X');
    // Valid names still report red with an empty message; a name of only refused characters, such
    // as " ", passes the length check on the typed input but comes back empty with the character
    // message, not the too-short one.
    checkAll(UserNameInputValidator(),
        {
            { "", false, "", kTooShort, kRed },
            { QString(129, 'a'), false, QString(129, 'a'), kTooLong, kRed },
            // Too long is reported alone, with the input as it was typed.
            { nonAscii129, false, nonAscii129, kTooLong, kRed },
            { letters128, true, QString(128, 'x'), "", kRed },
            { "JohnSmith", true, "johnsmith", "", kRed },
            { "!~Az09", true, "!~az09", "", kRed },
            { "John Smith", false, "johnsmith", kUserNameChars, kRed },
            // Several refused characters (blank, tab, DEL, non-ASCII, a
            // surrogate pair) give one message and are all left out.
            { QString::fromUtf8("a b\tc\x7f"
                                "d\xc3\xa9"
                                "e\xf0\x9f\x98\x80"),
                false, "abcde", kUserNameChars, kRed },
            { " ", false, "", kUserNameChars, kRed },
        });
}

// The argument 1 turns on the character check and grading; with 0 only length counts, so "pass
// word" is valid with an empty message and 129 spaces are too long.
TEST(InputValidatorsTest, PasswordIsCheckedAndGraded)
{
    // Under the extended check a password that breaks the character rule is handed back unchanged,
    // unlike a user name, and a valid one gets "Strength: " plus its grade in errorText with the
    // grade's own color.
    checkAll(PasswordInputValidator(1),
        {
            { "", false, "", kTooShort, kRed },
            { QString(129, 'a'), false, QString(129, 'a'), kTooLong, kRed },
            { "pass word", false, "pass word", kPasswordChars, kRed },
            { QString::fromUtf8("pässword"), false, QString::fromUtf8("pässword"), kPasswordChars, kRed },
            { "aaaa", true, "aaaa", "Strength: Very weak", "#ff8000" },
            { "!#$%&'", true, "!#$%&'", "Strength: Weak", "#ffb000" },
            { "Abccdefg1", true, "Abccdefg1", "Strength: Reasonable", "#d8d800" },
            { "aB3$cD4%eF5", true, "aB3$cD4%eF5", "Strength: Strong", "#a8f000" },
            { "abcdefghijkllmnopqrrstuvw", true, "abcdefghijkllmnopqrrstuvw", "Strength: Very strong",
                "#00e000" },
            // The strength never refuses: every length up to the maximum passes.
            { QString(128, '!'), true, QString(128, '!'), "Strength: Very weak", "#ff8000" },
        });
    // Without the extended check only the length counts.
    checkAll(PasswordInputValidator(0),
        {
            { "", false, "", kTooShort, kRed },
            { "pass word", true, "pass word", "", kRed },
            { QString(129, ' '), false, QString(129, ' '), kTooLong, kRed },
        });
}

TEST(InputValidatorsTest, HintsNameTheRules)
{
    // hint() fills the range text with the validator's own bounds; the user-name and password
    // hints use 1 and 128.
    EXPECT_EQ(AbstractInputValidator(3, 40).hint(), "The field must be from 3 to 40 characters long.");
    EXPECT_EQ(UserNameInputValidator().hint(),
        "Username must be unique, from 1 to 128 characters long and contain ASCII printable "
        "characters only.");
    EXPECT_EQ(PasswordInputValidator(1).hint(),
        "Password must be from 1 to 128 characters long. It should be mix of upper and lower case "
        "Latin letters, numbers and special characters.");
    // The lower bound is inclusive, since "abc" passes, and each failure message names the bound
    // it broke.
    checkAll(AbstractInputValidator(3, 5),
        {
            { "ab", false, "ab", "Must be min 3 character(s) long", kRed },
            { "abc", true, "abc", "", kRed },
            { "abcdef", false, "abcdef", "Must be max 5 character(s) long", kRed },
        });
}

TEST(InputValidatorsTest, LengthTextsExistInEveryLanguage)
{
    // The raw per-language texts, with %1 and %2 still unfilled.
    struct Case
    {
        int language;
        QString rangeHint;
        QString tooShort;
        QString tooLong;
    };
    const Case cases[] = {
        { Language::German, "Das Feld muss zwischen %1 und %2 Zeichen lang sein.",
            "Muss mindestens %1 Zeichen lang sein", "Darf maximal %1 Zeichen lang sein" },
        { Language::English, "The field must be from %1 to %2 characters long.",
            "Must be min %1 character(s) long", "Must be max %1 character(s) long" },
        // Two zero-width spaces stand before the word.
        { Language::French,
            QString::fromUtf8("Le champ doit contenir entre %1 et %2 \xe2\x80\x8b\xe2\x80\x8b"
                              "caract\xc3\xa8res."),
            QString::fromUtf8("Doit comporter au moins %1 caract\xc3\xa8res"),
            QString::fromUtf8("Doit contenir au maximum %1 caract\xc3\xa8re(s)") },
        { Language::Russian, QString::fromUtf8("Поле должно иметь длину от %1 до %2 символов."),
            QString::fromUtf8("Должно быть не менее %1 символов"),
            QString::fromUtf8("Должно быть не более %1 символов") },
        { Language::Turkish, QString::fromUtf8("Alan %1 ile %2 karakter uzunluğunda olmalıdır."),
            QString::fromUtf8("En az %1 karakter uzunluğunda olmalıdır"),
            QString::fromUtf8("En fazla %1 karakter uzunluğunda olmalıdır") },
        { Language::Chinese, QString::fromUtf8("该字段的长度必须为 %1 到 %2 个字符。"),
            QString::fromUtf8("长度必须至少为 %1 个字符"), QString::fromUtf8("长度不得超过 %1 个字符") },
        // Keys without a text, and a key that does not exist, fall back.
        { 2, "The field must be from %1 to %2 characters long.", "Must be min %1 character(s) long",
            "Must be max %1 character(s) long" },
        { 5, "The field must be from %1 to %2 characters long.", "Must be min %1 character(s) long",
            "Must be max %1 character(s) long" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(ValidatorTexts::rangeHint(c.language), c.rangeHint);
        EXPECT_EQ(ValidatorTexts::tooShort(c.language), c.tooShort);
        EXPECT_EQ(ValidatorTexts::tooLong(c.language), c.tooLong);
    }
    // Zero-width spaces cannot be seen in a failure message, so their count is checked directly.
    EXPECT_EQ(ValidatorTexts::rangeHint(Language::French).count(QChar(0x200b)), 2);
}

TEST(InputValidatorsTest, ValidatorTextsFallBackToEnglishWhereUntranslated)
{
    // The character errors, strength label and lowest grade name expected for one language number.
    struct Case
    {
        int language;
        QString userNameError;
        QString passwordError;
        QString strengthLabel;
        QString veryWeak;
    };
    // Besides English, only the Russian and Turkish rows have their own texts here; German, French
    // and Chinese fall back to English although they have length texts, as do the other numbers
    // tried, including -1.
    const Case cases[] = {
        { Language::English, kUserNameChars, kPasswordChars, "Strength", "Very weak" },
        { Language::Russian, QString::fromUtf8("Используйте только печатные символы ASCII"),
            QString::fromUtf8("Используйте латинские буквы, цифры и специальные символы"),
            QString::fromUtf8("Надежность"), QString::fromUtf8("Очень слабый") },
        { Language::Turkish, QString::fromUtf8("Sadece ASCII yazdırılabilir karakterler kullanın"),
            QString::fromUtf8("Latin harfleri, rakamlar ve özel karakterler kullanın"),
            QString::fromUtf8("Dayanıklılık"), QString::fromUtf8("Çok zayıf") },
        { Language::German, kUserNameChars, kPasswordChars, "Strength", "Very weak" },
        { Language::French, kUserNameChars, kPasswordChars, "Strength", "Very weak" },
        { Language::Chinese, kUserNameChars, kPasswordChars, "Strength", "Very weak" },
        { 8, kUserNameChars, kPasswordChars, "Strength", "Very weak" },
        { 5, kUserNameChars, kPasswordChars, "Strength", "Very weak" },
        { -1, kUserNameChars, kPasswordChars, "Strength", "Very weak" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(ValidatorTexts::userNameCharacterError(c.language), c.userNameError);
        EXPECT_EQ(ValidatorTexts::passwordCharacterError(c.language), c.passwordError);
        EXPECT_EQ(ValidatorTexts::strengthLabel(c.language), c.strengthLabel);
        EXPECT_EQ(PasswordStrength(PasswordStrength::VeryWeak).displayName(c.language), c.veryWeak);
    }
    // The raw hint still holds %1 and %2.
    EXPECT_EQ(ValidatorTexts::userNameHint(Language::Turkish),
        QString::fromUtf8("Kullanıcı adı benzersiz olmalı, %1 ile %2 karakter uzunluğunda ve yalnızca "
                          "ASCII yazdırılabilir karakterler içermelidir."));
    // Chinese has no password hint of its own, so it equals the English one.
    EXPECT_EQ(
        ValidatorTexts::passwordHint(Language::Chinese), ValidatorTexts::passwordHint(Language::English));
    // lookup() has no English fallback of its own: an empty table, or one holding only another
    // language, gives an empty string.
    EXPECT_EQ(Language::lookup(LanguageTable {}, Language::English), "");
    EXPECT_EQ(Language::lookup(LanguageTable { { Language::Russian, "r" } }, Language::German), "");
}

} // namespace
