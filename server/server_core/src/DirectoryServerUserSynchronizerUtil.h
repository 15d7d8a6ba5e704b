#pragma once

#include "LdapAttribute.h"
#include "user/UserProperties.h"

#include <QList>
#include <QString>
#include <QStringList>

class Engine;

// Turns one directory entry (a user name and the entry's attributes) into a
// local user: validates the name, creates or updates the user with the
// properties the options' field mapping takes from the attributes, and keeps
// the user's picture in step with the mapped picture attribute. A value
// used on the stack, on the main thread.
class DirectoryServerUserSynchronizerUtil
{
public:
    DirectoryServerUserSynchronizerUtil(Engine* engine, const QString& userName, const QString& passwordHash,
        const QList<LdapAttribute>& ldapAttributes);

    // Creates or updates the user and his picture; false, with a warning and
    // nothing written, when the name is no acceptable local user name.
    bool sync();
    // A new user is active, plain, marked as coming from the directory and
    // gets the password hash; an existing one is updated only when the hash
    // or the properties differ, never in his status or his mark.
    void createOrUpdateUser();
    // The mapped picture attribute's first value becomes the user's picture
    // (not rewritten when equal); an empty or missing one deletes it.
    void syncUserPicture();
    // The stored properties (defaults for a new user) with every mapped key
    // replaced by its attribute's value; a mapped attribute that is missing
    // clears its property.
    UserProperties userProperties() const;
    // The first attribute of that name, letter case ignored as LDAP does; an
    // empty attribute when there is none.
    LdapAttribute attributeByName(const QString& name) const;

    // What a search must ask for: the user-name attribute, then the mapped
    // name of every property key in order (duplicates kept).
    static QStringList attributeNamesToRequest(Engine* engine);
    // A directory date: ISO 8601, else RFC 2822, else the first eight
    // characters as yyyyMMdd; the invalid date when none reads.
    static QDate dateFromDirectoryText(const QString& text);

private:
    Engine* m_engine;
    QString m_userName;
    QString m_passwordHash;
    QList<LdapAttribute> m_ldapAttributes;
};
