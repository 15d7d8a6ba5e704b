#pragma once

#include "input_validators/UserNameInputValidator.h"

class Engine;

// The user-name check applied wherever a name is created or changed: the
// general rules of UserNameInputValidator, and then the name must not be
// taken. Taken means a stored user has a name of the same normalised form
// (UserEngine::normalizedUserName), the form the accepted name is stored in,
// so "Admin" is refused while "admin" exists. Main thread only: it reads
// through the engine.
class HalvetUserNameInputValidator : public UserNameInputValidator
{
    Q_OBJECT
public:
    // The engine is not owned and must outlive the validator.
    HalvetUserNameInputValidator(Engine* engine, QObject* parent = nullptr);

    // The inherited verdict when it refuses the input (the store is not
    // asked); otherwise a refusal naming the input when the name is taken,
    // else the inherited valid verdict.
    InputValidationResult validate(const QString& input) const override;

private:
    Engine* m_engine;
};
