#include "input_validators/UserNameInputValidator.h"

#include "input_validators/LanguageTable.h"
#include "input_validators/ValidatorTexts.h"

#include <QStringList>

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
    if (!lengthCheck.isValid()) {
        return lengthCheck;
    }
    QString normalized;
    normalized.reserve(input.size());
    // Each message once, however many characters are refused.
    QStringList messages;
    for (const QChar c : input) {
        const char16_t u = c.unicode();
        if (u >= 33 && u <= 126) {
            normalized.append(u >= u'A' && u <= u'Z' ? QChar(u + (u'a' - u'A')) : c);
        } else {
            const QString message = ValidatorTexts::userNameCharacterError(Language::current());
            if (!messages.contains(message)) {
                messages.append(message);
            }
        }
    }
    return InputValidationResult(messages.isEmpty(), normalized, messages.value(0), errorColor());
}

QString UserNameInputValidator::hint() const
{
    return ValidatorTexts::userNameHint(Language::current()).arg(kMinLength).arg(kMaxLength);
}
