/*
 * Strips parts of users in place before a user list leaves the server. Each pass walks the list
 * once and replaces each affected entry with a new User built through the full constructor from
 * the old one's values, with the cleared parts replaced. Null entries are swapped for default
 * users rather than copied.
 */
#include "user_search/UserListSanitizer.h"

void UserListSanitizer::clearPasswordHashes(QList<User>& users)
{
    for (User& user : users) {
        if (user.isNull()) {
            // A null entry is replaced whole, so nothing it carried survives.
            user = User();
            continue;
        }
        // Every constructor argument is taken from the old user except the hash, which becomes a
        // null QString.
        user = User(user.userId(), user.userName(), QString(), user.status(), user.isAdmin(),
            user.properties(), user.createdUtcMillis(), user.lastModifiedUtcMillis());
    }
}

void UserListSanitizer::clearPersonalDetailsExcept(QList<User>& users, const QList<qint64>& keptUserIds)
{
    for (User& user : users) {
        // An empty list keeps nobody. The check comes before the null test, so a null entry whose
        // id is listed is left exactly as it is.
        if (!keptUserIds.isEmpty() && keptUserIds.contains(user.userId())) {
            continue;
        }
        if (user.isNull()) {
            user = User();
            continue;
        }
        // A copy is edited and passed back through the constructor. The permission layer and the
        // two account flags are never touched.
        UserProperties properties = user.properties();
        properties.setTitle(QString());
        properties.setFirstName(QString());
        properties.setMiddleName(QString());
        properties.setLastName(QString());
        properties.setNickname(QString());
        properties.setDateOfBirth(QDate());
        properties.setJobTitle(QString());
        properties.setJobDepartment(QString());
        properties.setJobDescription(QString());
        properties.setPhoneNumbers(QStringList());
        properties.setEmailAddress(QString());
        properties.setSocialProfileUrls(QStringList());
        properties.setPostalAddresses(QStringList());
        user = User(user.userId(), user.userName(), user.passwordHash(), user.status(), user.isAdmin(),
            properties, user.createdUtcMillis(), user.lastModifiedUtcMillis());
    }
}
