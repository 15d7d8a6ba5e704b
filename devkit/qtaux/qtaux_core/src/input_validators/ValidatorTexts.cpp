/*
 * Hands out the validators' fixed texts. Each function builds its own table of translations once,
 * on its first call, and from then on only asks Language::lookup for the requested language. The
 * texts keep their %1 and %2 markers, and callers fill them with QString::arg. Some tables get six
 * texts and others three; how makeTable assigns the shorter lists to languages is its own rule,
 * and any language left without a text falls back to English through lookup.
 */
#include "input_validators/ValidatorTexts.h"

#include "input_validators/LanguageTable.h"

using Language::makeTable;

QString ValidatorTexts::rangeHint(int language)
{
    // A function-local static is built on the first call, with initialization that is thread-safe
    // under the language rules, and shared by every later call.
    static const LanguageTable table
        = makeTable(QStringLiteral("Das Feld muss zwischen %1 und %2 Zeichen lang sein."),
            QStringLiteral("The field must be from %1 to %2 characters long."),
            // The two zero-width spaces let the French line break before the word.
            QStringLiteral("Le champ doit contenir entre %1 et %2 \u200B\u200Bcaractères."),
            QStringLiteral("Поле должно иметь длину от %1 до %2 символов."),
            QStringLiteral("Alan %1 ile %2 karakter uzunluğunda olmalıdır."),
            QStringLiteral("该字段的长度必须为 %1 到 %2 个字符。"));
    // The markers stay in the result: on the English text, arg(1) and then arg(128) give "The
    // field must be from 1 to 128 characters long."
    return Language::lookup(table, language);
}

QString ValidatorTexts::tooShort(int language)
{
    // Takes a single marker, the minimum length, filled by one arg call.
    static const LanguageTable table = makeTable(QStringLiteral("Muss mindestens %1 Zeichen lang sein"),
        QStringLiteral("Must be min %1 character(s) long"),
        QStringLiteral("Doit comporter au moins %1 caractères"),
        QStringLiteral("Должно быть не менее %1 символов"),
        QStringLiteral("En az %1 karakter uzunluğunda olmalıdır"),
        QStringLiteral("长度必须至少为 %1 个字符"));
    return Language::lookup(table, language);
}

QString ValidatorTexts::tooLong(int language)
{
    // Takes a single marker, the maximum length.
    static const LanguageTable table = makeTable(QStringLiteral("Darf maximal %1 Zeichen lang sein"),
        QStringLiteral("Must be max %1 character(s) long"),
        QStringLiteral("Doit contenir au maximum %1 caractère(s)"),
        QStringLiteral("Должно быть не более %1 символов"),
        QStringLiteral("En fazla %1 karakter uzunluğunda olmalıdır"),
        QStringLiteral("长度不得超过 %1 个字符"));
    return Language::lookup(table, language);
}

QString ValidatorTexts::userNameHint(int language)
{
    // Only three texts are passed here, against six in the length tables, so more languages reach
    // the English fallback of lookup.
    static const LanguageTable table
        = makeTable(QStringLiteral("Username must be unique, from %1 to %2 characters long and contain ASCII "
                                   "printable characters only."),
            QStringLiteral("Имя пользователя должно быть уникальным, длиной от %1 до %2 символов и "
                           "содержать только печатные символы ASCII."),
            QStringLiteral("Kullanıcı adı benzersiz olmalı, %1 ile %2 karakter uzunluğunda ve yalnızca "
                           "ASCII yazdırılabilir karakterler içermelidir."));
    return Language::lookup(table, language);
}

QString ValidatorTexts::userNameCharacterError(int language)
{
    // Has no markers, so the text is used as returned.
    static const LanguageTable table = makeTable(QStringLiteral("Use ASCII printable characters only"),
        QStringLiteral("Используйте только печатные символы ASCII"),
        QStringLiteral("Sadece ASCII yazdırılabilir karakterler kullanın"));
    return Language::lookup(table, language);
}

QString ValidatorTexts::passwordHint(int language)
{
    // Both markers are still filled in order: %1 with the minimum, %2 with the maximum.
    static const LanguageTable table = makeTable(
        QStringLiteral("Password must be from %1 to %2 characters long. It should be mix of upper "
                       "and lower case Latin letters, numbers and special characters."),
        QStringLiteral("Пароль должен быть длиной от %1 до %2 символов. Он должен состоять из "
                       "заглавных и строчных латинских букв, цифр и специальных символов."),
        QStringLiteral("Şifre %1 ile %2 karakter uzunluğunda olmalıdır. Büyük ve küçük Latin "
                       "harfleri, rakamlar ve özel karakterlerin karışımını içermelidir."));
    return Language::lookup(table, language);
}

QString ValidatorTexts::passwordCharacterError(int language)
{
    // Another three-text table with no markers.
    static const LanguageTable table
        = makeTable(QStringLiteral("Use Latin letters, numbers and special characters"),
            QStringLiteral("Используйте латинские буквы, цифры и специальные символы"),
            QStringLiteral("Latin harfleri, rakamlar ve özel karakterler kullanın"));
    return Language::lookup(table, language);
}

QString ValidatorTexts::strengthLabel(int language)
{
    // A bare label with three texts and no markers.
    static const LanguageTable table
        = makeTable(QStringLiteral("Strength"), QStringLiteral("Надежность"), QStringLiteral("Dayanıklılık"));
    return Language::lookup(table, language);
}
