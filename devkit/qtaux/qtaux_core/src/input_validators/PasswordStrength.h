#pragma once

#include <QString>

// Advisory grade of a password from an entropy estimate in bits: the size of
// the character pool it draws on raised to its length once runs of repeated
// characters are collapsed. Refuses nothing; the password validator reports
// it with its colour.
class PasswordStrength
{
public:
    enum Value : qint32
    {
        Unacceptable = 0,
        VeryWeak = 1,
        Weak = 2,
        Reasonable = 3,
        Strong = 4,
        VeryStrong = 5,
    };

    PasswordStrength() = default;
    PasswordStrength(Value value)
        : m_value(value)
    {
    }

    // The value with that number; any other number logs "Unexpected value:"
    // at critical level and gives Unacceptable.
    static PasswordStrength fromInt(int value);

    // Entropy estimate in bits. A password whose characters are all outside
    // the four classes (blanks, non-ASCII letters) has a pool of 0 and gives
    // minus infinity; the empty password gives 0. Never plus infinity: a
    // length too large for the power to be represented is computed as
    // n * log2(pool) instead.
    static double entropy(const QString& password);

    // VeryWeak below 30 bits, Weak from 30, Reasonable from 45, Strong from
    // 60, VeryStrong from 75. Never Unacceptable.
    static PasswordStrength fromPassword(const QString& password);

    Value value() const { return m_value; }
    int intValue() const { return m_value; }
    // "VeryWeak" and so on; a number outside the list logs "Unexpected
    // m_value:" at critical level and gives the number in decimal.
    QString name() const;
    // "#rrggbb"; empty for a number outside the list.
    QString color() const;
    // The name for people in the current language; name() for a number
    // outside the list.
    QString displayName() const;
    QString displayName(int language) const;

    bool operator==(const PasswordStrength& other) const = default;

private:
    Value m_value = Unacceptable;
};
