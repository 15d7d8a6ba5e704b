/*
 * Holds an inclusive id range with a null flag and prints it; the constructor with bounds is the
 * only way to get a non-null range.
 */
#include "id_maps/EntityIdRange.h"

#include "prime/StringUtil.h"

// No check that first <= last; a backwards range stays non-null, and it contains no id.
EntityIdRange::EntityIdRange(qint64 first, qint64 last)
    : m_isNull(false)
    , m_first(first)
    , m_last(last)
{
}

QString EntityIdRange::toString() const
{
    const QString inside
        = m_isNull ? QStringLiteral("Null") : QString::number(m_first) + ".." + QString::number(m_last);
    return StringUtil::shortClassNameFromFullMethodName("EntityIdRange::toString") + "[" + inside + "]";
}
