/*
 * Ranks users by where the trimmed search text first occurs in their user name, or else in their
 * display name, and returns at most maxCount copies of the best ones. It records an index and a
 * position per match, sorts those pairs stably, and copies only the users that are kept.
 */
#include "user_search/UserSearch.h"

#include <algorithm>

QList<User> UserSearch::search(const QList<User>& users, const QString& searchText, int maxCount)
{
    // Both empty cases return before any user is scanned.
    if (maxCount <= 0) {
        return QList<User>();
    }
    const QString text = searchText.trimmed();
    if (text.isEmpty()) {
        return QList<User>();
    }

    // Holding the input index instead of a User means a user is copied only when it is kept.
    struct Hit
    {
        qsizetype index;
        qint32 position;
    };
    QList<Hit> hits;
    for (qsizetype i = 0; i < users.size(); ++i) {
        const User& user = users.at(i);
        // For example, with the text "an", the user name "jdoe" has no match, so its display name
        // "Ann" is ranked at position 0.
        qsizetype position = user.userName().indexOf(text, 0, Qt::CaseInsensitive);
        if (position < 0) {
            position = user.displayName().indexOf(text, 0, Qt::CaseInsensitive);
        }
        if (position >= 0) {
            hits.append(Hit { i, qint32(position) });
        }
    }
    // Stable for any number of hits: equal positions keep the input order.
    std::stable_sort(
        hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.position < b.position; });

    QList<User> found;
    // For example, 5 hits with maxCount 3 keep the three lowest positions; 2 hits with maxCount 3
    // keep both.
    const qsizetype count = std::min<qsizetype>(hits.size(), maxCount);
    found.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        found.append(users.at(hits.at(i).index));
    }
    return found;
}
