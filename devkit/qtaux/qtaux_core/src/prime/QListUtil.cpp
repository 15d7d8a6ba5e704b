/*
 * Holds list helpers for 64-bit ids. toSortedUnique copies the list and runs sortUnique on the
 * copy.
 */
#include "prime/QListUtil.h"

#include <algorithm>

QString QListUtil::join(const QList<qint64>& ids, int base)
{
    // An out-of-range base falls back to 10 rather than failing.
    if (base < 2 || base > 36) {
        base = 10;
    }
    QString text;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i > 0) {
            text += QLatin1Char(',');
        }
        // Negative ids keep their sign: join({5, -3}, 16) gives "5,-3".
        text += QString::number(ids[i], base);
    }
    return text;
}

void QListUtil::sortUnique(QList<qint64>& ids)
{
    std::sort(ids.begin(), ids.end());
    // std::unique removes only adjacent repeats, which is why the sort comes first.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

QList<qint64> QListUtil::toSortedUnique(const QList<qint64>& ids)
{
    QList<qint64> copy = ids;
    sortUnique(copy);
    return copy;
}
