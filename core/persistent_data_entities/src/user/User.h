#pragma once

#include "enums/UserStatus.h"
#include "user/UserProperties.h"

#include <QString>

// One account: id, login name, password hash, status, the admin flag, profile
// and personal settings, and its two timestamps. A plain copyable value; the
// default is the null user. A changed account is a new User built from the
// old one's members.
class User
{
public:
    // The null user.
    User() = default;
    User(qint64 userId, const QString& userName, const QString& passwordHash, UserStatus status, bool isAdmin,
        const UserProperties& properties, qint64 createdUtcMillis, qint64 lastModifiedUtcMillis);

    bool isNull() const { return m_isNull; }
    qint64 userId() const { return m_userId; }
    const QString& userName() const { return m_userName; }
    const QString& passwordHash() const { return m_passwordHash; }
    UserStatus status() const { return m_status; }
    bool isAdmin() const { return m_isAdmin; }
    const UserProperties& properties() const { return m_properties; }
    qint64 createdUtcMillis() const { return m_createdUtcMillis; }
    qint64 lastModifiedUtcMillis() const { return m_lastModifiedUtcMillis; }

    // The trimmed nickname; else the trimmed "first last"; else the user name.
    QString displayName() const;

    // The password's unsalted SHA-1 form (PasswordHash::sha1Hex): what a
    // client may send in place of the password, and the form accounts were
    // stored in before salted hashes. Still accepted when stored (and
    // replaced at the next sign-in), but never to be stored anew: new
    // passwords are stored as PasswordHash::make gives them.
    static QString calculatePasswordHash(const QString& password);
    // The form in which user names are told apart: ASCII letters in lower
    // case, everything else as it is. Lookups and the uniqueness of names
    // compare this form.
    static QString normalizedUserName(const QString& userName);

    // Never shows the password hash.
    QString toString() const;

private:
    bool m_isNull = true;
    qint64 m_userId = 0;
    QString m_userName;
    QString m_passwordHash;
    UserStatus m_status = UserStatus::Active;
    bool m_isAdmin = false;
    UserProperties m_properties;
    qint64 m_createdUtcMillis = 0;
    qint64 m_lastModifiedUtcMillis = 0;
};
