#include "HttpNameValue.h"

#include "prime/ToStringBuilder.h"

QString HttpNameValue::toString() const
{
    ToStringBuilder builder(QStringLiteral("HttpNameValue"));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_name"), m_name);
    builder.add(QStringLiteral("m_value"), m_value);
    return builder.toString();
}
