#include "UserEngine.h"

namespace {

char16_t asciiLower(char16_t u)
{
    return u >= u'A' && u <= u'Z' ? char16_t(u + (u'a' - u'A')) : u;
}

// Whether the two names have one normalised form, without building it: the
// scan below runs over every user.
bool sameNormalizedUserName(QStringView a, QStringView b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i].unicode()) != asciiLower(b[i].unicode())) {
            return false;
        }
    }
    return true;
}

} // namespace

QString UserEngine::normalizedUserName(const QString& userName)
{
    QString normalized = userName;
    for (QChar& c : normalized) {
        c = QChar(asciiLower(c.unicode()));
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
        if (sameNormalizedUserName(user.userName(), normalized)) {
            return user;
        }
    }
    return User();
}
