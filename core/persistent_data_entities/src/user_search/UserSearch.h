#pragma once

#include "user/User.h"

#include <QList>
#include <QString>

// The search behind the search-user request.
class UserSearch
{
public:
    UserSearch() = delete;

    // The users whose user name, or else display name, contains the trimmed
    // search text ignoring case, best match first: the earlier the text
    // occurs, the better; equal positions keep the input order. At most
    // maxCount users; none for an empty (or blank) text or a maxCount <= 0.
    // A match in the user name is ranked by that position even when the
    // display name would give an earlier one.
    static QList<User> search(const QList<User>& users, const QString& searchText, int maxCount);
};
