#pragma once

#include <QByteArray>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

// A search filter: the number of its choice in the LDAP Filter (3 equality
// match, 7 present). Only the two kinds below exist.
class LdapSearchFilter
{
public:
    enum Type : int
    {
        EqualityMatch = 3,
        Present = 7
    };

    virtual ~LdapSearchFilter() = default;
    int filterType() const { return m_filterType; }

protected:
    explicit LdapSearchFilter(int filterType)
        : m_filterType(filterType)
    {
    }

private:
    int m_filterType;
};

// (attribute=value). Text values are passed as their UTF-8 bytes.
class LdapSearchEqualityMatchFilter : public LdapSearchFilter
{
public:
    LdapSearchEqualityMatchFilter(const QString& attributeDescription, const QByteArray& assertionValue)
        : LdapSearchFilter(EqualityMatch)
        , m_attributeDescription(attributeDescription)
        , m_assertionValue(assertionValue)
    {
    }

    const QString& attributeDescription() const { return m_attributeDescription; }
    const QByteArray& assertionValue() const { return m_assertionValue; }

private:
    QString m_attributeDescription;
    QByteArray m_assertionValue;
};

// (attribute=*).
class LdapSearchPresentFilter : public LdapSearchFilter
{
public:
    explicit LdapSearchPresentFilter(const QString& attributeDescription)
        : LdapSearchFilter(Present)
        , m_attributeDescription(attributeDescription)
    {
    }

    const QString& attributeDescription() const { return m_attributeDescription; }

private:
    QString m_attributeDescription;
};

// The parameters of one search, in the order of a SearchRequest. Scope and
// alias dereferencing are written as they are given.
class LdapSearchParams
{
public:
    enum Scope : int
    {
        BaseObject = 0,
        SingleLevel = 1,
        WholeSubtree = 2
    };
    enum DerefAliases : int
    {
        NeverDerefAliases = 0,
        DerefInSearching = 1,
        DerefFindingBaseObj = 2,
        DerefAlways = 3
    };

    LdapSearchParams() = default;
    // A negative size or time limit is stored as 0 (no limit).
    LdapSearchParams(const QString& baseDn, int scope, int derefAliases, int sizeLimit, int timeLimit,
        bool typesOnly, const QSharedPointer<LdapSearchFilter>& filter, QStringList attributes);

    const QString& baseDn() const { return m_baseDn; }
    int scope() const { return m_scope; }
    int derefAliases() const { return m_derefAliases; }
    // Entries; 0 means none.
    int sizeLimit() const { return m_sizeLimit; }
    // Seconds; 0 means none.
    int timeLimit() const { return m_timeLimit; }
    bool typesOnly() const { return m_typesOnly; }
    const QSharedPointer<LdapSearchFilter>& filter() const { return m_filter; }
    // Empty asks for all user attributes.
    const QStringList& attributes() const { return m_attributes; }

private:
    QString m_baseDn;
    int m_scope = WholeSubtree;
    int m_derefAliases = NeverDerefAliases;
    int m_sizeLimit = 0;
    int m_timeLimit = 0;
    bool m_typesOnly = false;
    QSharedPointer<LdapSearchFilter> m_filter;
    QStringList m_attributes;
};
