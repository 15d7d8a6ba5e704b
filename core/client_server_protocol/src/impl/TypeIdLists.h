#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace client_server_protocol_impl {

// The message type-id lists that the two sides of a handshake exchange.
// Stateless; safe on any thread.
class TypeIdLists
{
public:
    TypeIdLists() = delete;

    // A copy sorted ascending without repeated ids, so that a lookup is a
    // binary search.
    static QList<qint16> toSortedUnique(const QList<qint16>& typeIds);

    // Whether a list sorted by toSortedUnique holds `typeId`.
    static bool contains(const QList<qint16>& sortedTypeIds, qint16 typeId);

    // "{1,5,32512}": the ids in decimal joined by "," without blanks; "{}"
    // for the empty list.
    static QString toText(const QList<qint16>& typeIds);
};

} // namespace client_server_protocol_impl
