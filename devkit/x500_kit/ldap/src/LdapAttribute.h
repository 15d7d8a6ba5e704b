#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One attribute of a directory entry: its description and its raw values in
// the order received or given.
class LdapAttribute
{
public:
    // The null attribute.
    LdapAttribute() = default;
    LdapAttribute(const QString& name, const QList<QByteArray>& values)
        : m_isNull(false)
        , m_name(name)
        , m_values(values)
    {
    }

    bool isNull() const { return m_isNull; }
    const QString& name() const { return m_name; }
    const QList<QByteArray>& values() const { return m_values; }
    // A list holding its own copy of each value, in order.
    QList<QByteArray> valuesCopy() const;
    // Each value decoded as UTF-8 (invalid sequences become U+FFFD), in order.
    QStringList valuesAsStrings() const;

    // LdapAttribute[m_isNull=false, m_name=mail, m_valuesCount=2]
    QString toString() const;

    friend bool operator==(const LdapAttribute& a, const LdapAttribute& b)
    {
        return a.m_isNull == b.m_isNull && a.m_name == b.m_name && a.m_values == b.m_values;
    }

private:
    bool m_isNull = true;
    QString m_name;
    QList<QByteArray> m_values;
};

// One modification of a modify request: the operation code, written as it
// is (0 add, 1 delete, 2 replace), and the attribute it applies to.
class LdapModifyOption
{
public:
    enum Operation : int
    {
        Add = 0,
        Delete = 1,
        Replace = 2
    };

    LdapModifyOption() = default;
    LdapModifyOption(int operation, const LdapAttribute& attribute)
        : m_operation(operation)
        , m_attribute(attribute)
    {
    }

    int operation() const { return m_operation; }
    const LdapAttribute& attribute() const { return m_attribute; }

private:
    int m_operation = Add;
    LdapAttribute m_attribute;
};

// One entry returned by a search: its DN and its attributes.
class LdapSearchResultEntry
{
public:
    // The null entry.
    LdapSearchResultEntry() = default;
    LdapSearchResultEntry(const QString& objectName, const QList<LdapAttribute>& attributes)
        : m_isNull(false)
        , m_objectName(objectName)
        , m_attributes(attributes)
    {
    }

    bool isNull() const { return m_isNull; }
    const QString& objectName() const { return m_objectName; }
    const QList<LdapAttribute>& attributes() const { return m_attributes; }
    // The first attribute of that description (compared without letter
    // case), or the null attribute.
    LdapAttribute attribute(const QString& name) const;

    // LdapSearchResultEntry[m_isNull=false, m_objectName=..., m_attributesCount=3]
    QString toString() const;

private:
    bool m_isNull = true;
    QString m_objectName;
    QList<LdapAttribute> m_attributes;
};
