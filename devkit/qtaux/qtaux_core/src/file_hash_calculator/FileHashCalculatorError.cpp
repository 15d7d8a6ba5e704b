#include "file_hash_calculator/FileHashCalculatorError.h"

#include <QDebug>

FileHashCalculatorError FileHashCalculatorError::fromInt(int value)
{
    if (value >= NoError && value <= UnspecifiedError)
        return Value(value);
    qCritical() << "Unexpected intValue:" << value;
    return UnspecifiedError;
}

QString FileHashCalculatorError::name() const
{
    switch (m_value) {
    case NoError:
        return QStringLiteral("NoError");
    case NoSuchFileError:
        return QStringLiteral("NoSuchFileError");
    case FileReadError:
        return QStringLiteral("FileReadError");
    case FileModifiedDuringProcessingError:
        return QStringLiteral("FileModifiedDuringProcessingError");
    case FileDeletedDuringProcessingError:
        return QStringLiteral("FileDeletedDuringProcessingError");
    case RangeIsOutOfBoundsError:
        return QStringLiteral("RangeIsOutOfBoundsError");
    case InterruptedError:
        return QStringLiteral("InterruptedError");
    case UnspecifiedError:
        return QStringLiteral("UnspecifiedError");
    }
    qCritical() << "Unexpected m_value:" << m_value;
    return QString::number(m_value);
}
