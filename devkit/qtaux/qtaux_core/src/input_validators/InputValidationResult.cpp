/*
 * Builds a validator verdict by storing the four given values unchanged.
 */
#include "input_validators/InputValidationResult.h"

InputValidationResult::InputValidationResult(
    bool isValid, const QString& text, const QString& errorText, const QString& color)
    : m_isValid(isValid)
    , m_text(text)
    , m_errorText(errorText)
    , m_color(color)
{
}
