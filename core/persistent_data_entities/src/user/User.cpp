#include "user/User.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "user/PasswordHash.h"

User::User(qint64 userId, const QString& userName, const QString& passwordHash, UserStatus status,
    bool isAdmin, const UserProperties& properties, qint64 createdUtcMillis, qint64 lastModifiedUtcMillis)
    : m_isNull(false)
    , m_userId(userId)
    , m_userName(userName)
    , m_passwordHash(passwordHash)
    , m_status(status)
    , m_isAdmin(isAdmin)
    , m_properties(properties)
    , m_createdUtcMillis(createdUtcMillis)
    , m_lastModifiedUtcMillis(lastModifiedUtcMillis)
{
}

QString User::displayName() const
{
    const QString nickname = m_properties.nickname().trimmed();
    if (!nickname.isEmpty()) {
        return nickname;
    }
    const QString fullName
        = (m_properties.firstName() + QLatin1Char(' ') + m_properties.lastName()).trimmed();
    if (!fullName.isEmpty()) {
        return fullName;
    }
    return m_userName;
}

QString User::calculatePasswordHash(const QString& password)
{
    return PasswordHash::sha1Hex(password);
}

QString User::normalizedUserName(const QString& userName)
{
    QString normalized = userName;
    for (QChar& c : normalized) {
        const char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z') {
            c = QChar(char16_t(u + (u'a' - u'A')));
        }
    }
    return normalized;
}

QString User::toString() const
{
    ToStringBuilder b(StringUtil::shortClassNameFromFullMethodName(QStringLiteral("User::toString")));
    b.add(QStringLiteral("m_isNull"), m_isNull);
    b.add(QStringLiteral("m_userId"), m_userId);
    b.add(QStringLiteral("m_userName"), m_userName);
    b.add(QStringLiteral("m_status.name()"), m_status.name());
    b.add(QStringLiteral("m_isAdmin"), m_isAdmin);
    b.add(QStringLiteral("m_properties.toString()"), m_properties.toString());
    b.add(QStringLiteral("m_createdUtcMillis"), m_createdUtcMillis);
    b.add(QStringLiteral("m_lastModifiedUtcMillis"), m_lastModifiedUtcMillis);
    return b.toString();
}
