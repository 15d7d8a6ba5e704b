/*
 * Adds a uniqueness check to the inherited user-name validation: input that passes the base rules
 * is looked up by normalized name, and a match turns the result invalid.
 */
#include "HalvetUserNameInputValidator.h"

#include "Engine.h"
#include "UserEngine.h"

HalvetUserNameInputValidator::HalvetUserNameInputValidator(Engine* engine, QObject* parent)
    : UserNameInputValidator(parent)
    , m_engine(engine)
{
}

InputValidationResult HalvetUserNameInputValidator::validate(const QString& input) const
{
    const InputValidationResult result = UserNameInputValidator::validate(input);
    if (!result.isValid()) {
        return result;
    }
    // Looked up through the engine on each call, so the answer follows the current users. A null
    // user means the name is free, and the base result stands.
    if (m_engine->userEngine()->userByNormalizedUserName(input).isNull()) {
        return result;
    }
    // Not translated, unlike the inherited texts.
    const QString errorText
        = QStringLiteral("The \"") + input + QStringLiteral("\" username is already taken");
    // Keeps the base result's text and adds the taken-name message and its color.
    return InputValidationResult(false, result.text(), errorText, QStringLiteral("#ff0000"));
}
