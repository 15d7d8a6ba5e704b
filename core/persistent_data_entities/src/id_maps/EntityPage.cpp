/*
 * Holds one page's first and last id with its checksum, and prints them with the checksum as hex.
 */
#include "id_maps/EntityPage.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

EntityPage::EntityPage(qint64 firstEntityId, qint64 lastEntityId, const QByteArray& checksum)
    : m_firstEntityId(firstEntityId)
    , m_lastEntityId(lastEntityId)
    , m_checksum(checksum)
{
}

QString EntityPage::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName("EntityPage::toString"));
    builder.add("m_firstEntityId", QString::number(m_firstEntityId));
    builder.add("m_lastEntityId", QString::number(m_lastEntityId));
    // The raw digest bytes are not printable, so they are shown as lowercase hex.
    builder.add("m_checksum", QString::fromLatin1(m_checksum.toHex()));
    return builder.toString();
}
