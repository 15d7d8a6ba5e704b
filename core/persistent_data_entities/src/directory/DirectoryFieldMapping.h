#pragma once

#include "directory/UserPropertyKey.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// Which directory (LDAP) attribute feeds which user property when users sign
// in against the directory or are synchronised from it. An empty attribute
// name leaves the property alone.
//
// The user's permissions and account flags (personal global permissions,
// forced password change, directory-user flag) are never filled from a
// directory attribute: whoever can write the directory must not gain rights
// on this server that way. The mapping refuses such entries wherever they
// come from.
class DirectoryFieldMapping
{
public:
    // The fourteen mappable keys (1 to 13 and 17), every name empty.
    DirectoryFieldMapping();

    // The mapping a new server starts with (givenName, sn, mail, ...).
    static DirectoryFieldMapping defaultValue();

    // Reads (qint16 key, string name) pairs over the default-constructed
    // mapping; a later pair of one key wins, a number outside the keys lands
    // on Undefined after fromInt's critical line. A pair naming a protected
    // key is dropped with a critical line. Bytes that are no ArgList of such
    // pairs log the reader's error (critical) and give the default-constructed
    // mapping.
    static DirectoryFieldMapping fromByteArray(const QByteArray& bytes);
    // The pairs in ascending key order, empty names included.
    QByteArray toByteArray() const;

    // DirectoryFieldMapping[Title=, FirstName=givenName, ...].
    QString toString() const;

    const QMap<UserPropertyKey, QString>& userPropertyKeyToAttrNameMap() const
    {
        return m_userPropertyKeyToAttrNameMap;
    }
    // The attribute name of the key; empty when the key is not mapped.
    QString attrName(UserPropertyKey key) const { return m_userPropertyKeyToAttrNameMap.value(key); }
    // Sets the attribute name of a key. A protected key is refused with a
    // critical line and false; the mapping stays as it was.
    bool setAttrName(UserPropertyKey key, const QString& attrName);
    // The non-empty attribute names in ascending key order: what to ask the
    // directory for besides the user-authentication attribute.
    QStringList mappedAttrNames() const;

    // False for the keys that carry permissions or account flags.
    static bool isMappableKey(UserPropertyKey key);

    friend bool operator==(const DirectoryFieldMapping& a, const DirectoryFieldMapping& b)
    {
        return a.m_userPropertyKeyToAttrNameMap == b.m_userPropertyKeyToAttrNameMap;
    }

private:
    QMap<UserPropertyKey, QString> m_userPropertyKeyToAttrNameMap;
};
