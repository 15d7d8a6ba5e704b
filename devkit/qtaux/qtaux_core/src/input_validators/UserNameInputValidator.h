#pragma once

#include "input_validators/AbstractInputValidator.h"

// User names: 1 to 128 characters, printable ASCII without the blank. The
// verdict carries the normalised name: the input lower-cased with every
// refused character left out.
class UserNameInputValidator : public AbstractInputValidator
{
    Q_OBJECT
public:
    explicit UserNameInputValidator(QObject* parent = nullptr);

    InputValidationResult validate(const QString& input) const override;
    QString hint() const override;
};
