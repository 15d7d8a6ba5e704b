#pragma once

#include "input_validators/AbstractInputValidator.h"

// Passwords: 1 to 128 characters. With the extended check on (every user of
// the system turns it on) only printable ASCII without the blank is accepted,
// and an accepted password carries its strength ("Strength: Reasonable") in
// the strength's colour; the strength never refuses a password.
class PasswordInputValidator : public AbstractInputValidator
{
    Q_OBJECT
public:
    explicit PasswordInputValidator(int extendedCheck, QObject* parent = nullptr);

    InputValidationResult validate(const QString& input) const override;
    QString hint() const override;

private:
    int m_extendedCheck;
};
