/*
 * Checks an input's length against the bounds given at construction, and builds localized refusal
 * messages and a range hint.
 */
#include "input_validators/AbstractInputValidator.h"

#include "input_validators/LanguageTable.h"
#include "input_validators/ValidatorTexts.h"

AbstractInputValidator::AbstractInputValidator(int minLength, int maxLength, QObject* parent)
    : QObject(parent)
    , m_minLength(minLength)
    , m_maxLength(maxLength)
{
}

QString AbstractInputValidator::errorColor()
{
    return QStringLiteral("#ff0000");
}

InputValidationResult AbstractInputValidator::validate(const QString& input) const
{
    // With bounds 1 and 128, an empty input fails here with tooShort filled with 1, and a 129-unit
    // input fails the next test with 128.
    const int language = Language::current();
    if (input.size() < m_minLength) {
        return InputValidationResult(
            false, input, ValidatorTexts::tooShort(language).arg(m_minLength), errorColor());
    }
    if (input.size() > m_maxLength) {
        return InputValidationResult(
            false, input, ValidatorTexts::tooLong(language).arg(m_maxLength), errorColor());
    }
    // An accepted input still carries the error colour, with an empty message.
    return InputValidationResult(true, input, QString(), errorColor());
}

QString AbstractInputValidator::hint() const
{
    return ValidatorTexts::rangeHint(Language::current()).arg(m_minLength).arg(m_maxLength);
}
