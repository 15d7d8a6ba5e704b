#include "UserEngine.h"

QString UserEngine::normalizedUserName(const QString& userName)
{
    QString normalized = userName;
    for (QChar& c : normalized) {
        const char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z') {
            c = QChar(u + (u'a' - u'A'));
        }
    }
    return normalized;
}

User UserEngine::userByNormalizedUserName(const QString& userName)
{
    const User exact = userByUserName(userName);
    if (!exact.isNull()) {
        return exact;
    }
    // Names stored through the validator are already normalised: one more
    // indexed lookup finds them without the scan.
    const QString normalized = normalizedUserName(userName);
    if (normalized != userName) {
        const User user = userByUserName(normalized);
        if (!user.isNull()) {
            return user;
        }
    }
    for (const User& user : allUsers()) {
        if (normalizedUserName(user.userName()) == normalized) {
            return user;
        }
    }
    return User();
}
