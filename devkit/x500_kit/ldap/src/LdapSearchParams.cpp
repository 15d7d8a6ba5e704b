/*
 * Stores one search's parameters, clamping negative limits to 0 and keeping the scope and
 * dereferencing numbers unchecked.
 */
#include "LdapSearchParams.h"

// The filter pointer is shared with the caller, not deep-copied.
LdapSearchParams::LdapSearchParams(const QString& baseDn, int scope, int derefAliases, int sizeLimit,
    int timeLimit, bool typesOnly, const QSharedPointer<LdapSearchFilter>& filter, QStringList attributes)
    : m_baseDn(baseDn)
    , m_scope(scope)
    , m_derefAliases(derefAliases)
    , m_sizeLimit(sizeLimit < 0 ? 0 : sizeLimit)
    , m_timeLimit(timeLimit < 0 ? 0 : timeLimit)
    , m_typesOnly(typesOnly)
    , m_filter(filter)
    , m_attributes(std::move(attributes))
{
}
