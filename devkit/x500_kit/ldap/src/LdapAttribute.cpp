/*
 * Holds the out-of-line parts of the directory attribute and search entry types. There are value
 * copies and UTF-8 decoding for attributes, a lookup of an attribute by description that ignores
 * letter case, and log dumps that give counts instead of contents.
 */
#include "LdapAttribute.h"

#include "prime/ToStringBuilder.h"

QList<QByteArray> LdapAttribute::valuesCopy() const
{
    QList<QByteArray> copy;
    copy.reserve(m_values.size());
    for (const QByteArray& value : m_values) {
        // The pointer-and-size constructor makes a new buffer for each value instead of sharing
        // the data of m_values.
        copy.append(QByteArray(value.constData(), value.size()));
    }
    return copy;
}

QStringList LdapAttribute::valuesAsStrings() const
{
    QStringList texts;
    texts.reserve(m_values.size());
    for (const QByteArray& value : m_values) {
        texts.append(QString::fromUtf8(value));
    }
    return texts;
}

QString LdapAttribute::toString() const
{
    ToStringBuilder builder(QStringLiteral("LdapAttribute"));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_name"), m_name);
    // Only the number of values is logged, not their bytes.
    builder.add(QStringLiteral("m_valuesCount"), m_values.size());
    return builder.toString();
}

LdapAttribute LdapSearchResultEntry::attribute(const QString& name) const
{
    for (const LdapAttribute& attribute : m_attributes) {
        // The first match wins when two attributes have the same description; with no match the
        // null attribute is returned.
        if (attribute.name().compare(name, Qt::CaseInsensitive) == 0) {
            return attribute;
        }
    }
    return LdapAttribute();
}

QString LdapSearchResultEntry::toString() const
{
    ToStringBuilder builder(QStringLiteral("LdapSearchResultEntry"));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_objectName"), m_objectName);
    builder.add(QStringLiteral("m_attributesCount"), m_attributes.size());
    return builder.toString();
}
