#include "sets/UserSet.h"

#include "prime/StringUtil.h"

UserSet::UserSet(const QList<User>& users)
    : m_users(users)
{
}

FlatSet<qint64> UserSet::userIds() const
{
    return m_users.ids([](const User& user) { return user.userId(); });
}

UserSet UserSet::usersByIsAdmin(bool isAdmin) const
{
    UserSet result;
    for (const User& user : m_users) {
        if (user.isAdmin() == isAdmin)
            result.insertOrUpdate(user);
    }
    return result;
}

UserSet UserSet::usersByUserIds(const QList<qint64>& userIds) const
{
    QList<User> users;
    for (const User& user : m_users) {
        if (userIds.contains(user.userId()))
            users.append(user);
    }
    return UserSet(users);
}

QString UserSet::toString() const
{
    QStringList items;
    for (const User& user : m_users)
        items.append(QString::number(user.userId()));
    return StringUtil::shortClassNameFromFullMethodName("UserSet::toString") + '[' + items.join(QStringLiteral(", "))
        + ']';
}
