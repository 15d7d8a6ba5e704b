#pragma once

#include <QString>

// How a file-hash calculation ended.
class FileHashCalculatorError
{
public:
    enum Value : qint32
    {
        NoError = 0,
        NoSuchFileError = 1,
        FileReadError = 2,
        FileModifiedDuringProcessingError = 3,
        FileDeletedDuringProcessingError = 4,
        RangeIsOutOfBoundsError = 5,
        InterruptedError = 6,
        UnspecifiedError = 7,
    };

    FileHashCalculatorError(Value value = NoError)
        : m_value(value)
    {
    }

    // The value of a number; a number outside the list logs a critical line
    // and gives UnspecifiedError.
    static FileHashCalculatorError fromInt(int value);

    Value value() const { return Value(m_value); }
    int intValue() const { return m_value; }
    // The value's name; for a number outside the list (only reachable by
    // casting) a critical line and the number in decimal.
    QString name() const;

    friend bool operator==(FileHashCalculatorError a, FileHashCalculatorError b)
    {
        return a.m_value == b.m_value;
    }
    friend bool operator!=(FileHashCalculatorError a, FileHashCalculatorError b)
    {
        return a.m_value != b.m_value;
    }

private:
    qint32 m_value;
};
