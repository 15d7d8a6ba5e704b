/*
 * Validates a user name: length through the base, then each character, producing a lower-cased
 * copy that drops refused characters.
 */
#include "input_validators/UserNameInputValidator.h"

#include "input_validators/LanguageTable.h"
#include "input_validators/ValidatorTexts.h"

namespace {
constexpr int kMinLength = 1;
constexpr int kMaxLength = 128;
} // namespace

UserNameInputValidator::UserNameInputValidator(QObject* parent)
    : AbstractInputValidator(kMinLength, kMaxLength, parent)
{
}

InputValidationResult UserNameInputValidator::validate(const QString& input) const
{
    const InputValidationResult lengthCheck = AbstractInputValidator::validate(input);
    // Length is counted on the original input, so " " passes it yet ends with an empty copy.
    if (!lengthCheck.isValid()) {
        return lengthCheck;
    }
    // The result's text is this copy, not the input: "Bob Smith" gives "bobsmith" and is refused
    // for the blank.
    QString normalized;
    normalized.reserve(input.size());
    // One message, however many characters are refused.
    bool refused = false;
    for (const QChar c : input) {
        const char16_t u = c.unicode();
        // Only ASCII capitals are lowered, by adding the gap of 32 between 'A' and 'a'.
        if (u >= 33 && u <= 126) {
            normalized.append(u >= u'A' && u <= u'Z' ? QChar(u + (u'a' - u'A')) : c);
        } else {
            refused = true;
        }
    }
    const QString errorText
        = refused ? ValidatorTexts::userNameCharacterError(Language::current()) : QString();
    return InputValidationResult(!refused, normalized, errorText, errorColor());
}

QString UserNameInputValidator::hint() const
{
    return ValidatorTexts::userNameHint(Language::current()).arg(kMinLength).arg(kMaxLength);
}
