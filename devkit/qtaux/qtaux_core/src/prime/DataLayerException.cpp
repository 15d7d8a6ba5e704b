/*
 * Builds the data-layer exception. The message goes into std::runtime_error as UTF-8 and is
 * decoded back by message(), while the location is kept beside it as a QString.
 */
#include "prime/DataLayerException.h"

#include "prime/StringUtil.h"

DataLayerException::DataLayerException(const QString& location, const QString& message)
    : std::runtime_error(message.toUtf8().toStdString())
    , m_location(location)
{
}

// Out of line so the vtable lives in one object file.
DataLayerException::~DataLayerException() = default;

QString DataLayerException::message() const
{
    return QString::fromUtf8(what());
}

QString DataLayerException::toString() const
{
    // The helper splits the literal into "DataLayerException" and "toString" and returns the class
    // part.
    return StringUtil::shortClassNameFromFullMethodName(QStringLiteral("DataLayerException::toString"))
        + QStringLiteral(" at ") + m_location + QStringLiteral(" - ") + message();
}
