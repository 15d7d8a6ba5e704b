/*
 * Checks a password's length through the base and, with the extended check on, its characters,
 * then reports an estimated strength in place of an error message.
 */
#include "input_validators/PasswordInputValidator.h"

#include "input_validators/LanguageTable.h"
#include "input_validators/PasswordStrength.h"
#include "input_validators/ValidatorTexts.h"

namespace {
constexpr int kMinLength = 1;
constexpr int kMaxLength = 128;
} // namespace

PasswordInputValidator::PasswordInputValidator(int extendedCheck, QObject* parent)
    : AbstractInputValidator(kMinLength, kMaxLength, parent)
    , m_extendedCheck(extendedCheck)
{
}

InputValidationResult PasswordInputValidator::validate(const QString& input) const
{
    const InputValidationResult lengthCheck = AbstractInputValidator::validate(input);
    // Any nonzero value turns the extended check on; a length refusal is returned unchanged.
    if (m_extendedCheck == 0 || !lengthCheck.isValid()) {
        return lengthCheck;
    }
    const int language = Language::current();
    for (const QChar c : input) {
        // Codes 33 to 126 are printable ASCII without the blank; a single space refuses the whole
        // password.
        if (c.unicode() < 33 || c.unicode() > 126) {
            return InputValidationResult(
                false, input, ValidatorTexts::passwordCharacterError(language), errorColor());
        }
    }
    const PasswordStrength strength = PasswordStrength::fromPassword(input);
    // Accepted with the strength's colour: "abc" has pool 26 and length 3, about 14 bits, so the
    // quotient 0.94 gives Very weak.
    return InputValidationResult(true, input,
        ValidatorTexts::strengthLabel(language) + QStringLiteral(": ") + strength.displayName(language),
        strength.color());
}

QString PasswordInputValidator::hint() const
{
    return ValidatorTexts::passwordHint(Language::current()).arg(kMinLength).arg(kMaxLength);
}
