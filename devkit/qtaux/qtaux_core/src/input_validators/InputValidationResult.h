#pragma once

#include <QMetaType>
#include <QString>

// The verdict of an input validator: whether the input is accepted, the
// (possibly normalised) input, a message for a person (why it is refused, or
// the strength of an accepted password) and the "#rrggbb" colour to show the
// message in.
class InputValidationResult
{
public:
    InputValidationResult() = default;
    InputValidationResult(bool isValid, const QString& text, const QString& errorText, const QString& color);

    bool isValid() const { return m_isValid; }
    const QString& text() const { return m_text; }
    const QString& errorText() const { return m_errorText; }
    const QString& color() const { return m_color; }

    bool operator==(const InputValidationResult& other) const = default;

private:
    bool m_isValid = false;
    QString m_text;
    QString m_errorText;
    QString m_color;
};

Q_DECLARE_METATYPE(InputValidationResult)
