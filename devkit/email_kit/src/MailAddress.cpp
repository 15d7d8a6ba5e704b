/*
 * Builds a non-null MailAddress from the two strings exactly as given, and prints all three fields
 * through ToStringBuilder for logs.
 */
#include "MailAddress.h"

#include "prime/ToStringBuilder.h"

MailAddress::MailAddress(const QString& emailAddress, const QString& displayName)
    : m_isNull(false)
    , m_emailAddress(emailAddress)
    , m_displayName(displayName)
{
}

QString MailAddress::toString() const
{
    ToStringBuilder builder(QStringLiteral("MailAddress"));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_emailAddress"), m_emailAddress);
    builder.add(QStringLiteral("m_displayName"), m_displayName);
    return builder.toString();
}
