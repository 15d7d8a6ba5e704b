#pragma once

#include <QList>
#include <QString>

// Helpers for lists of 64-bit ids.
class QListUtil
{
public:
    // Every id written in the given base (2 to 36; anything else counts as
    // 10), joined by "," without blanks; the empty list gives "". Used to
    // write the value lists of SQL "IN (...)" clauses.
    static QString join(const QList<qint64>& ids, int base = 10);

    // Sorts ascending in place and drops repeated values.
    static void sortUnique(QList<qint64>& ids);

    // A copy sorted ascending without repeated values.
    static QList<qint64> toSortedUnique(const QList<qint64>& ids);
};
