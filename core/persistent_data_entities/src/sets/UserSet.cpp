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
    // One search per user instead of a scan of the list, and the users come
    // out in id order, so each takes the append path.
    const FlatSet<qint64> wanted(userIds);
    UserSet result;
    for (const User& user : m_users) {
        if (wanted.contains(user.userId()))
            result.insertOrUpdate(user);
    }
    return result;
}

QString UserSet::toString() const
{
    QStringList items;
    for (const User& user : m_users)
        items.append(QString::number(user.userId()));
    return StringUtil::shortClassNameFromFullMethodName("UserSet::toString") + '['
        + items.join(QStringLiteral(", ")) + ']';
}
