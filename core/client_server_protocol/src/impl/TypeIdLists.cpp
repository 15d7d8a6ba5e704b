/*
 * Sorts, looks up and prints qint16 type-id lists; contains gives right answers only on the
 * ascending, repeat-free order that toSortedUnique produces, because it is a binary search.
 */
#include "impl/TypeIdLists.h"

#include <QStringList>

#include <algorithm>

namespace client_server_protocol_impl {

QList<qint16> TypeIdLists::toSortedUnique(const QList<qint16>& typeIds)
{
    QList<qint16> sorted = typeIds;
    std::sort(sorted.begin(), sorted.end());
    // std::unique only moves adjacent repeats out of the way, so it needs the sort first; erase
    // then drops the leftover tail, e.g. {5,1,5} sorts to {1,5,5} and ends as {1,5}.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    return sorted;
}

bool TypeIdLists::contains(const QList<qint16>& sortedTypeIds, qint16 typeId)
{
    return std::binary_search(sortedTypeIds.cbegin(), sortedTypeIds.cend(), typeId);
}

QString TypeIdLists::toText(const QList<qint16>& typeIds)
{
    QStringList ids;
    ids.reserve(typeIds.size());
    for (qint16 id : typeIds) {
        ids.append(QString::number(id));
    }
    return QLatin1Char('{') + ids.join(QLatin1Char(',')) + QLatin1Char('}');
}

} // namespace client_server_protocol_impl
