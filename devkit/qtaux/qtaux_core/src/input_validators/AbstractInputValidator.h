#pragma once

#include "input_validators/InputValidationResult.h"

#include <QObject>

// Base of the validators of text people type (user names, passwords): a hint
// that describes the rule and a verdict on one input. This base checks the
// length only, in UTF-16 code units. Used on the thread that created it.
class AbstractInputValidator : public QObject
{
    Q_OBJECT
public:
    AbstractInputValidator(int minLength, int maxLength, QObject* parent = nullptr);

    // Refuses an input shorter than the minimum or longer than the maximum
    // with the matching message; colour "#ff0000" in every case.
    virtual InputValidationResult validate(const QString& input) const;
    // "The field must be from <min> to <max> characters long."
    virtual QString hint() const;

    int minLength() const { return m_minLength; }
    int maxLength() const { return m_maxLength; }

protected:
    // The colour of every refusal.
    static QString errorColor();

private:
    int m_minLength;
    int m_maxLength;
};
